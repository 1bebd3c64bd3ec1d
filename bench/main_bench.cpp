// The benchmark program: runs every registered benchmark, then prints a
// summary that pairs each "<operation>/<size>/layer" figure with the
// "<operation>/<size>/bare..." figures of the same run and gives the ratio.
// A layer figure may carry its target as the counter target_us; counters
// whose names start with rss_, file_ or growth_ are listed under the table.
//
// With --benchmark_format=json or csv the library's own reporter is used and
// no summary is printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "side_process.h"
#include "storage/sqlite_driver.h"

namespace {

struct Figure {
  std::string name;  // the registered name, "page/1M/layer"
  double ns = 0;     // real (or manual) time per iteration
  bool failed = false;
  std::string error;
  benchmark::UserCounters counters;
};

// Prints the usual console table and also keeps one Figure per benchmark name, in the order the
// names first appear. The figures are collected because a layer and its bare partner arrive in
// separate ReportRuns calls.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions o) : ConsoleReporter(o) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions the mean stands for the benchmark; else the one run.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
      Figure f;
      // The function name leaves out what the library appends to the full name, such as
      // /iterations:3, so a layer's name still ends in /layer.
      f.name = r.run_name.function_name;
      f.failed = r.error_occurred;
      f.error = r.error_message;
      // The adjusted time is in the benchmark's own unit: 2.5 with kMillisecond is divided by 1e3
      // and multiplied by 1e9, giving 2.5e6 ns.
      f.ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
      f.counters = r.counters;
      auto it = index_.find(f.name);
      // The first run under a name is kept and later single runs are ignored; a mean then replaces
      // it in place, so the position held in index_ stays valid.
      if (it == index_.end()) {
        index_[f.name] = figures_.size();
        figures_.push_back(f);
      } else if (r.run_type == Run::RT_Aggregate) {
        figures_[it->second] = f;
      }
    }
  }

  const std::vector<Figure>& figures() const { return figures_; }

 private:
  std::vector<Figure> figures_;
  std::map<std::string, std::size_t> index_;
};

// The unit is chosen before rounding: 1234567 gives "1.23 ms", while 999.7 is still below 1e3 and
// gives "1000 ns".
std::string human(double ns) {
  char buf[32];
  if (ns < 1e3)
    std::snprintf(buf, sizeof buf, "%.0f ns", ns);
  else if (ns < 1e6)
    std::snprintf(buf, sizeof buf, "%.2f us", ns / 1e3);
  else if (ns < 1e9)
    std::snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.2f s", ns / 1e9);
  return buf;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The length test comes first because the unsigned subtraction would wrap for a string shorter
  // than tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr double kRatioLimit = 1.5;

void print_summary(const std::vector<Figure>& figures) {
  std::printf("\nLayer against bare engine (same run; ratio = layer / bare, limit %.1f)\n", kRatioLimit);
  std::printf("%-22s %-18s %12s %12s %7s %12s %6s %8s\n", "operation", "bare variant", "layer", "bare", "ratio",
              "target", "met", "ratio ok");
  for (const Figure& layer : figures) {
    if (!ends_with(layer.name, "/layer")) continue;
    const std::string op = layer.name.substr(0, layer.name.size() - 6);
    const auto target = layer.counters.find("target_us");
    const bool has_target = target != layer.counters.end();
    const double target_ns = has_target ? target->second.value * 1e3 : 0;
    for (const Figure& bare : figures) {
      if (bare.name.rfind(op + "/bare", 0) != 0) continue;
      const std::string variant = bare.name.substr(op.size() + 1);
      const bool both = !layer.failed && !bare.failed && bare.ns > 0;
      const double ratio = both ? layer.ns / bare.ns : 0;
      std::printf("%-22s %-18s %12s %12s %7s %12s %6s %8s\n", op.c_str(), variant.c_str(),
                  layer.failed ? "FAILED" : human(layer.ns).c_str(), bare.failed ? "FAILED" : human(bare.ns).c_str(),
                  both ? (std::to_string(ratio).substr(0, 5)).c_str() : "-",
                  has_target ? ("<= " + human(target_ns)).c_str() : "-",
                  has_target ? (!layer.failed && layer.ns <= target_ns ? "yes" : "NO") : "-",
                  both ? (ratio <= kRatioLimit ? "yes" : "NO") : "-");
    }
    if (layer.failed) std::printf("  %s: %s\n", layer.name.c_str(), layer.error.c_str());
  }
  bool header = false;
  for (const Figure& f : figures) {
    std::string line;
    for (const auto& [name, counter] : f.counters)
      if (name.rfind("rss_", 0) == 0 || name.rfind("file_", 0) == 0 || name.rfind("growth_", 0) == 0)
        line += "  " + name + "=" +
                std::to_string(counter.value).substr(0, std::to_string(counter.value).find('.') + 2);
    if (line.empty()) continue;
    if (!header) std::printf("\nMemory and file size\n");
    header = true;
    std::printf("%-22s%s\n", f.name.c_str(), line.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The engine set up as the card file sets it up, before any side opens a
  // connection, so that every side runs on the same engine.
  gs::data::configure_sqlite_engine();
  // A side run in a process of its own (side_process.h).
  if (argv && gs::bench::is_side_command(argc, argv)) return gs::bench::run_registered_side(argc, argv);
  char arg0_default[] = "benchmark";
  char* args_default = arg0_default;
  if (!argv) {
    argc = 1;
    argv = &args_default;
  }
  bool console = true;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0 && std::strcmp(argv[i] + 19, "console") != 0)
      console = false;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!console) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter.figures());
  }
  benchmark::Shutdown();
  return 0;
}
