#include "app/orderly_stop.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace gs::app {

namespace {
HaltPresenter g_presenter = nullptr;
bool g_stopping = false;

// Held in a function so that a file object built during static
// initialisation can name its log before this unit's statics exist.
std::string& log_path() {
  static std::string path = "CARD.ERR";
  return path;
}
}  // namespace

void set_halt_presenter(HaltPresenter presenter) { g_presenter = presenter; }
void set_error_log_path(std::string path) { log_path() = std::move(path); }
const std::string& error_log_path() { return log_path(); }

bool append_error_log(const FatalReport& report) {
  std::FILE* log = std::fopen(log_path().c_str(), "a");
  if (!log) return false;
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(log, "%s %s: %d %s", stamp, report.words.c_str(), report.code, report.text.c_str());
  if (!report.detail.empty()) std::fprintf(log, " (%s)", report.detail.c_str());
  std::fputc('\n', log);
  const bool ok = std::fflush(log) == 0;
  return std::fclose(log) == 0 && ok;
}

void ORDERLY_STOP(const FatalReport& report) {
  // A second fatal error while the first is being shown (the window itself
  // failing, say) must not recurse: log it and leave at once.
  if (g_stopping) {
    append_error_log(report);
    std::_Exit(255);
  }
  g_stopping = true;
  if (g_presenter) g_presenter(report);
  append_error_log(report);
  std::exit(255);
}

}  // namespace gs::app
