// Import and export benchmarks: the collections of 10,000 and 1,000,000 cards
// as CSV, in and out, each beside the bare engine doing the same storage work.
//
// "import/<size>/side_by_side" and "export/<size>/side_by_side" run rounds;
// each round runs both sides once, the side that goes first taking turns
// from round to round, so that neither always meets the page cache the
// other left.  Only the work itself is timed (not making the new file's
// path, opening or closing the collection, or comparing bytes):
//
//   import layer   import_cards of the collection's CSV into a new card
//                  file (CREATE, the batch, the commit), the rows parsed
//                  and checked as `grandstand import` does;
//   import bare    the same CSV read by a plain reader (split, glyphs and
//                  numbers made into the record's bytes) and the rows
//                  inserted by plain SQL into a new card file with the key
//                  values bound directly, in one transaction, the seven
//                  indexes dropped first and made afterwards: the least the
//                  engine can do;
//   export layer   export_cards in record-number order to a file; the file
//                  is then compared with the CSV made from the generator
//                  (an error if it differs);
//   export bare    a bare program: every record read in number order by
//                  plain SQL, its CSV row made with plain C++ and written to
//                  a file (checked against the same CSV).
//
// "export_by_name/<size>/layer" is the export in the order of BY_NAME alone
// (no bare side).
//
// Counters of the rounds: layer_ms and bare_ms (min/med/max), ratio (layer /
// bare of each round's pair).  Memory: the import samples the resident set
// size at every progress call (every 1,024 rows) and reports the highest
// (rss_peak_KB) beside the size before it (rss_before_KB); the export reports
// the size before and after, and the highest in between (rss_peak_KB, the
// kernel's high-water mark).  The sort of an export by a key puts its
// temporary file in $TMPDIR.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection_generator.h"
#include "data/card_file.h"
#include "side_process.h"
#include "storage/card_checksum.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "terminal/cp437.h"
#include "transfer/transfer.h"

namespace {

using benchmark::State;
using gs::bench::Collection;
using gs::bench::collection;
using namespace gs::data;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string size_label(std::int64_t cards) { return cards >= 10000000 ? "10M" : cards >= 1000000 ? "1M" : "10k"; }

// The collection's cards as CSV, made once per process from the generator.
const std::string& csv_of(const Collection& c) {
  static std::map<std::int64_t, std::string> made;
  auto& path = made[c.cards];
  if (!path.empty()) return path;
  path = gs::bench::bench_dir() + "/cards-" + size_label(c.cards) + ".csv";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::string chunk(gs::transfer::kCsvHeader);
  chunk += "\r\n";
  for (std::int64_t n = 1; n <= c.cards; ++n) {
    gs::transfer::append_card_row(chunk, gs::bench::card_for(n, c.cards));
    if (chunk.size() > (1 << 20)) {
      std::fwrite(chunk.data(), 1, chunk.size(), f);
      chunk.clear();
    }
  }
  std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fclose(f);
  return path;
}

// A path for a new card file, with nothing left of an earlier one.
std::string fresh(const std::string& name) {
  const std::string path = gs::bench::bench_dir() + "/" + name;
  fs::remove(path);
  fs::remove(path + "-journal");
  return path;
}

class PeakMemory final : public gs::transfer::ImportProgress {
 public:
  long peak_kb = 0;
  void update(std::uint64_t, bool) override {
    const long kb = gs::bench::resident_kb();
    if (kb > peak_kb) peak_kb = kb;
  }
};

// The highest resident set size since reset_peak_kb (Linux: VmHWM, reset
// through clear_refs); 0 when the system does not tell.
void reset_peak_kb() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
long peak_kb() {
  long kb = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
  }
  return kb;
}

// What a side measures besides its time.
struct Memory {
  long before_kb = 0, after_kb = 0, peak_kb = 0;
};

// One import through the program's import; its seconds.  Throws when it fails.
double import_layer(std::int64_t cards, Memory& memory) {
  const Collection& c = collection(cards);
  const std::string& csv = csv_of(c);
  const std::string path = fresh("import-" + size_label(cards) + ".dat");
  std::FILE* null = std::fopen("/dev/null", "w");
  std::FILE* in = std::fopen(csv.c_str(), "rb");
  malloc_trim(0);
  memory.before_kb = gs::bench::resident_kb();
  PeakMemory peak;
  const Clock::time_point t0 = Clock::now();
  int code = 0;
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.create();
    code = gs::transfer::import_cards(file, buffer, in, csv, null, null, &peak);
    file.close();
  }
  const double seconds = seconds_since(t0);
  std::fclose(in);
  std::fclose(null);
  memory.peak_kb = peak.peak_kb;
  if (code != 0) throw std::runtime_error("the import failed");
  return seconds;
}

// The bare program's CSV reader: the rows of the collection's CSV split into
// fields (quotes as the CSV has them) and made into records with plain C++:
// its own UTF-8 to code page 437 table, numbers read digit by digit, the
// record's fields filled in place.  No check beyond what the rows need.
class BareCsvReader {
 public:
  BareCsvReader() {
    for (int b = 0; b < 256; ++b) {
      const std::string_view g = gs::terminal::cp437_utf8(static_cast<std::uint8_t>(b));
      bytes_of_[std::string(g)] = static_cast<unsigned char>(b);
    }
  }
  // Reads the next row into `r`; false at the end.
  bool next(std::FILE* in, CardRecord& r) {
    if (!read_line(in)) return false;
    r = CardRecord{};
    std::size_t at = 0;
    for (const Field* f : kCardFields) {
      field_.clear();
      if (at < line_.size() && line_[at] == '"') {
        for (++at; at < line_.size(); ++at) {
          if (line_[at] == '"') {
            if (at + 1 < line_.size() && line_[at + 1] == '"') {
              field_ += '"';
              ++at;
              continue;
            }
            ++at;
            break;
          }
          field_ += line_[at];
        }
      } else {
        while (at < line_.size() && line_[at] != ',') field_ += line_[at++];
      }
      ++at;  // the comma
      if (f->type == FieldType::String)
        text(r, *f);
      else
        number(r, *f);
    }
    return true;
  }

 private:
  bool read_line(std::FILE* in) {
    line_.clear();
    for (int c; (c = std::getc(in)) != EOF;) {
      if (c == '\n') {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        return true;
      }
      line_ += static_cast<char>(c);
    }
    return !line_.empty();
  }
  void text(CardRecord& r, const Field& f) {
    std::string_view value = field_;
    // The apostrophe before a formula-like text.
    if (value.size() > 1 && value[0] == '\'' && std::strchr("=+-@\t\r'", value[1])) value.remove_prefix(1);
    std::string cp437;
    for (std::size_t i = 0; i < value.size();) {
      const auto b = static_cast<unsigned char>(value[i]);
      const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      cp437 += static_cast<char>(bytes_of_[std::string(value.substr(i, n))]);
      i += n;
    }
    r.set_text(f, cp437);
  }
  void number(CardRecord& r, const Field& f) {
    std::int64_t units = 0;
    bool negative = false;
    int decimals = -1;
    for (char c : field_) {
      if (c == '-')
        negative = true;
      else if (c == '.')
        decimals = 0;
      else if (c >= '0' && c <= '9') {
        units = units * 10 + (c - '0');
        if (decimals >= 0) ++decimals;
      }
    }
    for (int d = decimals < 0 ? 0 : decimals; d < f.decimals; ++d) units *= 10;
    r.set_units(f, negative ? -units : units);
  }
  std::map<std::string, unsigned char> bytes_of_;
  std::string line_, field_;
};

// Untimed, once: the bare reader makes the generator's cards from the CSV.
// Throws when it does not.
void check_bare_reader(std::int64_t cards) {
  const std::string& csv = csv_of(collection(cards));
  {
    // Untimed: the bare reader makes the generator's cards from the CSV.
    std::FILE* in = std::fopen(csv.c_str(), "rb");
    BareCsvReader reader;
    CardRecord r;
    std::int64_t n = 0;
    std::string header;
    for (int c; (c = std::getc(in)) != EOF && c != '\n';) header += static_cast<char>(c);
    while (reader.next(in, r)) {
      ++n;
      if (r.bytes != gs::bench::card_for(n, cards).bytes) {
        std::fclose(in);
        throw std::runtime_error("the bare reader makes another card " + std::to_string(n));
      }
    }
    std::fclose(in);
    if (n != cards) throw std::runtime_error("the bare reader missed rows");
  }
}

// One bare import; its seconds.  Throws when it fails.
double import_bare(std::int64_t cards) {
  const std::string& csv = csv_of(collection(cards));
  const std::string path = fresh("import-bare-" + size_label(cards) + ".dat");
  const Clock::time_point t0 = Clock::now();
  {
    {
      CardRecord buffer;
      CardFile made(buffer, path);
      made.create();
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto exec = [&](const std::string& sql) {
      return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    std::string drop, create;
    for (const Key* key : kCardKeys) {
      std::string name = "card_";
      for (const char* p = key->name; *p; ++p) name += static_cast<char>(std::tolower(*p));
      drop += "DROP INDEX " + name + ";";
      create += SqliteDriver::index_sql(*key) + ";";
    }
    bool ok = exec("PRAGMA locking_mode=EXCLUSIVE") && exec("PRAGMA synchronous=FULL") &&
              exec("PRAGMA journal_size_limit=0") && exec("PRAGMA cache_size=-16384") && exec("BEGIN IMMEDIATE") &&
              exec(drop);
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO card(recno, rec, k1, k2, k3, k4, k5, k6, k7, ck) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                                  -1, &insert, nullptr) == SQLITE_OK;
    std::FILE* in = std::fopen(csv.c_str(), "rb");
    BareCsvReader reader;
    for (int c; (c = std::getc(in)) != EOF && c != '\n';) {
    }  // the header
    CardRecord r;
    for (std::int64_t n = 1; ok && reader.next(in, r); ++n) {
      sqlite3_bind_int64(insert, 1, n);
      sqlite3_bind_blob(insert, 2, r.bytes.data(), kRecordLength, SQLITE_STATIC);
      for (const Key* key : kCardKeys) gs::bench::bind_key_value(insert, 2 + key->number, *key, r);
      sqlite3_bind_int64(insert, 10, card_checksum(n, r));
      ok = sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    std::fclose(in);
    sqlite3_finalize(insert);
    ok = ok && exec(create) && exec("COMMIT");
    const std::string error = ok ? "" : "bare import failed: " + std::string(sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!ok) throw std::runtime_error(error);
  }
  return seconds_since(t0);
}

// Whether the two files hold the same bytes, read in 64 KiB pieces.
bool same_bytes(const std::string& one, const std::string& other) {
  std::FILE* a = std::fopen(one.c_str(), "rb");
  std::FILE* b = std::fopen(other.c_str(), "rb");
  std::string x(1 << 16, '\0'), y(1 << 16, '\0');
  bool same = true;
  for (;;) {
    const std::size_t n = std::fread(x.data(), 1, x.size(), a), m = std::fread(y.data(), 1, y.size(), b);
    if (n != m || x.compare(0, n, y, 0, m) != 0) {
      same = false;
      break;
    }
    if (n == 0) break;
  }
  std::fclose(a);
  std::fclose(b);
  return same;
}

// One export through the program's export, by `by` or in record-number
// order; its seconds.  Throws when it fails, or when an export in
// record-number order differs from the CSV.
double export_layer(std::int64_t cards, const Key* by, Memory& memory) {
  const Collection& c = collection(cards);
  const std::string out = gs::bench::bench_dir() + "/export-" + size_label(cards) + ".csv";
  CardRecord buffer;
  CardFile file(buffer, c.path);
  file.open();
  if (file.error_code() != kNoError) throw std::runtime_error("OPEN failed: " + file.error_message());
  malloc_trim(0);
  memory.before_kb = gs::bench::resident_kb();
  reset_peak_kb();
  const Clock::time_point t0 = Clock::now();
  std::FILE* f = std::fopen(out.c_str(), "wb");
  const bool ok = gs::transfer::export_cards(file, buffer, f, by, stderr);
  const bool closed = std::fclose(f) == 0;
  const double seconds = seconds_since(t0);
  memory.after_kb = gs::bench::resident_kb();
  memory.peak_kb = peak_kb();
  file.close();
  if (!ok || !closed) throw std::runtime_error("the export failed");
  if (!by && (fs::file_size(out) != fs::file_size(csv_of(c)) || !same_bytes(out, csv_of(c))))
    throw std::runtime_error("the export differs from the CSV");
  return seconds;
}

// The bare program's CSV writer: the same rows as the export, byte for
// byte, from the record's bytes with plain C++ (its own glyph table, its own
// packed-decimal reading), into a buffer written out in large pieces.
class BareCsv {
 public:
  BareCsv() {
    for (int b = 0; b < 256; ++b) glyph_[b] = std::string(gs::terminal::cp437_utf8(static_cast<std::uint8_t>(b)));
  }
  void row(const unsigned char* rec, std::string& out) const {
    for (std::size_t i = 0; i < kCardFields.size(); ++i) {
      if (i) out += ',';
      const Field& f = *kCardFields[i];
      if (f.type == FieldType::String)
        text(rec + f.offset, f.width, out);
      else
        number(rec + f.offset, f, out);
    }
    out += "\r\n";
  }

 private:
  void text(const unsigned char* p, int width, std::string& out) const {
    while (width > 0 && p[width - 1] == ' ') --width;
    std::string value;
    for (int i = 0; i < width; ++i) value += glyph_[p[i]];
    const auto first = value.find_first_not_of('\'');
    if (first != std::string::npos && std::strchr("=+-@\t\r", value[first]) && value[first] != '\0')
      value.insert(0, 1, '\'');
    bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    for (char c : value)
      if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
    if (!quote) {
      out += value;
      return;
    }
    out += '"';
    for (char c : value) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  static void number(const unsigned char* p, const Field& f, std::string& out) {
    long long v = p[0] & 0x0F;
    for (int i = 1; i < f.width; ++i) v = v * 100 + (p[i] >> 4) * 10 + (p[i] & 0x0F);
    if (v == 0) return;
    char buf[32];
    const char* sign = (p[0] & 0x80) ? "-" : "";
    long long scale = 1;
    for (int d = 0; d < f.decimals; ++d) scale *= 10;
    const int n = f.decimals ? std::snprintf(buf, sizeof buf, "%s%lld.%0*lld", sign, v / scale, f.decimals, v % scale)
                             : std::snprintf(buf, sizeof buf, "%s%lld", sign, v);
    out.append(buf, static_cast<std::size_t>(n));
  }
  std::string glyph_[256];
};

// The bare export: every record read in number order, its row made and
// written to a file, as the export does; its seconds.  Throws when it
// fails or its file differs from the CSV.
double export_bare(std::int64_t cards) {
  const Collection& c = collection(cards);
  const std::string out = gs::bench::bench_dir() + "/export-bare-" + size_label(cards) + ".csv";
  const BareCsv csv;
  sqlite3* db = nullptr;
  sqlite3_open_v2(c.path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT recno, rec FROM card ORDER BY recno", -1, &s, nullptr);
  const Clock::time_point t0 = Clock::now();
  std::int64_t rows = 0;
  {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    std::string chunk(gs::transfer::kCsvHeader);
    chunk += "\r\n";
    while (sqlite3_step(s) == SQLITE_ROW) {
      csv.row(static_cast<const unsigned char*>(sqlite3_column_blob(s, 1)), chunk);
      if (chunk.size() >= (1 << 16)) {
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        chunk.clear();
      }
      ++rows;
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
  }
  const double seconds = seconds_since(t0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  if (rows != cards) throw std::runtime_error("the read missed records");
  // The bare bytes are the export's (the generator's CSV, which the layer's
  // export is checked against).
  if (!same_bytes(out, csv_of(c))) throw std::runtime_error("the bare export differs from the CSV");
  return seconds;
}

// Rounds of the two sides, one round an iteration; the side that goes first
// takes turns from round to round (the layer in even rounds).  The
// iteration's time is the layer's.
void side_by_side(State& st, const std::function<double()>& layer, const std::function<double()>& bare) {
  std::vector<double> layer_ms, bare_ms, ratio;
  int round = 0;
  try {
    for (auto _ : st) {
      double l = 0, b = 0;
      if (round++ % 2 == 0) {
        l = layer();
        b = bare();
      } else {
        b = bare();
        l = layer();
      }
      layer_ms.push_back(l * 1e3);
      bare_ms.push_back(b * 1e3);
      ratio.push_back(l / b);
      st.SetIterationTime(l);
    }
  } catch (const std::exception& e) {
    st.SkipWithError(e.what());
    return;
  }
  gs::bench::put_spread(st, "layer_ms", layer_ms);
  gs::bench::put_spread(st, "bare_ms", bare_ms);
  gs::bench::put_spread(st, "ratio", ratio);
}

void put_memory(State& st, const Memory& m) {
  st.counters["rss_before_KB"] = static_cast<double>(m.before_kb);
  if (m.after_kb) st.counters["rss_after_KB"] = static_cast<double>(m.after_kb);
  st.counters["rss_peak_KB"] = static_cast<double>(m.peak_kb);
}

void import_side_by_side(State& st, std::int64_t cards) {
  try {
    check_bare_reader(cards);
  } catch (const std::exception& e) {
    st.SkipWithError(e.what());
    return;
  }
  Memory memory;
  side_by_side(
      st, [&] { return import_layer(cards, memory); }, [&] { return import_bare(cards); });
  put_memory(st, memory);
  st.counters["csv_MB"] = static_cast<double>(fs::file_size(csv_of(collection(cards)))) / 1e6;
}

void export_side_by_side(State& st, std::int64_t cards) {
  Memory memory;
  side_by_side(
      st, [&] { return export_layer(cards, nullptr, memory); }, [&] { return export_bare(cards); });
  put_memory(st, memory);
}

void export_by_name_layer(State& st, std::int64_t cards) {
  Memory memory;
  try {
    for (auto _ : st) st.SetIterationTime(export_layer(cards, &kCarByName, memory));
  } catch (const std::exception& e) {
    st.SkipWithError(e.what());
    return;
  }
  put_memory(st, memory);
}

bool register_all() {
  std::vector<std::int64_t> sizes = {10000, 1000000};
  // The plain export of 10,000,000 cards (a 2.9 GB collection and a 520 MB
  // CSV, made on first use) only when asked for: GS_BENCH_10M=1.
  const bool ten_million = std::getenv("GS_BENCH_10M") != nullptr;
  if (ten_million) sizes.push_back(10000000);
  for (std::int64_t cards : sizes) {
    const std::string z = "/" + size_label(cards);
    const bool big = cards >= 1000000;
    auto reg = [&](const std::string& name, auto fn) {
      auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn, cards](State& st) { fn(st, cards); });
      b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(big ? 3 : 10);
      return b;
    };
    if (cards < 10000000) {
      reg("import" + z + "/side_by_side", import_side_by_side);
      reg("export_by_name" + z + "/layer", export_by_name_layer);
    }
    reg("export" + z + "/side_by_side", export_side_by_side);
  }
  return true;
}

const bool registered = register_all();

}  // namespace
