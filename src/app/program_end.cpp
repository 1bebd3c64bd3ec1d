#include "app/program_end.h"

#include <cstdlib>

namespace gs::app {

// std::exit runs the clean-up that was registered on the way in: the card
// file's closing (a static object) and the terminal's restoring (atexit).
void END_PROGRAM(int code) { std::exit(code); }

}  // namespace gs::app
