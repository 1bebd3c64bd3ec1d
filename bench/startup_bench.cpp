// Start-up: the program from its start to the main menu on a terminal, with
// the collection of 1,000,000 cards as its card file, side by side with
// `sqlite3 -version` (a program that loads the same engine and ends) on the
// same machine in the same run.
//
// "startup/1M/side_by_side": each round starts the program on a
// pseudo-terminal of its own (its controlling terminal, as a shell's would
// be), in a directory whose CARD.DAT is the collection, and times it until
// the main menu's byline has reached the terminal; the program is then
// ended with SIGTERM.  Next to it, in the same round, sqlite3 -version is
// timed from its start to its end; the side that goes first takes turns
// from round to round.  Counters over the rounds:
// program_ms_min/_med/_max, sqlite3_ms_min/_med/_max, ratio_min/_med/_max
// (program / sqlite3, each round's pair).  The iteration time is the
// program's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection_generator.h"
#include "menus/main_menu.h"
#include "side_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kSqlite3 = "/usr/bin/sqlite3";

// Seconds from the start of the program in `dir` to the main menu's byline
// on its terminal.
double program_to_main_menu(const std::string& dir) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const auto t0 = Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(GS_PROGRAM, GS_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The byline's words: the writer may move over the blank between them.
  const std::string_view byline = gs::menus::kMainByline;
  const std::string first(byline.substr(0, byline.find(' '))), last(byline.substr(byline.rfind(' ') + 1));
  std::string out;
  double seconds = -1;
  char buffer[8192];
  while (seconds < 0) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    const std::size_t at = out.find(first);
    if (at != std::string::npos && out.find(last, at) != std::string::npos)
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  ::kill(pid, SIGTERM);
  // What the program sends as it gives the terminal back is read away, so
  // that it never waits on a full terminal.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0 || ::read(master, buffer, sizeof buffer) <= 0) break;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  if (seconds < 0) throw std::runtime_error("the main menu did not show; the terminal got: " + out.substr(0, 200));
  return seconds;
}

// Seconds from the start of `sqlite3 -version` to its end.
double sqlite3_version() {
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(kSqlite3, kSqlite3, "-version", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sqlite3 -version failed");
  return seconds;
}

// Makes the day's backup of the collection in `dir` with `grandstand
// backup`, untimed, so that no start the benchmark times makes the daily
// backup: that copy is not part of the start-up figure.
void make_todays_backup(const std::string& dir) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(GS_PROGRAM, GS_PROGRAM, "backup", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("grandstand backup failed");
}

void BM_startup_side_by_side(benchmark::State& st) {
  if (::access(kSqlite3, X_OK) != 0) {
    st.SkipWithError("sqlite3 is not installed here");
    return;
  }
  const gs::bench::Collection& c = gs::bench::collection(1'000'000);
  const std::string dir = gs::bench::bench_dir() + "/startup";
  fs::create_directories(dir);
  fs::remove(dir + "/CARD.DAT");
  fs::create_hard_link(gs::bench::working_copy(c, "startup"),
                       dir + "/CARD.DAT");  // a copy: the program may write to its card file
  std::vector<double> program, sqlite3, ratio;
  try {
    make_todays_backup(dir);
    // A first start of each, untimed: the files in the page cache.
    program_to_main_menu(dir);
    sqlite3_version();
    // The side that goes first takes turns from round to round.
    int round = 0;
    for (auto _ : st) {
      double p = 0, s = 0;
      if (round++ % 2 == 0) {
        p = program_to_main_menu(dir);
        s = sqlite3_version();
      } else {
        s = sqlite3_version();
        p = program_to_main_menu(dir);
      }
      program.push_back(p * 1e3);
      sqlite3.push_back(s * 1e3);
      ratio.push_back(p / s);
      st.SetIterationTime(p);
    }
  } catch (const std::exception& e) {
    st.SkipWithError(e.what());
    return;
  }
  gs::bench::put_spread(st, "program_ms", program);
  gs::bench::put_spread(st, "sqlite3_ms", sqlite3);
  gs::bench::put_spread(st, "ratio", ratio);
}

}  // namespace

BENCHMARK(BM_startup_side_by_side)
    ->Name("startup/1M/side_by_side")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
