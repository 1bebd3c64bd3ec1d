// Storage benchmarks: the card file's operations on collections of 10,000
// and 1,000,000 cards, each beside the same work done by plain SQL on the
// same file.
//
// Names are "<operation>/<size>/layer" for the card file and
// "<operation>/<size>/bare..." for plain SQLite; the summary printed at the
// end (main_bench.cpp) pairs them and gives the ratio.  A layer figure that
// has a target carries it as the counter target_us.
//
// Both sides open the file with the settings the card file uses (exclusive
// locking, synchronous=FULL, journal_size_limit=0, a 16 MB page cache), so a
// ratio measures what the layer adds over the engine, not a difference of
// configuration.  Only one side has a file open at a time: the exclusive
// lock would stop the other.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "collection_generator.h"
#include "data/card_file.h"
#include "storage/card_checksum.h"
#include "storage/card_record.h"
#include "storage/error_codes.h"
#include "storage/keys.h"
#include "storage/sqlite_driver.h"

namespace {

using benchmark::State;
using gs::bench::Collection;
using gs::bench::collection;
using namespace gs::data;

constexpr int kPageRows = 18;  // one browse page

// The card file over one collection file, with its own record buffer.
struct Layer {
  CardRecord buffer;
  CardFile file;
  bool ok = false;
  explicit Layer(const std::string& path) : file(buffer, path) {
    file.open();
    ok = file.error_code() == kNoError;
  }
};

// A plain SQLite connection to a collection file, set up as the card file
// sets up its own.
class Bare {
 public:
  explicit Bare(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return;
    ok_ = exec("PRAGMA locking_mode=EXCLUSIVE") && exec("PRAGMA synchronous=FULL") &&
          exec("PRAGMA journal_size_limit=0") && exec("PRAGMA cache_size=-16384") && exec("BEGIN EXCLUSIVE") &&
          exec("COMMIT");
  }
  ~Bare() {
    for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Bare(const Bare&) = delete;
  Bare& operator=(const Bare&) = delete;

  bool ok() const { return ok_; }
  sqlite3* db() const { return db_; }
  bool exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) return nullptr;
    stmts_.push_back(s);
    return s;
  }
  std::string error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
  std::vector<sqlite3_stmt*> stmts_;
};

// Steps a statement and hands back its row as the card file would: the
// record number and a copy of the record.
bool step_row(sqlite3_stmt* s, std::int64_t& recno, CardRecord& record) {
  if (sqlite3_step(s) != SQLITE_ROW) return false;
  recno = sqlite3_column_int64(s, 0);
  std::memcpy(record.bytes.data(), sqlite3_column_blob(s, 1), kRecordLength);
  return true;
}

bool step_done(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

void bind_text_key(sqlite3_stmt* s, int index, const KeyValue& v) {
  sqlite3_bind_blob(s, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
}

// Record numbers spread over the whole file, the same on every run.
std::vector<std::int64_t> random_recnos(std::int64_t cards, std::size_t n = 4096) {
  std::mt19937_64 rng(20250101);
  std::uniform_int_distribution<std::int64_t> pick(1, cards);
  std::vector<std::int64_t> out(n);
  for (auto& r : out) r = pick(rng);
  return out;
}

// Names to search for, as a user types them: those of cards spread over the file.
std::vector<std::string> search_names(std::int64_t cards, std::size_t n = 1024) {
  std::vector<std::string> out;
  for (std::int64_t r : random_recnos(cards, n * 2)) {
    const CardRecord c = gs::bench::card_for(r, cards);
    if (key_excludes(kCarByName, c)) continue;
    out.push_back(c.text(kCarName));
    if (out.size() == n) break;
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void set_target(State& st, const Collection& c, double micros) {
  if (c.cards >= 1000000) st.counters["target_us"] = micros;
}

#define OPEN_LAYER(L, path)                                               \
  Layer L(path);                                                          \
  if (!L.ok) {                                                            \
    st.SkipWithError(("OPEN failed: " + L.file.error_message()).c_str()); \
    return;                                                               \
  }

#define OPEN_BARE(B, path)                                   \
  Bare B(path);                                              \
  if (!B.ok()) {                                             \
    st.SkipWithError(("open failed: " + B.error()).c_str()); \
    return;                                                  \
  }

// ---------------------------------------------------------------- OPEN

void open_layer(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  CardRecord buffer;
  CardFile f(buffer, c.path);
  for (auto _ : st) {
    f.open();
    if (f.error_code() != kNoError) {
      st.SkipWithError(("OPEN failed: " + f.error_message()).c_str());
      break;
    }
    f.close();
  }
  set_target(st, c, 10000);
}

// The engine's share of the card file's opening, done by plain SQL: the
// connection, the four settings, the exclusive lock (BEGIN EXCLUSIVE;
// COMMIT), the three header values (page_count, application_id,
// user_version), every row of the schema, the layout row and the question
// whether the file holds a card.  What the layer does beyond this (its own
// stat, access and header checks, the comparisons) is what the ratio shows.
bool bare_open_and_read(const std::string& path) {
  Bare b(path);
  if (!b.ok()) return false;
  std::int64_t sum = 0;
  for (const char* sql : {"PRAGMA page_count", "PRAGMA application_id", "PRAGMA user_version"}) {
    sqlite3_stmt* s = b.prepare(sql);
    if (!s || sqlite3_step(s) != SQLITE_ROW) return false;
    sum += sqlite3_column_int64(s, 0);
  }
  sqlite3_stmt* schema = b.prepare("SELECT name, sql FROM sqlite_schema WHERE sql IS NOT NULL");
  if (!schema) return false;
  int rows = 0;
  while (sqlite3_step(schema) == SQLITE_ROW) {
    benchmark::DoNotOptimize(sqlite3_column_text(schema, 0));
    benchmark::DoNotOptimize(sqlite3_column_text(schema, 1));
    ++rows;
  }
  sqlite3_stmt* layout = b.prepare("SELECT signature FROM layout");
  if (!layout || sqlite3_step(layout) != SQLITE_ROW) return false;
  benchmark::DoNotOptimize(sqlite3_column_text(layout, 0));
  sqlite3_stmt* any = b.prepare("SELECT EXISTS(SELECT 1 FROM card)");
  if (!any || sqlite3_step(any) != SQLITE_ROW) return false;
  benchmark::DoNotOptimize(sum += sqlite3_column_int64(any, 0));
  return rows > 0;
}

void open_bare(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  for (auto _ : st) {
    if (!bare_open_and_read(c.path)) {
      st.SkipWithError("open failed");
      break;
    }
  }
}

// ---------------------------------------------------------------- GET

// The record numbers a GET benchmark reads, in turn (cycled through when
// the iterations outrun them).
using Recnos = std::vector<std::int64_t>;

// `get`: 4,096 random record numbers, read again and again.
Recnos reread_recnos(std::int64_t cards) { return random_recnos(cards); }

// `get_first`: every record number of the collection once, in an order of
// its own, so that each read is of a card not read since OPEN (at 1M its
// page is seldom in the cache).  Its iterations are at most the number of
// cards (first_reads).
Recnos every_recno_shuffled(std::int64_t cards) {
  Recnos all(static_cast<std::size_t>(cards));
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<std::int64_t>(k) + 1;
  std::shuffle(all.begin(), all.end(), std::mt19937_64(20250102));
  return all;
}

std::int64_t first_reads(std::int64_t cards) { return std::min<std::int64_t>(cards, 100000); }

void get_layer(State& st, std::int64_t cards, Recnos (*numbers)(std::int64_t)) {
  const Collection& c = collection(cards);
  OPEN_LAYER(L, c.path);
  const Recnos recnos = numbers(cards);
  std::size_t i = 0;
  for (auto _ : st) {
    L.file.get(recnos[i++ % recnos.size()]);
    if (L.file.error_code() != kNoError) {
      st.SkipWithError("GET failed");
      break;
    }
    benchmark::DoNotOptimize(L.buffer);
  }
}

// The bare read by number; with `checksum` it also reads the card's
// checksum and compares it with the one worked out from the number and the
// record, which is the whole of the checksum's cost on a read.
void get_bare(State& st, std::int64_t cards, Recnos (*numbers)(std::int64_t), bool checksum = false) {
  const Collection& c = collection(cards);
  OPEN_BARE(B, c.path);
  sqlite3_stmt* s = B.prepare(checksum ? "SELECT recno, rec, ck FROM card WHERE recno = ?1"
                                       : "SELECT recno, rec FROM card WHERE recno = ?1");
  const Recnos recnos = numbers(cards);
  std::size_t i = 0;
  CardRecord record;
  std::int64_t recno = 0;
  for (auto _ : st) {
    sqlite3_bind_int64(s, 1, recnos[i++ % recnos.size()]);
    bool found = step_row(s, recno, record);
    if (found && checksum) found = sqlite3_column_int64(s, 2) == card_checksum(recno, record);
    sqlite3_reset(s);
    if (!found) {
      st.SkipWithError(checksum ? "read failed, or the checksum differs" : "read failed");
      break;
    }
    benchmark::DoNotOptimize(record);
  }
}

// ---------------------------------------------------------------- SET with a value

// SET(BY_NAME, BY_NAME) with a name in the buffer: the walk is placed and
// EOF tells whether any card lies at or beyond the name.
void set_layer(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  OPEN_LAYER(L, c.path);
  const auto names = search_names(cards);
  std::size_t i = 0;
  for (auto _ : st) {
    L.buffer.set_text(kCarName, names[i++ % names.size()]);
    L.file.start_walk(kCarByName, kCarByName);
    benchmark::DoNotOptimize(L.file.at_end());
  }
}

// The engine's seek that does the same work: SET finds the first entry not
// less than the value (which tells EOF) and keeps that row for the NEXT
// that follows, so the plain query is the walk's own, stepped once.
void set_bare(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  OPEN_BARE(B, c.path);
  sqlite3_stmt* s = B.prepare("SELECT rn, rec FROM card WHERE k2 IS NOT NULL AND (k2, rn) >= (?1, ?2) ORDER BY k2, rn");
  const auto names = search_names(cards);
  std::size_t i = 0;
  CardRecord probe;
  for (auto _ : st) {
    probe.set_text(kCarName, names[i++ % names.size()]);
    bind_text_key(s, 1, key_value(kCarByName, probe));
    sqlite3_bind_int64(s, 2, 0);
    if (sqlite3_step(s) != SQLITE_ROW) {
      st.SkipWithError("seek failed");
      break;
    }
    benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
    benchmark::DoNotOptimize(sqlite3_column_blob(s, 1));
    sqlite3_reset(s);
  }
}

// ---------------------------------------------------------------- a page

// SET(BY_NAME, BY_NAME) with a name in the buffer, then the 18 NEXTs that
// fill one browse page.
void page_layer(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  OPEN_LAYER(L, c.path);
  const auto names = search_names(cards);
  std::size_t i = 0;
  std::int64_t rows = 0;
  for (auto _ : st) {
    L.buffer.set_text(kCarName, names[i++ % names.size()]);
    L.file.start_walk(kCarByName, kCarByName);
    for (int n = 0; n < kPageRows && !L.file.at_end(); ++n) {
      L.file.next();
      if (L.file.error_code() != kNoError) break;
      ++rows;
    }
  }
  st.counters["rows_per_page"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
  set_target(st, c, 300);
}

void page_bare(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  OPEN_BARE(B, c.path);
  sqlite3_stmt* s = B.prepare("SELECT rn, rec FROM card WHERE k2 IS NOT NULL AND (k2, rn) >= (?1, ?2) ORDER BY k2, rn");
  const auto names = search_names(cards);
  std::size_t i = 0;
  std::int64_t rows = 0, recno = 0;
  CardRecord probe, record;
  for (auto _ : st) {
    probe.set_text(kCarName, names[i++ % names.size()]);
    bind_text_key(s, 1, key_value(kCarByName, probe));
    sqlite3_bind_int64(s, 2, 0);
    for (int n = 0; n < kPageRows && step_row(s, recno, record); ++n) ++rows;
    sqlite3_reset(s);
    benchmark::DoNotOptimize(record);
  }
  st.counters["rows_per_page"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// ---------------------------------------------------------------- a seek inside the run

// What the browse does when it builds a page around a card of the run of
// cards/10 equal BY_TEAM values: SET(BY_TEAM, BY_TEAM, n) with the team in
// the buffer and the card's record number n, then one NEXT (PREVIOUS), which
// reads card n itself.  Every iteration seeks anew, at a card spread over
// the whole run, so the seek has to find (value, n) among the equal values.
// Each read is checked to be card n.

// Record numbers of cards in the run, spread over all of it, the same on
// every run.
std::vector<std::int64_t> run_recnos(const Collection& c, std::size_t n = 4096) {
  std::mt19937_64 rng(20250102);
  std::uniform_int_distribution<std::int64_t> pick(0, c.run_cards - 1);
  std::vector<std::int64_t> out(n);
  for (auto& r : out) r = c.run_first + pick(rng) * 10;
  return out;
}

void seek_in_run_layer(State& st, std::int64_t cards, Direction dir) {
  const Collection& c = collection(cards);
  OPEN_LAYER(L, c.path);
  const auto recnos = run_recnos(c);
  std::size_t i = 0;
  for (auto _ : st) {
    const std::int64_t n = recnos[i++ % recnos.size()];
    L.buffer.set_text(kCarTeam, gs::bench::kRunTeam);
    L.file.start_walk(kCarByTeam, kCarByTeam, n);
    dir == Direction::Forward ? L.file.next() : L.file.previous();
    if (L.file.error_code() != kNoError || L.file.current_record() != n) {
      st.SkipWithError("the read after the seek did not give the card sought");
      break;
    }
  }
  st.counters["run_cards"] = static_cast<double>(c.run_cards);
  set_target(st, c, 20);
}

// The same work in plain SQL.  SET: the forward query from (value, n),
// stepped once (the row that tells EOF).  NEXT: that row, and one step more
// for the EOF after it.  PREVIOUS: the backward query from the entry SET
// found (its value equals the value sought), stepped for the card and once
// more for the BOF before it.
void seek_in_run_bare(State& st, std::int64_t cards, Direction dir) {
  const Collection& c = collection(cards);
  OPEN_BARE(B, c.path);
  sqlite3_stmt* fwd = B.prepare(
      "SELECT rn, rec FROM card WHERE k3 IS NOT NULL AND (k3, rn) >= (?1, ?2) ORDER BY k3, rn");
  sqlite3_stmt* back = B.prepare(
      "SELECT rn, rec FROM card WHERE k3 IS NOT NULL AND (k3, rn) <= (?1, ?2) ORDER BY k3 DESC, rn DESC");
  CardRecord probe, record, ahead;
  probe.set_text(kCarTeam, gs::bench::kRunTeam);
  const KeyValue run_key = key_value(kCarByTeam, probe);
  const auto recnos = run_recnos(c);
  std::size_t i = 0;
  std::int64_t recno = 0, next = 0;
  for (auto _ : st) {
    const std::int64_t n = recnos[i++ % recnos.size()];
    sqlite3_reset(fwd);
    bind_text_key(fwd, 1, run_key);
    sqlite3_bind_int64(fwd, 2, n);
    bool found = step_row(fwd, recno, record);
    if (found && dir == Direction::Forward) {
      step_row(fwd, next, ahead);
    } else if (found) {
      sqlite3_reset(back);
      bind_text_key(back, 1, run_key);
      sqlite3_bind_int64(back, 2, recno);
      found = step_row(back, recno, record);
      step_row(back, next, ahead);
    }
    if (!found || recno != n) {
      st.SkipWithError("the read after the seek did not give the card sought");
      break;
    }
    benchmark::DoNotOptimize(record);
    benchmark::DoNotOptimize(ahead);
  }
  sqlite3_reset(fwd);
  sqlite3_reset(back);
  st.counters["run_cards"] = static_cast<double>(c.run_cards);
}

// ---------------------------------------------------------------- a full walk of one key

std::int64_t name_entries(const Collection& c) {
  Bare b(c.path);
  sqlite3_stmt* s = b.prepare("SELECT count(*) FROM card WHERE k2 IS NOT NULL");
  return s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
}

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// SET(BY_NAME), then NEXT until EOF: every card with a name, in name order.
// The resident set size is taken before the walk, after a tenth of it and
// at its end: the page cache is bounded, so it should not grow with the file.
void walk_layer(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  const std::int64_t expected = name_entries(c);
  OPEN_LAYER(L, c.path);
  malloc_trim(0);
  long before = 0, tenth = 0, after = 0, peak = 0;
  bool first = true;
  std::int64_t walked = 0;
  for (auto _ : st) {
    const long start = gs::bench::resident_kb();
    if (first) before = start;
    L.file.start_walk(kCarByName);
    walked = 0;
    while (!L.file.at_end()) {
      L.file.next();
      if (L.file.error_code() != kNoError) break;
      if (++walked == expected / 10 && first) tenth = gs::bench::resident_kb();
    }
    after = gs::bench::resident_kb();
    peak = std::max(peak, after);
    first = false;
  }
  if (walked != expected) st.SkipWithError("the walk did not meet every named card");
  st.counters["cards_walked"] = static_cast<double>(walked);
  st.counters["rss_before_MB"] = mb(before);
  st.counters["rss_at_10pct_MB"] = mb(tenth);
  st.counters["rss_after_MB"] = mb(after);
  st.counters["rss_growth_MB"] = mb(peak - before);
  st.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(c.path)) / (1024.0 * 1024.0);
  set_target(st, c, 3e6);
}

// The bare walk; with `checksum` each row's checksum is read and compared
// too.
void walk_bare(State& st, std::int64_t cards, bool checksum = false) {
  const Collection& c = collection(cards);
  OPEN_BARE(B, c.path);
  sqlite3_stmt* s = B.prepare(checksum ? "SELECT rn, rec, ck FROM card WHERE k2 IS NOT NULL ORDER BY k2, rn"
                                       : "SELECT rn, rec FROM card WHERE k2 IS NOT NULL ORDER BY k2, rn");
  std::int64_t walked = 0, recno = 0, differing = 0;
  CardRecord record;
  for (auto _ : st) {
    walked = 0;
    while (step_row(s, recno, record)) {
      ++walked;
      if (checksum && sqlite3_column_int64(s, 2) != card_checksum(recno, record)) ++differing;
    }
    sqlite3_reset(s);
    benchmark::DoNotOptimize(record);
  }
  if (differing != 0) st.SkipWithError("a checksum differs");
  st.counters["cards_walked"] = static_cast<double>(walked);
}

// ---------------------------------------------------------------- ADD, PUT, DELETE

// Each write is one durable transaction.  They run on a working copy of the
// collection and leave it as they found it: an ADD is undone by a DELETE of
// the new card, a DELETE by an ADD that takes the freed number back.  Only
// the operation named is timed (manual time); the undoing is not.

// Reports how much the working copy grew during the benchmark, to show
// that the writes leave the file as large as they found it.
struct GrowthCounter {
  State& st;
  std::string path;
  std::uintmax_t start;
  GrowthCounter(State& s, std::string p) : st(s), path(std::move(p)), start(std::filesystem::file_size(path)) {}
  ~GrowthCounter() {
    st.counters["growth_KB"] = (static_cast<double>(std::filesystem::file_size(path)) - static_cast<double>(start)) /
                               1024.0;
  }
};

std::int64_t toggled_value(std::int64_t units) { return units == 0 ? 100 : (units ^ 1); }

void add_layer(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  const std::string work = gs::bench::working_copy(c, "work");
  GrowthCounter growth(st, work);
  OPEN_LAYER(L, work);
  const auto recnos = random_recnos(cards);
  std::size_t i = 0;
  for (auto _ : st) {
    L.buffer = gs::bench::card_for(recnos[i++ % recnos.size()], cards);
    const auto t0 = std::chrono::steady_clock::now();
    L.file.add();
    st.SetIterationTime(seconds_since(t0));
    if (L.file.error_code() != kNoError) {
      st.SkipWithError("ADD failed");
      break;
    }
    L.file.remove();
    if (L.file.error_code() != kNoError) {
      st.SkipWithError("DELETE failed");
      break;
    }
  }
}

constexpr const char* kBareInsert =
    "INSERT INTO card(recno, rec, k1, k2, k3, k4, k5, k6, k7) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
// The same with the card's checksum, which the bare side works out itself
// (the number is the one the engine will give: one past the highest).
constexpr const char* kBareInsertChecksum =
    "INSERT INTO card(recno, rec, k1, k2, k3, k4, k5, k6, k7, ck) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

// Binds a whole card for kBareInsert (and its checksum, for
// kBareInsertChecksum, when `checksum`).
void bind_card(sqlite3_stmt* s, std::int64_t recno, const CardRecord& card, bool checksum = false) {
  if (recno > 0)
    sqlite3_bind_int64(s, 1, recno);
  else
    sqlite3_bind_null(s, 1);
  sqlite3_bind_blob(s, 2, card.bytes.data(), kRecordLength, SQLITE_TRANSIENT);
  for (const Key* key : kCardKeys) gs::bench::bind_key_value(s, 2 + key->number, *key, card);
  if (checksum) sqlite3_bind_int64(s, 10, card_checksum(recno, card));
}

struct BareWrites {
  sqlite3_stmt* begin;
  sqlite3_stmt* commit;
  sqlite3_stmt* insert;
  sqlite3_stmt* update;
  sqlite3_stmt* remove;
  sqlite3_stmt* read;
  sqlite3_stmt* highest;
  // With `checksum` the writes store the card's checksum with its record,
  // and the read reads it too.
  BareWrites(Bare& b, bool checksum)
      : begin(b.prepare("BEGIN IMMEDIATE")),
        commit(b.prepare("COMMIT")),
        insert(b.prepare(checksum ? kBareInsertChecksum : kBareInsert)),
        update(b.prepare(checksum ? "UPDATE card SET rec = ?2, k7 = ?3, ck = ?4 WHERE recno = ?1"
                                  : "UPDATE card SET rec = ?2, k7 = ?3 WHERE recno = ?1")),
        remove(b.prepare("DELETE FROM card WHERE recno = ?1")),
        read(b.prepare(checksum ? "SELECT recno, rec, ck FROM card WHERE recno = ?1"
                                : "SELECT recno, rec FROM card WHERE recno = ?1")),
        highest(b.prepare("SELECT max(recno) FROM card")) {}
  // One durable transaction around `stmt`, already bound.
  bool run(sqlite3_stmt* stmt) { return step_done(begin) && step_done(stmt) && step_done(commit); }
  // Reads the card; with `checksum`, false also when its checksum differs.
  bool read_card(std::int64_t recno, CardRecord& card, bool checksum = false) {
    sqlite3_bind_int64(read, 1, recno);
    std::int64_t r = 0;
    bool found = step_row(read, r, card);
    if (found && checksum) found = sqlite3_column_int64(read, 2) == card_checksum(r, card);
    sqlite3_reset(read);
    return found;
  }
};

// The bare ADD; with `checksum` the card's number is found first (one past
// the highest, inside the transaction) and its checksum stored with it.
void add_bare(State& st, std::int64_t cards, bool checksum = false) {
  const Collection& c = collection(cards);
  const std::string work = gs::bench::working_copy(c, "work");
  GrowthCounter growth(st, work);
  OPEN_BARE(B, work);
  BareWrites w(B, checksum);
  const auto recnos = random_recnos(cards);
  std::size_t i = 0;
  for (auto _ : st) {
    const CardRecord card = gs::bench::card_for(recnos[i++ % recnos.size()], cards);
    const auto t0 = std::chrono::steady_clock::now();
    bool added = true;
    if (checksum) {
      added = step_done(w.begin) && sqlite3_step(w.highest) == SQLITE_ROW;
      const std::int64_t recno = sqlite3_column_int64(w.highest, 0) + 1;
      sqlite3_reset(w.highest);
      bind_card(w.insert, recno, card, true);
      added = added && step_done(w.insert) && step_done(w.commit);
    } else {
      bind_card(w.insert, 0, card);
      added = w.run(w.insert);
    }
    st.SetIterationTime(seconds_since(t0));
    sqlite3_bind_int64(w.remove, 1, sqlite3_last_insert_rowid(B.db()));
    if (!added || !w.run(w.remove)) {
      st.SkipWithError(("write failed: " + B.error()).c_str());
      break;
    }
  }
}

void put_layer(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  const std::string work = gs::bench::working_copy(c, "work");
  GrowthCounter growth(st, work);
  OPEN_LAYER(L, work);
  const auto recnos = random_recnos(cards);
  std::size_t i = 0;
  for (auto _ : st) {
    L.file.get(recnos[i++ % recnos.size()]);
    L.buffer.set_units(kCarValue, toggled_value(L.buffer.units(kCarValue)));
    const auto t0 = std::chrono::steady_clock::now();
    L.file.put();
    st.SetIterationTime(seconds_since(t0));
    if (L.file.error_code() != kNoError) {
      st.SkipWithError("PUT failed");
      break;
    }
  }
}

// The bare PUT reads the card's row as it stands and writes it back with the
// new value, the read and the write in the one durable transaction, timed
// together (the layer's PUT reads the stored row too).  With `checksum` the
// read checks the row's checksum and the write stores the new one; without,
// the card is put back as it was (untimed), so that its stored checksum
// holds again for the sides that read the working copy after this one.
void put_bare(State& st, std::int64_t cards, bool checksum = false) {
  const Collection& c = collection(cards);
  const std::string work = gs::bench::working_copy(c, "work");
  GrowthCounter growth(st, work);
  OPEN_BARE(B, work);
  BareWrites w(B, checksum);
  const auto recnos = random_recnos(cards);
  std::size_t i = 0;
  CardRecord card;
  for (auto _ : st) {
    const std::int64_t recno = recnos[i++ % recnos.size()];
    const auto t0 = std::chrono::steady_clock::now();
    bool put = step_done(w.begin) && w.read_card(recno, card, checksum);
    const CardRecord before = card;
    card.set_units(kCarValue, toggled_value(card.units(kCarValue)));
    sqlite3_bind_int64(w.update, 1, recno);
    sqlite3_bind_blob(w.update, 2, card.bytes.data(), kRecordLength, SQLITE_TRANSIENT);
    gs::bench::bind_key_value(w.update, 3, kCarByValue, card);
    if (checksum) sqlite3_bind_int64(w.update, 4, card_checksum(recno, card));
    put = put && step_done(w.update) && step_done(w.commit);
    st.SetIterationTime(seconds_since(t0));
    if (put && !checksum) {
      sqlite3_bind_blob(w.update, 2, before.bytes.data(), kRecordLength, SQLITE_TRANSIENT);
      gs::bench::bind_key_value(w.update, 3, kCarByValue, before);
      put = w.run(w.update);
    }
    if (!put) {
      st.SkipWithError(("write failed: " + B.error()).c_str());
      break;
    }
  }
}

void delete_layer(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  const std::string work = gs::bench::working_copy(c, "work");
  GrowthCounter growth(st, work);
  OPEN_LAYER(L, work);
  const auto recnos = random_recnos(cards);
  std::size_t i = 0;
  for (auto _ : st) {
    const std::int64_t recno = recnos[i++ % recnos.size()];
    L.file.get(recno);
    const auto t0 = std::chrono::steady_clock::now();
    L.file.remove();
    st.SetIterationTime(seconds_since(t0));
    if (L.file.error_code() != kNoError) {
      st.SkipWithError("DELETE failed");
      break;
    }
    L.file.add();  // the buffer still holds the card; ADD takes its number back
    if (L.file.error_code() != kNoError || L.file.current_record() != recno) {
      st.SkipWithError("ADD did not take the freed number back");
      break;
    }
  }
}

// The bare DELETE removes the row and keeps its number among the freed
// ones for the next ADD, as the card file does, in one durable transaction;
// undoing it (untimed) puts the row back and takes the number off again.
void delete_bare(State& st, std::int64_t cards) {
  const Collection& c = collection(cards);
  const std::string work = gs::bench::working_copy(c, "work");
  GrowthCounter growth(st, work);
  OPEN_BARE(B, work);
  // The row put back carries its checksum again.
  BareWrites w(B, true);
  sqlite3_stmt* free_number = B.prepare("INSERT OR REPLACE INTO freed(recno) VALUES (?1)");
  sqlite3_stmt* take_number = B.prepare("DELETE FROM freed WHERE recno = ?1");
  const auto recnos = random_recnos(cards);
  std::size_t i = 0;
  CardRecord card;
  for (auto _ : st) {
    const std::int64_t recno = recnos[i++ % recnos.size()];
    if (!w.read_card(recno, card)) {
      st.SkipWithError("read failed");
      break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3_bind_int64(w.remove, 1, recno);
    sqlite3_bind_int64(free_number, 1, recno);
    const bool deleted = step_done(w.begin) && step_done(w.remove) && step_done(free_number) && step_done(w.commit);
    st.SetIterationTime(seconds_since(t0));
    bind_card(w.insert, recno, card, true);
    sqlite3_bind_int64(take_number, 1, recno);
    if (!deleted || !(step_done(w.begin) && step_done(w.insert) && step_done(take_number) && step_done(w.commit))) {
      st.SkipWithError(("write failed: " + B.error()).c_str());
      break;
    }
  }
}

// ---------------------------------------------------------------- BUILD

// Compares the key values of the rebuilt copy with those the collection was
// generated with: BUILD puts right any key value that disagrees with the
// record, so a difference would mean the generator stored other values than
// the card file does.
std::int64_t keys_differing(const std::string& built, const std::string& original) {
  Bare b(built);
  if (!b.ok() || !b.exec("ATTACH '" + original + "' AS o")) return -1;
  std::string sql = "SELECT count(*) FROM card a JOIN o.card b USING (recno) WHERE 0";
  for (const Key* key : kCardKeys) {
    const char k[] = {'k', static_cast<char>('0' + key->number), '\0'};
    sql += std::string(" OR a.") + k + " IS NOT b." + k;
  }
  sqlite3_stmt* s = b.prepare(sql);
  const std::int64_t n = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_reset(s);
  return n;
}

// BUILD on both sides, in rounds that are run once, before the first of the
// two benchmarks reports: in each round both sides build, each on a copy of
// the collection made just before its own build (so each meets an equally
// fresh file), and the side that goes first takes turns from round to round
// (the layer in even rounds, the bare engine in odd ones), so neither side
// always gets the cache the other left.  Only the build itself is timed; the
// copy, the opening and the closing are not.  The two benchmarks then report
// the rounds' times as their iterations, so a filter that keeps only one of
// them still runs both sides.
struct BuildRounds {
  std::vector<double> layer_seconds, bare_seconds;
  std::string error;
  std::int64_t differing = 0;  // key values that differ after the layer's first build
  bool layer_reported = false, bare_reported = false;
};

// BUILD by the card file on a fresh copy.
double build_once_layer(const Collection& c, BuildRounds& r, bool check_keys) {
  const std::string copy = gs::bench::fresh_copy(c, "build");
  double seconds = 0;
  {
    Layer L(copy);
    if (!L.ok) {
      r.error = "OPEN failed: " + L.file.error_message();
      return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    L.file.build_keys();
    seconds = seconds_since(t0);
  }
  if (check_keys) r.differing = keys_differing(copy, c.path);
  return seconds;
}

// The engine's own part of BUILD on a fresh copy: the seven indexes dropped
// and made again from index_sql in one transaction.
double build_once_bare(const Collection& c, BuildRounds& r) {
  std::string script = "BEGIN IMMEDIATE;";
  for (const Key* key : kCardKeys) {
    std::string name = "card_";
    for (const char* p = key->name; *p; ++p) name += static_cast<char>(std::tolower(*p));
    script += "DROP INDEX " + name + ";";
  }
  for (const Key* key : kCardKeys) script += SqliteDriver::index_sql(*key) + ";";
  script += "COMMIT";
  Bare B(gs::bench::fresh_copy(c, "build"));
  if (!B.ok()) {
    r.error = "open failed: " + B.error();
    return 0;
  }
  const auto t0 = std::chrono::steady_clock::now();
  if (!B.exec(script)) r.error = "build failed: " + B.error();
  return seconds_since(t0);
}

// The rounds for one side to report.  A side that has reported the rounds
// already (a repetition) gets new ones, so every repetition is measured.
const BuildRounds& build_rounds(std::int64_t cards, int rounds, bool layer) {
  static std::map<std::int64_t, BuildRounds> done;
  if (auto it = done.find(cards); it != done.end()) {
    bool& reported = layer ? it->second.layer_reported : it->second.bare_reported;
    if (!reported) {
      reported = true;
      return it->second;
    }
    done.erase(it);
  }
  const Collection& c = collection(cards);
  BuildRounds& r = done[cards];
  (layer ? r.layer_reported : r.bare_reported) = true;
  for (int round = 0; round < rounds && r.error.empty(); ++round) {
    if (round % 2 == 0) {
      r.layer_seconds.push_back(build_once_layer(c, r, round == 0));
      if (r.error.empty()) r.bare_seconds.push_back(build_once_bare(c, r));
    } else {
      r.bare_seconds.push_back(build_once_bare(c, r));
      if (r.error.empty()) r.layer_seconds.push_back(build_once_layer(c, r, false));
    }
  }
  return r;
}

int build_round_count(std::int64_t cards) { return cards >= 1000000 ? 2 : 10; }

void build_report(State& st, std::int64_t cards, bool layer) {
  const BuildRounds& r = build_rounds(cards, build_round_count(cards), layer);
  const std::vector<double>& seconds = layer ? r.layer_seconds : r.bare_seconds;
  std::size_t i = 0;
  for (auto _ : st) {
    if (!r.error.empty() || i >= seconds.size()) {
      st.SkipWithError(r.error.empty() ? "fewer rounds than iterations" : r.error.c_str());
      break;
    }
    st.SetIterationTime(seconds[i++]);
  }
  if (layer && r.differing != 0)
    st.SkipWithError(("key values differ after BUILD: " + std::to_string(r.differing)).c_str());
  if (layer) set_target(st, collection(cards), 10e6);
}

// ---------------------------------------------------------------- registration

std::string size_label(std::int64_t cards) { return cards >= 1000000 ? "1M" : "10k"; }

bool register_all() {
  for (std::int64_t cards : {10000, 1000000}) {
    const std::string z = "/" + size_label(cards);
    const bool big = cards >= 1000000;
    auto reg = [&](const std::string& op, auto fn) {
      return benchmark::RegisterBenchmark((op + z).c_str(), [fn, cards](State& st) { fn(st, cards); });
    };
    using benchmark::kMicrosecond;
    using benchmark::kMillisecond;
    reg("open", [](State& s, std::int64_t n) { open_layer(s, n); })->Name("open" + z + "/layer")->Unit(kMicrosecond);
    reg("open", [](State& s, std::int64_t n) { open_bare(s, n); })->Name("open" + z + "/bare")->Unit(kMicrosecond);
    reg("get", [](State& s, std::int64_t n) { get_layer(s, n, reread_recnos); })
        ->Name("get" + z + "/layer")
        ->Unit(kMicrosecond);
    reg("get", [](State& s, std::int64_t n) { get_bare(s, n, reread_recnos); })
        ->Name("get" + z + "/bare")
        ->Unit(kMicrosecond);
    reg("get_first", [](State& s, std::int64_t n) { get_layer(s, n, every_recno_shuffled); })
        ->Name("get_first" + z + "/layer")
        ->Unit(kMicrosecond)
        ->Iterations(first_reads(cards));
    reg("get_first", [](State& s, std::int64_t n) { get_bare(s, n, every_recno_shuffled); })
        ->Name("get_first" + z + "/bare")
        ->Unit(kMicrosecond)
        ->Iterations(first_reads(cards));
    // The bare reads again with the checksum read and compared: its cost.
    reg("get", [](State& s, std::int64_t n) { get_bare(s, n, reread_recnos, true); })
        ->Name("get" + z + "/bare_checksum")
        ->Unit(kMicrosecond);
    reg("get_first", [](State& s, std::int64_t n) { get_bare(s, n, every_recno_shuffled, true); })
        ->Name("get_first" + z + "/bare_checksum")
        ->Unit(kMicrosecond)
        ->Iterations(first_reads(cards));
    reg("set", [](State& s, std::int64_t n) { set_layer(s, n); })->Name("set" + z + "/layer")->Unit(kMicrosecond);
    reg("set", [](State& s, std::int64_t n) { set_bare(s, n); })->Name("set" + z + "/bare")->Unit(kMicrosecond);
    reg("page", [](State& s, std::int64_t n) { page_layer(s, n); })->Name("page" + z + "/layer")->Unit(kMicrosecond);
    reg("page", [](State& s, std::int64_t n) { page_bare(s, n); })->Name("page" + z + "/bare")->Unit(kMicrosecond);
    reg("seek_next_in_run", [](State& s, std::int64_t n) { seek_in_run_layer(s, n, Direction::Forward); })
        ->Name("seek_next_in_run" + z + "/layer")
        ->Unit(kMicrosecond);
    reg("seek_next_in_run", [](State& s, std::int64_t n) { seek_in_run_bare(s, n, Direction::Forward); })
        ->Name("seek_next_in_run" + z + "/bare")
        ->Unit(kMicrosecond);
    reg("seek_previous_in_run", [](State& s, std::int64_t n) { seek_in_run_layer(s, n, Direction::Backward); })
        ->Name("seek_previous_in_run" + z + "/layer")
        ->Unit(kMicrosecond);
    reg("seek_previous_in_run", [](State& s, std::int64_t n) { seek_in_run_bare(s, n, Direction::Backward); })
        ->Name("seek_previous_in_run" + z + "/bare")
        ->Unit(kMicrosecond);
    auto walk_l = reg("walk", [](State& s, std::int64_t n) { walk_layer(s, n); })->Name("walk" + z + "/layer");
    auto walk_b = reg("walk", [](State& s, std::int64_t n) { walk_bare(s, n); })->Name("walk" + z + "/bare");
    auto walk_c = reg("walk", [](State& s, std::int64_t n) {
                    walk_bare(s, n, true);
                  })->Name("walk" + z + "/bare_checksum");
    for (auto* b : {walk_l, walk_b, walk_c}) {
      b->Unit(kMillisecond);
      if (big) b->Iterations(3);
    }
    using Side = void (*)(State&, std::int64_t);
    for (auto [op, fl, fb, fc] :
         {std::tuple<const char*, Side, Side, Side>{"add", add_layer, [](State&s, std::int64_t n) { add_bare(s, n); },
                                                    [](State&s, std::int64_t n) { add_bare(s, n, true); }},
          std::tuple<const char*, Side, Side, Side>{"put", put_layer, [](State&s, std::int64_t n) { put_bare(s, n); },
                                                    [](State&s, std::int64_t n) { put_bare(s, n, true); }},
          std::tuple<const char*, Side, Side, Side>{"delete", delete_layer, delete_bare, nullptr}}) {
      const std::string name = op;
      reg(name, fl)->Name(name + z + "/layer")->UseManualTime()->Unit(kMicrosecond)->MinTime(1.0);
      reg(name, fb)->Name(name + z + "/bare")->UseManualTime()->Unit(kMicrosecond)->MinTime(1.0);
      // The bare write storing the card's checksum with its record: its cost.
      if (fc) reg(name, fc)->Name(name + z + "/bare_checksum")->UseManualTime()->Unit(kMicrosecond)->MinTime(1.0);
    }
    auto build_l = reg("build", [](State& s, std::int64_t n) {
                     build_report(s, n, true);
                   })->Name("build" + z + "/layer");
    auto build_b = reg("build", [](State& s, std::int64_t n) {
                     build_report(s, n, false);
                   })->Name("build" + z + "/bare");
    for (auto* b : {build_l, build_b}) {
      b->Unit(kMillisecond);
      b->UseManualTime();
      b->Iterations(build_round_count(cards));
    }
  }
  return true;
}

const bool registered = register_all();

}  // namespace
