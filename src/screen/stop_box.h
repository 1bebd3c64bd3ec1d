// The stop box shows a message the user must see, with the choice of ending the
// program (Esc, Ctrl-Esc, Ctrl-Q: exit code 0) or going on (Enter,
// Ctrl-Enter: the box goes and the screen under it comes back); a click on
// the word Esc or Enter of its prompt answers as that key.
#pragma once

#include <string_view>

namespace gs::screen {

// This is the run time's version text, shown after "Program Stop".
inline constexpr std::string_view kRuntimeVersion = "1.0";

// Shows the message between single quotes, cut to 46 characters.
void show_stop_message(std::string_view message);

// Shows the box for Ctrl-Break: "Ctrl-Break" without quotes.
void ctrl_break_box();

// Reads the key of the run time's own windows (help and its messages): shows
// the display, waits for a key and returns its code; Ctrl-Break shows its
// box first (Esc there ends the program, Enter goes back to the window) and
// the read waits on.  A mouse report comes back as kKeyMouse (last_mouse()).
int read_window_key();

}  // namespace gs::screen
