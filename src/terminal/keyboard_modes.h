// The keyboard requests the terminal writer sends when the program starts and
// the requests that undo them when it ends (on every way out). Each one asks
// the terminal to send keys that plain terminal input cannot tell apart; the
// key decoder reads the answers whether or not the terminal honours them, so
// a terminal that ignores a request still works with the legacy forms and the
// fallbacks of key_codes.h. Constants only: writing them is the writer's job.
#pragma once

#include <string_view>

namespace gs::terminal {

// DECKPAM, application keypad: the keypad's *, + and - send SS3 j, SS3 k and
// SS3 m (keypad asterisk 260, plus 267, minus 264) instead of the characters,
// and the keypad Enter sends SS3 M, which can carry Shift.
inline constexpr std::string_view kKeypadApplication = "\x1b=";
// DECKPNM, numeric keypad: the keypad sends its characters again.
inline constexpr std::string_view kKeypadNumeric = "\x1b>";

// xterm modifyOtherKeys level 2: Ctrl, Alt and Shift with Enter, Esc, Tab,
// Backspace, Space and the character keys arrive as CSI 27 ; mod ; key ~
// (so Ctrl-Enter and Ctrl-Esc differ from Enter and Esc). tmux with
// `extended-keys on` honours it as well.
inline constexpr std::string_view kModifyOtherKeysOn = "\x1b[>4;2m";
// Resets modifyOtherKeys to the value the terminal is configured with.
inline constexpr std::string_view kModifyOtherKeysReset = "\x1b[>4m";

// kitty keyboard protocol, push the flag "disambiguate escape codes" (1) on
// the terminal's flag stack: Esc arrives as CSI 27 u, modified keys as
// CSI key ; mod u and the keypad keys with codes of their own.
inline constexpr std::string_view kKittyKeysPush = "\x1b[>1u";
// Pops that one entry, giving back whatever flags were in force before.
inline constexpr std::string_view kKittyKeysPop = "\x1b[<u";

// Everything asked at start, and its undo in the reverse order for the end.
inline constexpr std::string_view kKeyboardModesOn = "\x1b=\x1b[>4;2m\x1b[>1u";
inline constexpr std::string_view kKeyboardModesOff = "\x1b[<u\x1b[>4m\x1b>";

}  // namespace gs::terminal
