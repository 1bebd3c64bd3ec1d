// Find in any field: a search that looks at every card of a list, through
// the browse on the headless screen, beside a lean scan of the same file
// doing the same comparison, at 10,000 and 1,000,000 cards (and 10,000,000
// when GS_BENCH_10M is set).
//
// "find/<size>/side_by_side" runs rounds; each round runs both sides once,
// the side that goes first taking turns from round to round, so that
// neither always meets the page cache the other left:
//
// * layer: browse_by_name on the collection, Ctrl-F, a text that no card
//   holds, then F3; the time is from F3 being handed to the prompt to its
//   next wait (NOT FOUND shown, checked every round): the walk of the name
//   order from the card after the bar to the end, each card compared with
//   the text, the keyboard looked at and the SEARCHING word moved as the
//   browse does them.  Opening and leaving the browse are not timed.
// * bare: the same file straight in SQLite, with the card file's own
//   settings: `SELECT rec FROM card ORDER BY recno` (the table in its own
//   order, as the search reads most of it) stepped to the end, every record
//   given to the same CardFinder (a match fails the benchmark).
//
// Counters: layer_ms and bare_ms (min/med/max over the rounds), ratio
// (layer / bare of each round's pair), the cards the bare side read and the
// resident set before the first search and after the last.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_state.h"
#include "browse/find.h"
#include "collection_generator.h"
#include "data/card_globals.h"
#include "screen/runtime.h"
#include "side_process.h"
#include "terminal/headless_console.h"
#include "terminal/key_codes.h"

namespace {

using benchmark::State;
using namespace gs::screen;
using namespace gs::terminal;
using Clock = std::chrono::steady_clock;

// A text that no card of the collections holds (checked: every search ends
// with NOT FOUND, and the bare side counts no match).
constexpr std::string_view kAbsent = "NO SUCH CARD";

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// The prompt's word as the display shows it (browse_by_name's window at column 2).
std::string prompt_word() {
  std::string word;
  for (int c = 0; c < static_cast<int>(gs::browse::kNotFoundText.size()); ++c)
    word += static_cast<char>(runtime().display().at(4, gs::browse::kFindWordColumn + 1 + c).ch);
  return word;
}

// One search through the browse, from F3 to NOT FOUND; the seconds it took,
// or a negative figure when it did not end with NOT FOUND.
double layer_round(const gs::bench::Collection& c, long& rss_before, long& rss_after) {
  gs::bench::use_collection(c, "find");
  HeadlessConsole console;
  reset_runtime(&console);
  install_field_kinds();
  blank_display();
  gs::browse::last_find_text.clear();
  enum class Phase { List, Prompt, Searching, Done } phase = Phase::List;
  Clock::time_point started;
  double seconds = -1;
  console.on_wait = [&] {
    if (!console.keys.empty()) return;
    switch (phase) {
      case Phase::List:
        console.keys.push_back(gs::terminal::key_ctrl('F'));
        phase = Phase::Prompt;
        return;
      case Phase::Prompt:
        for (char ch : kAbsent) console.keys.push_back(static_cast<unsigned char>(ch));
        console.keys.push_back(kKeyF3);
        if (rss_before == 0) {
          malloc_trim(0);
          rss_before = gs::bench::resident_kb();
        }
        phase = Phase::Searching;
        started = Clock::now();
        return;
      case Phase::Searching: {
        const double taken = std::chrono::duration<double>(Clock::now() - started).count();
        if (prompt_word() == gs::browse::kNotFoundText) seconds = taken;
        console.keys.insert(console.keys.end(), {kKeyEsc, kKeyCtrlEsc});
        phase = Phase::Done;
        return;
      }
      case Phase::Done: console.keys.push_back(kKeyCtrlEsc); return;
    }
  };
  gs::browse::browse_by_name();
  rss_after = gs::bench::resident_kb();
  reset_runtime(nullptr);
  gs::data::card_file.close();
  return seconds;
}

// The lean scan in record-number order with the same comparison; the
// seconds it took, or a negative figure when a card held the text.
double bare_round(const gs::bench::Collection& c, std::int64_t& rows) {
  gs::data::card_file.close();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(c.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  for (const char* sql : {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA synchronous=FULL", "PRAGMA journal_size_limit=0",
                          "PRAGMA cache_size=-16384", "BEGIN EXCLUSIVE", "COMMIT"})
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v3(db, "SELECT rec FROM card ORDER BY recno", -1, 0, &scan, nullptr);
  const gs::browse::CardFinder finder(kAbsent);
  gs::data::CardRecord record;
  std::int64_t matched = 0;
  rows = 0;
  const Clock::time_point started = Clock::now();
  while (sqlite3_step(scan) == SQLITE_ROW) {
    std::memcpy(record.bytes.data(), sqlite3_column_blob(scan, 0), record.bytes.size());
    ++rows;
    if (finder.matches(record)) ++matched;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  sqlite3_finalize(scan);
  sqlite3_close(db);
  return matched == 0 ? seconds : -1;
}

void find_side_by_side(State& state, std::int64_t cards) {
  const gs::bench::Collection& c = gs::bench::collection(cards);
  std::vector<double> layer, bare, ratio;
  long rss_before = 0, rss_after = 0;
  std::int64_t rows = 0;
  int round = 0;
  for (auto _ : state) {
    double l = 0, b = 0;
    if (round++ % 2 == 0) {
      l = layer_round(c, rss_before, rss_after);
      b = bare_round(c, rows);
    } else {
      b = bare_round(c, rows);
      l = layer_round(c, rss_before, rss_after);
    }
    if (l < 0) {
      state.SkipWithError("a search did not end with NOT FOUND");
      return;
    }
    if (b < 0) {
      state.SkipWithError("the bare scan failed or a card holds the text");
      return;
    }
    layer.push_back(l * 1e3);
    bare.push_back(b * 1e3);
    ratio.push_back(l / b);
    state.SetIterationTime(l);
  }
  gs::bench::put_spread(state, "layer_ms", layer);
  gs::bench::put_spread(state, "bare_ms", bare);
  gs::bench::put_spread(state, "ratio", ratio);
  state.counters["cards"] = static_cast<double>(rows);
  state.counters["rss_before_MB"] = mb(rss_before);
  state.counters["rss_after_MB"] = mb(rss_after);
}

void register_all() {
  std::vector<std::int64_t> sizes = {10'000, 1'000'000};
  if (std::getenv("GS_BENCH_10M")) sizes.push_back(10'000'000);
  for (const std::int64_t cards : sizes) {
    const std::string size = cards >= 10'000'000 ? "10M" : cards >= 1'000'000 ? "1M" : "10k";
    benchmark::RegisterBenchmark(("find/" + size + "/side_by_side").c_str(),
                                 [cards](State& s) { find_side_by_side(s, cards); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(cards >= 1'000'000 ? 5 : 20);
  }
}

const int registered = (register_all(), 0);

}  // namespace
