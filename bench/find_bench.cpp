// Find in any field: a search that looks at every card of a list, through
// the browse on the headless screen, beside the bare engine doing the same
// work, at 10,000 and 1,000,000 cards.
//
// "find/<size>/layer": browse_by_name on the collection, Ctrl-F, a text that no
// card holds, then Enter again and again; each iteration is the time from
// Enter being handed to the prompt to its next wait (NOT FOUND shown): the
// walk of the name order from the card after the bar to the end, each card
// compared with the text, the keyboard looked at and the SEARCHING word
// moved as the browse does them.  The resident set size is taken before
// the first search and after the last.
//
// "find/<size>/bare": the same walk and the same comparison straight in
// SQLite: `SELECT rec FROM card WHERE k2 IS NOT NULL ORDER BY k2, rn`
// stepped to the end, each record given to the same CardFinder.  The
// connection has the card file's own settings.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_state.h"
#include "browse/find.h"
#include "collection_generator.h"
#include "data/card_globals.h"
#include "screen/runtime.h"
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

void find_layer(State& state, std::int64_t cards) {
  const gs::bench::Collection& c = gs::bench::collection(cards);
  gs::bench::use_collection(c, "find");
  HeadlessConsole console;
  reset_runtime(&console);
  install_field_kinds();
  blank_display();
  gs::browse::last_find_text.clear();
  enum class Phase { List, Prompt, Ready, Searching, Done } phase = Phase::List;
  Clock::time_point started;
  long before = 0;
  bool all_not_found = true;
  console.on_wait = [&] {
    if (!console.keys.empty()) return;
    switch (phase) {
      case Phase::List:
        console.keys.push_back(gs::terminal::key_ctrl('F'));
        phase = Phase::Prompt;
        return;
      case Phase::Prompt:
        for (char ch : kAbsent) console.keys.push_back(static_cast<unsigned char>(ch));
        phase = Phase::Ready;
        malloc_trim(0);
        before = gs::bench::resident_kb();
        return;
      case Phase::Searching:
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        if (prompt_word() != gs::browse::kNotFoundText) all_not_found = false;
        [[fallthrough]];
      case Phase::Ready:
        if (!state.KeepRunning()) {
          console.keys.insert(console.keys.end(), {kKeyEsc, kKeyCtrlEsc});
          phase = Phase::Done;
          return;
        }
        console.keys.push_back(kKeyEnter);
        phase = Phase::Searching;
        started = Clock::now();
        return;
      case Phase::Done: console.keys.push_back(kKeyCtrlEsc); return;
    }
  };
  gs::browse::browse_by_name();
  const long after = gs::bench::resident_kb();
  reset_runtime(nullptr);
  gs::data::card_file.close();
  if (!all_not_found) state.SkipWithError("a search did not end with NOT FOUND");
  state.counters["rss_before_MB"] = mb(before);
  state.counters["rss_after_MB"] = mb(after);
}

void find_bare(State& state, std::int64_t cards) {
  const gs::bench::Collection& c = gs::bench::collection(cards);
  gs::data::card_file.close();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(c.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the collection");
    return;
  }
  for (const char* sql : {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA synchronous=FULL", "PRAGMA journal_size_limit=0",
                          "PRAGMA cache_size=-16384", "BEGIN EXCLUSIVE", "COMMIT"})
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_stmt* walk = nullptr;
  sqlite3_prepare_v3(db, "SELECT rec FROM card WHERE k2 IS NOT NULL ORDER BY k2, rn", -1, SQLITE_PREPARE_PERSISTENT,
                     &walk, nullptr);
  const gs::browse::CardFinder finder(kAbsent);
  gs::data::CardRecord record;
  std::int64_t matched = 0, rows = 0;
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    rows = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      std::memcpy(record.bytes.data(), sqlite3_column_blob(walk, 0), record.bytes.size());
      ++rows;
      if (finder.matches(record)) ++matched;
    }
    sqlite3_reset(walk);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
  }
  sqlite3_finalize(walk);
  sqlite3_close(db);
  if (matched != 0) state.SkipWithError("a card holds the text");
  state.counters["cards"] = static_cast<double>(rows);
}

void register_all() {
  for (const std::int64_t cards : {std::int64_t{10000}, std::int64_t{1000000}}) {
    const std::string size = cards >= 1000000 ? "1M" : "10k";
    auto* layer = benchmark::RegisterBenchmark(("find/" + size + "/layer").c_str(),
                                               [cards](State& s) { find_layer(s, cards); });
    auto* bare = benchmark::RegisterBenchmark(("find/" + size + "/bare").c_str(),
                                              [cards](State& s) { find_bare(s, cards); });
    for (auto* b : {layer, bare}) {
      b->UseManualTime()->Unit(benchmark::kMillisecond);
      if (cards >= 1000000) b->Iterations(3);
    }
  }
}

const int registered = (register_all(), 0);

}  // namespace
