// The totals benchmarks: `grandstand totals` over the collections of 10,000
// and 1,000,000 cards, beside the bare engine's GROUP BY over the same file.
//
// "totals/<size>/side_by_side/<FIELD>" runs rounds; each round runs both
// sides once, the side that goes first taking turns from round to round
// (opening and closing the file are not timed):
//
//   layer   sum_cards with that key (one read of every card in
//           record-number order, the groups found by their key values, then
//           sorted) and the table made of them; "ALL" without a key;
//   bare    SELECT kN, count(*), sum(k7) FROM card GROUP BY kN stepped to
//           its end (k7 holds VALUE in hundredths, NULL when zero; the NULL
//           group is the cards the key leaves out); "ALL": SELECT count(*),
//           sum(k7) FROM card.
//
// Every round's layer answer is checked against the bare query's: the
// number of groups, and for each the cards and the sum, in order; a
// difference fails the benchmark.  The bare side gives no group headers,
// which the layer takes from each group's first card.  Counters: layer_ms
// and bare_ms (min/med/max over the rounds), ratio (layer / bare of each
// round's pair), the groups and the resident set after the last round.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection_generator.h"
#include "data/card_file.h"
#include "side_process.h"
#include "storage/error_codes.h"
#include "transfer/totals.h"

namespace {

using benchmark::State;
using gs::bench::Collection;
using gs::bench::collection;
using namespace gs::data;

std::string size_label(std::int64_t cards) { return cards >= 1000000 ? "1M" : "10k"; }

// One row of the bare query's answer.
struct BareGroup {
  std::int64_t cards = 0, units = 0;
};

std::string bare_sql(const Key* by) {
  if (!by) return "SELECT NULL, count(*), coalesce(sum(k7), 0) FROM card";
  const std::string k = "k" + std::to_string(by->number);
  return "SELECT " + k + ", count(*), coalesce(sum(k7), 0) FROM card GROUP BY " + k;
}

// The bare query's groups in its order (SQLite orders NULL first).
std::vector<BareGroup> run_bare(sqlite3_stmt* s) {
  std::vector<BareGroup> groups;
  while (sqlite3_step(s) == SQLITE_ROW) groups.push_back({sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)});
  sqlite3_reset(s);
  return groups;
}

sqlite3* open_bare(const Collection& c) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(c.path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
  return db;
}

// Whether the layer's totals are the bare query's groups.
bool same_totals(const gs::transfer::Totals& t, const std::vector<BareGroup>& bare, const Key* by) {
  std::vector<BareGroup> layer;
  if (!by) {
    layer.push_back({t.cards, t.units});
  } else {
    if (t.left_out_cards > 0) layer.push_back({t.left_out_cards, t.left_out_units});
    for (const auto& g : t.groups) layer.push_back({g.cards, g.units});
  }
  if (layer.size() != bare.size()) return false;
  for (std::size_t i = 0; i < layer.size(); ++i)
    if (layer[i].cards != bare[i].cards || layer[i].units != bare[i].units) return false;
  return true;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One bare query; its seconds and its groups.
double totals_bare(const Collection& c, const Key* by, std::vector<BareGroup>& groups) {
  sqlite3* db = open_bare(c);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, bare_sql(by).c_str(), -1, &s, nullptr);
  const Clock::time_point t0 = Clock::now();
  groups = run_bare(s);
  const double seconds = seconds_since(t0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return seconds;
}

// One totals through the program's sum_cards; its seconds.  Throws when the
// file does not open or the totals differ from `expected`.
double totals_layer(const Collection& c, const Key* by, const std::vector<BareGroup>& expected, std::size_t& groups) {
  CardRecord buffer;
  CardFile file(buffer, c.path);
  file.open();
  if (file.error_code() != kNoError) throw std::runtime_error("OPEN failed: " + file.error_message());
  const Clock::time_point t0 = Clock::now();
  const gs::transfer::Totals t = gs::transfer::sum_cards(file, buffer, by);
  const std::string table = gs::transfer::totals_table(t, by);
  benchmark::DoNotOptimize(table.data());
  const double seconds = seconds_since(t0);
  file.close();
  groups = t.groups.size();
  if (!same_totals(t, expected, by)) throw std::runtime_error("the totals differ from the bare GROUP BY");
  return seconds;
}

void totals_side_by_side(State& st, std::int64_t cards, const Key* by) {
  const Collection& c = collection(cards);
  std::vector<BareGroup> expected;
  totals_bare(c, by, expected);  // untimed: the answer each round is checked against
  std::vector<double> layer_ms, bare_ms, ratio;
  std::size_t groups = 0;
  int round = 0;
  try {
    for (auto _ : st) {
      std::vector<BareGroup> answer;
      double l = 0, b = 0;
      if (round++ % 2 == 0) {
        l = totals_layer(c, by, expected, groups);
        b = totals_bare(c, by, answer);
      } else {
        b = totals_bare(c, by, answer);
        l = totals_layer(c, by, expected, groups);
      }
      bool same = answer.size() == expected.size();
      for (std::size_t i = 0; same && i < answer.size(); ++i)
        same = answer[i].cards == expected[i].cards && answer[i].units == expected[i].units;
      if (!same) throw std::runtime_error("the bare GROUP BY changed its answer");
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
  st.counters["groups"] = static_cast<double>(groups);
  st.counters["rss_KB"] = static_cast<double>(gs::bench::resident_kb());
}

bool register_all() {
  const std::pair<const char*, const Key*> fields[] = {
      {"ALL", nullptr}, {"SPORT", &kCarBySport}, {"NAME", &kCarByName}, {"YEAR", &kCarByYear}, {"VALUE", &kCarByValue}};
  for (std::int64_t cards : {10000, 1000000}) {
    for (const auto& [field, key] : fields) {
      const std::string z = "/" + size_label(cards);
      const int iterations = cards >= 1000000 ? 3 : 20;  // rounds
      const Key* by = key;
      benchmark::RegisterBenchmark(("totals" + z + "/side_by_side/" + field).c_str(),
                                   [cards, by](State& st) { totals_side_by_side(st, cards, by); })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(iterations);
    }
  }
  return true;
}

const bool kRegistered = register_all();

}  // namespace
