#include "base/program_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/escaped_names.h"
#include "base/file_descriptor.h"
#include "base/file_names.h"

namespace gs::base {

namespace {

HaltPresenter g_presenter = nullptr;
bool g_stopping = false;

// The path is held in a function so that a file object built during static
// initialisation can use the log before this unit's statics exist.
std::string& log_path() {
  static std::string path = "CARD.ERR";
  return path;
}

struct CleanUp {
  CleanUpFn run = nullptr;
  void* context = nullptr;
  int handle = 0;
};

// The table's size is set when the program is compiled: registering at a way
// out must not need the heap.
constexpr std::size_t kMaxCleanUps = 16;
std::array<CleanUp, kMaxCleanUps> g_clean_ups{};
std::size_t g_clean_up_count = 0;
int g_next_handle = 1;

}  // namespace

std::string fault_line(const FatalReport& report) {
  return report.code == 0 ? report.text : std::to_string(report.code) + " " + report.text;
}

void set_halt_presenter(HaltPresenter presenter) { g_presenter = presenter; }
void set_error_log_path(std::string path) { log_path() = std::move(path); }
const std::string& error_log_path() { return log_path(); }
bool stopping() { return g_stopping; }

namespace {

// Opens the error log for appending, only as a regular file (or a name not
// there yet) and without blocking, so that a FIFO or a device named CARD.ERR
// can neither hold the stop up nor take the report.  Gives nullptr, with `why`,
// otherwise.
std::FILE* open_error_log(std::string& why) {
  struct stat st {};
  if (::stat(log_path().c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = std::string(file_kind_text(st.st_mode));
    return nullptr;
  }
  FileDescriptor fd(
      ::open(log_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) {
    why = std::strerror(errno);
    return nullptr;
  }
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISREG(st.st_mode) ? std::strerror(errno) : std::string(file_kind_text(st.st_mode));
    return nullptr;
  }
  std::FILE* log = ::fdopen(fd.get(), "a");
  if (!log) {
    why = std::strerror(errno);
    return nullptr;
  }
  static_cast<void>(fd.release());  // the stream closes it
  return log;
}

}  // namespace

bool append_error_log(const FatalReport& report, std::string* why) {
  std::string reason;
  std::FILE* log = open_error_log(reason);
  if (!log) {
    if (why) *why = reason;
    return false;
  }
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A time that cannot be read or written leaves the stamp empty: strftime
  // leaves the buffer undefined when the text does not fit.
  if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) == 0)
    stamp[0] = '\0';
  std::fprintf(log, "%s %s: %s", stamp, report.words.c_str(), fault_line(report).c_str());
  if (!report.detail.empty()) std::fprintf(log, " (%s)", report.detail.c_str());
  std::fputc('\n', log);
  bool ok = std::fflush(log) == 0;
  if (!ok && why) *why = std::strerror(errno);
  ok = std::fclose(log) == 0 && ok;
  if (!ok && why && why->empty()) *why = std::strerror(errno);
  return ok;
}

int add_clean_up(CleanUpFn run, void* context) {
  if (!run || g_clean_up_count == kMaxCleanUps) return 0;
  const int handle = g_next_handle++;
  g_clean_ups[g_clean_up_count++] = {run, context, handle};
  return handle;
}

void remove_clean_up(int handle) {
  for (std::size_t i = 0; i < g_clean_up_count; ++i) {
    if (g_clean_ups[i].handle != handle) continue;
    for (std::size_t j = i + 1; j < g_clean_up_count; ++j) g_clean_ups[j - 1] = g_clean_ups[j];
    g_clean_ups[--g_clean_up_count] = {};
    return;
  }
}

void run_clean_ups() {
  // Each entry leaves the table before it runs, so that a clean-up that
  // ends in a stop of its own is not run again by that stop.  A stop raised
  // by a clean-up shows no window: the terminal may be given back already.
  const bool was_stopping = g_stopping;
  g_stopping = true;
  while (g_clean_up_count > 0) {
    const CleanUp c = g_clean_ups[--g_clean_up_count];
    g_clean_ups[g_clean_up_count] = {};
    c.run(c.context);
  }
  g_stopping = was_stopping;
}

void end_program(int code) {
  run_clean_ups();
  throw ProgramEnd{code};
}

void orderly_stop(const FatalReport& report) {
  std::string why;
  const bool logged = append_error_log(report, &why);
  // A second fatal error (the window itself, or a clean-up, failing) is only
  // logged: nothing more is shown.
  if (!g_stopping) {
    g_stopping = true;
    if (g_presenter) g_presenter(report);
  }
  run_clean_ups();
  // A report the log did not take goes to standard error as well, once the
  // terminal has been given back, so that it is not lost.
  if (!logged) {
    std::fprintf(stderr, "grandstand: %s: %s", report.words.c_str(), fault_line(report).c_str());
    if (!report.detail.empty()) std::fprintf(stderr, " (%s)", report.detail.c_str());
    std::fprintf(stderr, " [not in the error log %s: %s]\n", escaped_name(log_path()).c_str(), why.c_str());
    (void)std::fflush(stderr);  // standard error has nowhere else to tell its failure
  }
  throw ProgramEnd{kFatalExitCode};
}

void begin_run() { g_stopping = false; }

void end_run() {
  run_clean_ups();
  g_stopping = false;
}

}  // namespace gs::base
