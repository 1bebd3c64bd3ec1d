// today gives the date from the system clock, or from the clock a test sets.
#include <ctime>

#include "screen/runtime.h"

namespace gs::screen {

Date today() {
  if (runtime().clock()) return runtime().clock()();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace gs::screen
