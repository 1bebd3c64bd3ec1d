// Benchmark sides that run in processes of their own, so that each side's
// figures are its own: the time of its work and the peak of its own
// resident set (VmHWM of a process that did nothing else), not the
// benchmark program's maximum.
//
// A side is a function registered by name.  run_side() starts the benchmark
// program again (/proc/self/exe --side NAME ARGS...), which runs only that
// function and reports back on its standard output; main() hands such a
// command line to run_registered_side().
#pragma once

#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace gs::bench {

// The work of one side: does it once and returns the seconds it took (the
// side times only its work, not its set-up); throws std::runtime_error on a
// failure.
using SideFunction = double (*)(const std::vector<std::string>& args);

// Registers `function` as the side `name` (at static initialisation).
bool register_side(const char* name, SideFunction function);

// What one run of a side measured.
struct SideFigure {
  double seconds = 0;
  long peak_kb = 0;  // the side's process's peak resident set
};

// Runs side `name` with `args` in a new process and waits for it; throws
// std::runtime_error with the side's own words when it fails.
SideFigure run_side(const std::string& name, const std::vector<std::string>& args);

// True when the command line asks for a side (argv[1] is "--side").
bool is_side_command(int argc, char** argv);
// Runs the side the command line names and writes its figures; the exit code.
int run_registered_side(int argc, char** argv);

// The smallest, the median and the largest of some figures.
struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread spread_of(std::vector<double> figures);
// Sets the counters NAME_min, NAME_med and NAME_max of `st` to the spread of
// the figures.
void put_spread(benchmark::State& st, const std::string& name, const std::vector<double>& figures);

// The peak resident set of this process so far, in kilobytes (VmHWM).
long peak_resident_kb();

}  // namespace gs::bench
