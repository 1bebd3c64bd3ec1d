// The totals benchmarks: `grandstand totals` over the collections of 10,000
// and 1,000,000 cards, beside the bare engine's GROUP BY over the same file.
//
//   totals/<size>/layer/<FIELD>   sum_cards with that key (one read of every
//                                 card in record-number order, the groups
//                                 found by their key values, then sorted) and
//                                 the table made of them; "ALL" without a key;
//   totals/<size>/bare/<FIELD>    SELECT kN, count(*), sum(k7) FROM card
//                                 GROUP BY kN stepped to its end (k7 holds
//                                 VALUE in hundredths, NULL when zero; the
//                                 NULL group is the cards the key leaves out);
//                                 "ALL": SELECT count(*), sum(k7) FROM card.
//
// The layer's first iteration is checked against the bare query's answer:
// the number of groups, and for each the cards and the sum, in order; a
// difference fails the benchmark.  The bare side gives no group headers,
// which the layer takes from each group's first card.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "collection_generator.h"
#include "data/card_file.h"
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

void totals_layer(State& st, std::int64_t cards, const Key* by) {
  const Collection& c = collection(cards);
  std::vector<BareGroup> expected;
  {
    sqlite3* db = open_bare(c);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, bare_sql(by).c_str(), -1, &s, nullptr);
    expected = run_bare(s);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  CardRecord buffer;
  CardFile file(buffer, c.path);
  file.open();
  if (file.error_code() != kNoError) {
    st.SkipWithError(("OPEN failed: " + file.error_message()).c_str());
    return;
  }
  bool checked = false;
  std::size_t groups = 0;
  for (auto _ : st) {
    const gs::transfer::Totals t = gs::transfer::sum_cards(file, buffer, by);
    const std::string table = gs::transfer::totals_table(t, by);
    benchmark::DoNotOptimize(table.data());
    if (!checked) {
      st.PauseTiming();
      checked = true;
      groups = t.groups.size();
      if (!same_totals(t, expected, by)) {
        st.SkipWithError("the totals differ from the bare GROUP BY");
        break;
      }
      st.ResumeTiming();
    }
  }
  file.close();
  st.counters["groups"] = static_cast<double>(groups);
  st.counters["rss_KB"] = static_cast<double>(gs::bench::resident_kb());
}

void totals_bare(State& st, std::int64_t cards, const Key* by) {
  const Collection& c = collection(cards);
  sqlite3* db = open_bare(c);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, bare_sql(by).c_str(), -1, &s, nullptr);
  std::size_t groups = 0;
  for (auto _ : st) {
    const std::vector<BareGroup> g = run_bare(s);
    groups = g.size();
    benchmark::DoNotOptimize(g.data());
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  st.counters["groups"] = static_cast<double>(groups);
}

bool register_all() {
  const std::pair<const char*, const Key*> fields[] = {
      {"ALL", nullptr}, {"SPORT", &kCarBySport}, {"NAME", &kCarByName}, {"YEAR", &kCarByYear}, {"VALUE", &kCarByValue}};
  for (std::int64_t cards : {10000, 1000000}) {
    for (const auto& [field, key] : fields) {
      const std::string z = "/" + size_label(cards);
      const int iterations = cards >= 1000000 ? 3 : 20;
      const Key* by = key;
      benchmark::RegisterBenchmark(("totals" + z + "/layer/" + field).c_str(),
                                   [cards, by](State& st) { totals_layer(st, cards, by); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(iterations);
      benchmark::RegisterBenchmark(("totals" + z + "/bare/" + field).c_str(),
                                   [cards, by](State& st) { totals_bare(st, cards, by); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(iterations);
    }
  }
  return true;
}

const bool kRegistered = register_all();

}  // namespace
