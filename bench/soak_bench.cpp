// The soak: the whole program from start-up under seeded random keys for a
// long time, every key checked against the model of the collection, as the
// unit test does for 50,000 keys (tests/support/program_driver.h tells the
// oracle).  It reports keys per second.
//
//   GS_SOAK_KEYS   how many keys (10,000,000 unless set)
//   GS_SOAK_SEED   the seed (1 unless set)
//   GS_SOAK_FAULTS 1: storage faults and kills in the form's writes (none
//                  unless set)
//   GS_SOAK_CARDS  the cards of the collection at the start (45 unless set;
//                  thousands give every key a b-tree of more than one level)
//
// A failed check stops the soak: the benchmark reports an error and the
// message, with the seed and the key, goes to stderr.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/program_driver.h"

namespace {

long env_number(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  return std::strtol(v, nullptr, 10);
}

void BM_soak(benchmark::State& state) {
  const long keys = env_number("GS_SOAK_KEYS", 10'000'000);
  const auto seed = static_cast<std::uint64_t>(env_number("GS_SOAK_SEED", 1));
  const int cards = static_cast<int>(env_number("GS_SOAK_CARDS", 45));
  const bool faults = env_number("GS_SOAK_FAULTS", 0) != 0;
  constexpr long kChunk = 100'000;
  gs::testing::DriverStats stats;
  for (auto _ : state) {
    gs::testing::ProgramDriver driver(seed, cards, faults);
    for (long done = 0; done < keys;) {
      const long n = keys - done < kChunk ? keys - done : kChunk;
      if (!driver.run(n)) {
        std::fprintf(stderr, "soak: %s\n", driver.failure().c_str());
        state.SkipWithError("a check failed; the message is on stderr");
        break;
      }
      done += n;
    }
    stats = driver.stats();
  }
  state.counters["keys"] = static_cast<double>(stats.keys);
  state.counters["keys_per_second"] = benchmark::Counter(static_cast<double>(stats.keys), benchmark::Counter::kIsRate);
  state.counters["starts"] = static_cast<double>(stats.starts);
  state.counters["writes"] = static_cast<double>(stats.written[1] + stats.written[2] + stats.written[3]);
  state.counters["list_checks"] = static_cast<double>(stats.browse_checks);
  state.counters["reports_compared"] = static_cast<double>(stats.reports_compared);
  state.counters["faults"] = static_cast<double>(stats.faults);
  state.counters["kills"] = static_cast<double>(stats.kills);
}

}  // namespace

BENCHMARK(BM_soak)->Name("soak/whole_program")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
