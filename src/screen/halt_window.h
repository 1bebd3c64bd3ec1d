// The "Program Halt" window of the orderly stop.
#pragma once

namespace gs::screen {

// Makes the orderly stop show its report in the "Program Halt" window,
// pausing with "Press any key to continue", before the program ends.
void install_halt_window();

}  // namespace gs::screen
