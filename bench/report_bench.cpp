// Report benchmarks: RPT_SPORT and RPT_NAME of the collection of 1,000,000
// cards printed to a file: destination, beside a bare program that reads
// the same order straight from SQLite and writes the same bytes through
// stdio; and the PDF of the report of 10,000 cards.
//
// Names: "report_<variant>/<size>/layer" and ".../bare" (paired by the
// summary), "report_pdf/10k/layer".  Each iteration prints the whole report
// into a fresh file; the first iteration of the bare side checks that its
// bytes are the report's.  Counters: rss_before_KB and rss_after_KB (the
// resident set before and after the print), rss_peak_KB (the process's peak,
// meaningful when the benchmark runs alone: --benchmark_filter=...),
// file_MB, the output's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "collection_generator.h"
#include "data/card_globals.h"
#include "printer/printer.h"
#include "reports/report_procedure.h"
#include "reports/report_procedures.h"
#include "reports/report_variants.h"
#include "terminal/headless_console.h"
#include "screen/runtime.h"
#include "shared/settings.h"

namespace {

using benchmark::State;
using gs::reports::ReportVariant;
namespace fs = std::filesystem;

long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The card file of the collection as CARD.DAT of a directory of its own,
// the program's run time on a headless console, and the output's path.
struct Stage {
  gs::screen::HeadlessConsole console;
  std::string dir, out;
  explicit Stage(const gs::bench::Collection& c, const char* name) {
    dir = gs::bench::bench_dir() + "/report-" + name;
    fs::create_directories(dir);
    fs::remove(dir + "/CARD.DAT");
    fs::create_hard_link(c.path, dir + "/CARD.DAT");  // read only: the card file takes no symbolic link
    out = dir + "/printed";
    gs::screen::reset_runtime(&console);
  }
  ~Stage() {
    gs::data::CARD.close();
    gs::screen::reset_runtime(nullptr);
    gs::printer::set_destination({});
  }
};

void print_report(State& st, const gs::bench::Collection& c, const char* name, void (*procedure)(), bool pdf) {
  Stage stage(c, name);
  const std::string old = fs::current_path();
  fs::current_path(stage.dir);
  gs::data::OPEN(gs::data::CARD);
  if (gs::data::ERRORCODE() != 0) {
    st.SkipWithError(("OPEN: " + gs::data::ERROR()).c_str());
    fs::current_path(old);
    return;
  }
  std::string error;
  gs::printer::set_destination(*gs::printer::parse_destination((pdf ? "pdf:" : "file:") + stage.out, error));
  malloc_trim(0);
  const long before = gs::bench::resident_kb();
  for (auto _ : st) {
    st.PauseTiming();
    fs::remove(stage.out);
    st.ResumeTiming();
    procedure();
  }
  st.counters["rss_before_KB"] = static_cast<double>(before);
  st.counters["rss_after_KB"] = static_cast<double>(gs::bench::resident_kb());
  st.counters["rss_peak_KB"] = static_cast<double>(peak_kb());
  st.counters["file_MB"] = static_cast<double>(fs::file_size(stage.out)) / 1e6;
  fs::current_path(old);
}

// ---- The bare program --------------------------------------------------

// Writes the report of `v` from the rows of `sql` with stdio: the same page
// logic and the same bytes as the report procedure, nothing else.
class BareReport {
 public:
  BareReport(const ReportVariant& v, FILE* f) : v_(v), f_(f) {}

  void run(sqlite3_stmt* rows) {
    const std::string_view t = "GRANDSTAND FILER", b = gs::shared::REPORT_BYLINE, n = gs::shared::REPORT_NOTICE;
    std::fprintf(f_, "%*s%.*s\n\r%*s%.*s\n\r%*s%.*s\r\n\n\n\r", 32, "", 16, t.data(), 34, "",
                 static_cast<int>(b.size()), b.data(), 33, "", static_cast<int>(n.size()), n.data());
    heading();
    std::fputc('\r', f_);  // BREAK_HEAD
    const int gw = v_.group->width, go = v_.group->offset;
    unsigned char group[20];
    bool first = true;
    long long sub = 0, total = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      const auto* rec = static_cast<const unsigned char*>(sqlite3_column_blob(rows, 0));
      if (!first && std::memcmp(rec + go, group, static_cast<std::size_t>(gw)) != 0) {
        total_block(sub);
        band("\r", 1, 0);
        sub = 0;
      }
      if (first || std::memcmp(rec + go, group, static_cast<std::size_t>(gw)) != 0) std::memcpy(group, rec + go, static_cast<std::size_t>(gw));
      first = false;
      detail(rec);
      const long long value = unpack(rec + 57, 3);
      sub += value;
      total += value;
    }
    total_block(sub);
    total_block(total);
    footing();
  }

 private:
  static long long unpack(const unsigned char* p, int w) {
    long long v = p[0] & 0x0F;
    for (int i = 1; i < w; ++i) v = v * 100 + (p[i] >> 4) * 10 + (p[i] & 0x0F);
    return (p[0] & 0x80) ? -v : v;
  }
  // zz9.99 (decimals 2) or zzz9 (decimals 0) into `out`, right-aligned.
  static void number(char* out, int width, long long v, int decimals) {
    char buf[32];
    const long long m = v < 0 ? -v : v;
    int n = decimals ? std::snprintf(buf, sizeof buf, "%s%lld.%02lld", v < 0 ? "-" : "", m / 100, m % 100)
                     : std::snprintf(buf, sizeof buf, "%lld", v);
    if (n > width) {
      std::memset(out, '*', static_cast<std::size_t>(width));
      return;
    }
    std::memset(out, ' ', static_cast<std::size_t>(width - n));
    std::memcpy(out + width - n, buf, static_cast<std::size_t>(n));
  }
  void band(const char* bytes, std::size_t size, int lines) {
    if (lines_ + lines > v_.page_length) {
      footing();
      heading();
    }
    std::fwrite(bytes, 1, size, f_);
    lines_ += lines;
  }
  void heading() {
    ++page_;
    if (v_.numbered) std::fputs("\n\r", f_);
    std::fprintf(f_, "%*s%s\n\n\r%s\r\n\n\r", v_.title_column - 1, "", v_.title, v_.column_heading);
    lines_ = 0;
  }
  void footing() {
    std::fputc('\r', f_);
    for (int i = lines_; i < v_.page_length; ++i) std::fputc('\n', f_);
    if (v_.numbered) {
      char p[4] = {};
      number(p, 3, page_, 0);
      std::fprintf(f_, "\n\r%36sPAGE %.3s\r\n\r\f\r", "", p);
    } else {
      std::fputs("\r\n\n\r\f\r", f_);
    }
  }
  void detail(const unsigned char* rec) {
    char line[84];
    std::memset(line, ' ', static_cast<std::size_t>(v_.width));
    const int offsets[] = {0, 10, 30, 41}, widths[] = {10, 20, 11, 3};
    for (int i = 0; i < 4; ++i) std::memcpy(line + v_.columns[static_cast<std::size_t>(i)] - 1, rec + offsets[i], static_cast<std::size_t>(widths[i]));
    number(line + v_.columns[4] - 1, 4, unpack(rec + 44, 3), 0);
    std::memcpy(line + v_.columns[5] - 1, rec + 47, 10);
    number(line + v_.columns[6] - 1, 6, unpack(rec + 57, 3), 2);
    std::memcpy(line + v_.width, "\r\n\r", 3);
    band(line, static_cast<std::size_t>(v_.width) + 3, 1);
  }
  void total_block(long long units) {
    char block[200];
    const int w = v_.width, c = v_.columns[6] - 1;
    std::memset(block, ' ', static_cast<std::size_t>(c));
    std::memcpy(block + c, "======\n\r", 8);
    char* line = block + c + 8;
    std::memset(line, ' ', static_cast<std::size_t>(w));
    number(line + c, 6, units, 2);
    std::memcpy(line + w, "\r\n\r", 3);
    band(block, static_cast<std::size_t>(c + 8 + w + 3), 2);
  }

  const ReportVariant& v_;
  FILE* f_;
  int lines_ = 0, page_ = 0;
};

bool same_file(const std::string& a, const std::string& b) {
  FILE* fa = std::fopen(a.c_str(), "rb");
  FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  static char ba[1 << 16], bb[1 << 16];
  while (same) {
    const std::size_t na = std::fread(ba, 1, sizeof ba, fa), nb = std::fread(bb, 1, sizeof bb, fb);
    same = na == nb && std::memcmp(ba, bb, na) == 0;
    if (na == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

void bare_report(State& st, const gs::bench::Collection& c, const char* name, const ReportVariant& v) {
  const std::string dir = gs::bench::bench_dir() + "/report-" + name;
  const std::string out = dir + "/bare", reference = dir + "/printed";
  const long before = gs::bench::resident_kb();
  bool checked = false;
  for (auto _ : st) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(c.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
    const std::string k = "k" + std::to_string(v.key->number);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, ("SELECT rec FROM card WHERE " + k + " IS NOT NULL ORDER BY " + k + ", rn").c_str(), -1,
                       &rows, nullptr);
    FILE* f = std::fopen(out.c_str(), "wb");
    BareReport(v, f).run(rows);
    std::fclose(f);
    sqlite3_finalize(rows);
    sqlite3_close(db);
    if (!checked) {
      st.PauseTiming();
      checked = true;
      if (fs::exists(reference) && !same_file(out, reference)) {
        st.SkipWithError("the bare bytes differ from the report's");
        break;
      }
      st.ResumeTiming();
    }
  }
  st.counters["rss_before_KB"] = static_cast<double>(before);
  st.counters["rss_after_KB"] = static_cast<double>(gs::bench::resident_kb());
  st.counters["rss_peak_KB"] = static_cast<double>(peak_kb());
  st.counters["file_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}

void BM_report_sport_1m_layer(State& st) {
  print_report(st, gs::bench::collection(1'000'000), "sport", gs::reports::RPT_SPORT, false);
}
void BM_report_sport_1m_bare(State& st) {
  bare_report(st, gs::bench::collection(1'000'000), "sport", gs::reports::report_variant(gs::data::CAR_BY_SPORT));
}
void BM_report_name_1m_layer(State& st) {
  print_report(st, gs::bench::collection(1'000'000), "name", gs::reports::RPT_NAME, false);
}
void BM_report_name_1m_bare(State& st) {
  bare_report(st, gs::bench::collection(1'000'000), "name", gs::reports::report_variant(gs::data::CAR_BY_NAME));
}
void BM_report_pdf_10k(State& st) {
  print_report(st, gs::bench::collection(10'000), "pdf", gs::reports::RPT_SPORT, true);
}

}  // namespace

BENCHMARK(BM_report_sport_1m_layer)->Name("report_sport/1M/layer")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_report_sport_1m_bare)->Name("report_sport/1M/bare")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_report_name_1m_layer)->Name("report_name/1M/layer")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_report_name_1m_bare)->Name("report_name/1M/bare")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_report_pdf_10k)->Name("report_pdf/10k/layer")->Unit(benchmark::kMillisecond)->Iterations(5);
