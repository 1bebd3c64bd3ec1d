// This header tells what a mouse report says, and holds the requests that ask a terminal
// for reports and stop them again.
//
// The terminal sends a report in xterm's SGR encoding (mode 1006):
// ESC [ < b ; x ; y M for a press (and for a wheel notch and a motion with a
// button held), ESC [ < b ; x ; y m for a release.  The key decoder reads it
// as one key, kKeyMouse (key_codes.h), and keeps the report beside it; the
// console hands the report out with that key (Console::last_mouse), its
// place turned from terminal cells into display cells.  Key codes stay the
// PC's 16-bit numbers: no report is ever a key a procedure compares with.
#pragma once

#include <cstdint>
#include <string_view>

namespace gs::terminal {

// MouseButton names the button a report names.  The wheel's notches are buttons of their own;
// the fourth to eleventh buttons and the sideways wheel are `other`.
enum class MouseButton : std::uint8_t { none, left, middle, right, wheel_up, wheel_down, other };

// MouseAction says what happened to it: pressed (a wheel notch is a press), released, or the
// mouse moved (with the button held, or none).
enum class MouseAction : std::uint8_t { press, release, motion };

struct MouseEvent {
  MouseButton button = MouseButton::none;
  MouseAction action = MouseAction::press;
  int row = 0;  // display row and column (1-based); 0: outside the display
  int column = 0;
  // Marks the second press of a double click: the same button pressed again on
  // the same cell soon after (the console decides, kDoubleClickWait).
  bool double_click = false;
  bool operator==(const MouseEvent&) const = default;

  // Tells whether the report is a press of the left button (the click that chooses), or a wheel notch.
  bool left_press() const { return button == MouseButton::left && action == MouseAction::press; }
  bool wheel() const {
    return action == MouseAction::press && (button == MouseButton::wheel_up || button == MouseButton::wheel_down);
  }
  // Tells whether the report is a left press that is not the second of a double click: the click that
  // picks a place (a field, an item, a word, outside a window).
  bool single_click() const { return left_press() && !double_click; }
};

// Asks for reports of presses and releases (1000), of motion while a button
// is held (1002), in the SGR encoding (1006), which has no limit on the
// column and tells which button was released.
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
// Stops them again, in the reverse order.
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// Tells whether the program asks a terminal of this TERM for mouse reports: one
// that speaks xterm's mouse protocol (xterm and the terminals that take its
// name, VTE, Konsole, kitty, rxvt, tmux, screen ...), unless `setting`
// (GRANDSTAND_MOUSE) is "0", "no" or "off".  dumb, the Linux console (its
// mouse is gpm's) and the other terminals are left alone.
bool mouse_wanted(std::string_view term, const char* setting);

}  // namespace gs::terminal
