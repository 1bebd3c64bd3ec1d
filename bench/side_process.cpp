/*
 * Parent and child halves of one exchange over a pipe: run_side() forks and re-executes the
 * current binary, and in that new process run_registered_side() looks the function up, calls it
 * and prints a single OK or ERROR line. The parent reads that line back and turns it into a
 * SideFigure or an exception. The name table is filled separately in each process, so a side must
 * be registered before main() looks it up.
 */
#include "side_process.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace gs::bench {

namespace {

// A function-local static, built on first use, so registrations made during static initialisation
// of other source files find the table already constructed.
std::map<std::string, SideFunction>& sides() {
  static std::map<std::string, SideFunction> table;
  return table;
}

}  // namespace

bool register_side(const char* name, SideFunction function) {
  sides()[name] = function;
  return true;
}

// Gives 0 when the status file cannot be opened or has no VmHWM line.
long peak_resident_kb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

bool is_side_command(int argc, char** argv) { return argc >= 3 && std::strcmp(argv[1], "--side") == 0; }

// Needs is_side_command() to have held, since argv[2] is read unchecked.
int run_registered_side(int argc, char** argv) {
  const auto it = sides().find(argv[2]);
  if (it == sides().end()) {
    std::printf("ERROR no side named %s\n", argv[2]);
    return 2;
  }
  std::vector<std::string> args(argv + 3, argv + argc);
  try {
    const double seconds = it->second(args);
    std::printf("OK %.9f %ld\n", seconds, peak_resident_kb());
  } catch (const std::exception& e) {
    std::printf("ERROR %s\n", e.what());
    std::fflush(stdout);
    return 1;
  }
  std::fflush(stdout);
  return 0;
}

SideFigure run_side(const std::string& name, const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  std::vector<std::string> words = {"/proc/self/exe", "--side", name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // Read to end of file before waiting: a child blocked on a full pipe would never exit.
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The last line is the side's answer (anything before it is the side's own output).
  while (!said.empty() && said.back() == '\n') said.pop_back();
  // For "note\nOK 1.5 2048\n" this leaves "OK 1.5 2048"; without an inner newline the whole text
  // is taken.
  const std::string last = said.substr(said.rfind('\n') == std::string::npos ? 0 : said.rfind('\n') + 1);
  SideFigure figure;
  // An OK line alone is not enough: both numbers must parse and the process must have exited with
  // 0.
  if (last.rfind("OK ", 0) == 0 && std::sscanf(last.c_str(), "OK %lf %ld", &figure.seconds, &figure.peak_kb) == 2 &&
      WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return figure;
  throw std::runtime_error("side " + name + ": " +
                           (last.empty() ? "no answer (status " + std::to_string(status) + ")" : last));
}

Spread spread_of(std::vector<double> figures) {
  Spread s;
  if (figures.empty()) return s;
  std::sort(figures.begin(), figures.end());
  s.min = figures.front();
  s.max = figures.back();
  const std::size_t n = figures.size();
  // Sorted 1, 2, 4, 8 gives (2 + 4) / 2 = 3; three figures give the one at index 1.
  s.median = n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
  return s;
}

void put_spread(benchmark::State& st, const std::string& name, const std::vector<double>& figures) {
  const Spread s = spread_of(figures);
  st.counters[name + "_min"] = s.min;
  st.counters[name + "_med"] = s.median;
  st.counters[name + "_max"] = s.max;
}

}  // namespace gs::bench
