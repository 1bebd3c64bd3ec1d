// Running code that may end the program (a stop box's Esc, the orderly
// stop) inside a test.
#pragma once

#include <cstdlib>

#include "base/program_end.h"

namespace gs::testing {

// Runs `body` in this process and gives the exit code of the end_program or
// orderly_stop that ended it, or -1 when it returned.  The clean-ups have run
// and no stop is left in progress afterwards.
template <typename F>
int program_end_code(F&& body) {
  return base::run_program([&] {
    body();
    return -1;
  });
}

// For death tests: runs `body` as the program runs, so that a stop ends the
// process with its exit code, and a return with 0.
template <typename F>
[[noreturn]] void exit_like_the_program(F&& body) {
  const int code = program_end_code(body);
  std::exit(code < 0 ? 0 : code);
}

}  // namespace gs::testing
