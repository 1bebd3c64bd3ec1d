// Ending the program: the storage layer closes the card file (keeping
// everything written) and the terminal is given back, then the program exits.
#pragma once

namespace gs::app {

// Ends the program with `code` (0 for a normal end or Esc in a stop box).
[[noreturn]] void END_PROGRAM(int code);

}  // namespace gs::app
