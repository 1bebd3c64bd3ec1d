// The run time speaks the terminal's words as its own: the key codes, the
// display's cells and the console a screen is shown on.  The terminal floor
// below knows nothing of screens; everything above it names these through
// gs::screen as well as through gs::terminal.
#pragma once

#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"
#include "screen/terminal_vocabulary.h"

namespace gs::screen {
using namespace gs::terminal;
}  // namespace gs::screen
