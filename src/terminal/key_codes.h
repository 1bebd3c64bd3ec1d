// Key codes: every key the program reads becomes one 16-bit number in the
// PC keyboard numbering that the procedures compare with.
//
//   32-255      the character keys: the character's code-page-437 code
//   256-290     the named keys and their Shift/Ctrl forms (table below)
//   512 + c     Ctrl with a character key, c = the key's unshifted character,
//               capital for letters (Ctrl-A 577, Ctrl-Q 593, Ctrl-2 562)
//   1024 + c    Alt with a letter (capital) or a digit, Alt-minus, Alt-equals
//   2049-2060   F1-F12
//   2561-2570   Ctrl-F1 - Ctrl-F10
//   3073-3082   Alt-F1 - Alt-F10
//   3585-3594   Shift-F1 - Shift-F10
//
// A key that has no number here (Ctrl-Up, Alt-Enter, Shift-F11 ...) is not a
// key for this program: the decoder drops it and it never reaches a field.
//
// Fallbacks. Many terminals cannot send some of the keys the program relies
// on, so each of these has a plain control byte that every terminal (and
// every telnet or ssh client) can send:
//
//   Ctrl-Enter (280)  Ctrl-J (byte 0x0A). Several terminals send exactly this
//                     byte for Ctrl-Enter already, and in raw mode Enter
//                     arrives as 0x0D, so the two never mix.
//   Ctrl-Esc (279)    Ctrl-] (byte 0x1D). Legacy terminals send a bare Esc for
//                     Ctrl-Esc, so a fallback is needed. Ctrl-] is used by
//                     the program for nothing else, desktops and terminal
//                     emulators do not bind it, it is not a signal or
//                     flow-control key, and it can be typed on a plain
//                     terminal line. (F12 was no candidate: it has a code of
//                     its own.) The only client that takes Ctrl-] for itself is
//                     the classic telnet client, as its escape key; telnet
//                     users change that key with `telnet -e` or use Ctrl-Esc
//                     where their client can send it. Ctrl-] reaches the
//                     program as Ctrl-Esc in every keyboard protocol, so the
//                     code 512 + ']' (605) is never produced.
//   Ins (271)         Ctrl-N (byte 0x0E). Laptop and Mac keyboards have no
//                     Insert key, and Ins is the only way to add a card to a
//                     list that holds cards. Ctrl-N is used by the program for
//                     nothing else, terminals do not bind it and raw mode
//                     passes it through (it is no signal, flow-control or
//                     line-editing key); GNU screen's Ctrl-A is avoided. It
//                     reaches the program as Ins in every keyboard protocol,
//                     so the code 512 + 'N' (590) is never produced.
//   Ctrl-Break        Ctrl-C (byte 0x03). The PC numbering gives Ctrl-Break no
//                     key code (the PC handles it out of band), so it gets
//                     kKeyCtrlBreak, a number outside every range above.
//                     Ctrl-C is Ctrl-Break in every keyboard protocol, so the
//                     code 512 + 'C' (579) is never produced.
#pragma once

#include <string_view>

namespace gs::terminal {

// This code is no key: helpers return it for keys without a code.
inline constexpr int kKeyNone = 0;

inline constexpr int kKeyEsc = 256;
inline constexpr int kKeyEnter = 257;
inline constexpr int kKeyBackspace = 258;
inline constexpr int kKeyTab = 259;
inline constexpr int kKeyPadStar = 260;  // keypad asterisk
inline constexpr int kKeyHome = 261;
inline constexpr int kKeyUp = 262;
inline constexpr int kKeyPgup = 263;
inline constexpr int kKeyPadMinus = 264;  // keypad minus
inline constexpr int kKeyLeft = 265;
inline constexpr int kKeyRight = 266;
inline constexpr int kKeyPadPlus = 267;  // keypad plus
inline constexpr int kKeyEnd = 268;
inline constexpr int kKeyDown = 269;
inline constexpr int kKeyPgdn = 270;
inline constexpr int kKeyIns = 271;
inline constexpr int kKeyDel = 272;
inline constexpr int kKeyShiftEsc = 273;
inline constexpr int kKeyShiftEnter = 274;  // also Shift with the keypad Enter
inline constexpr int kKeyShiftBackspace = 275;
inline constexpr int kKeyShiftTab = 276;
inline constexpr int kKeyShiftPadMinus = 277;
inline constexpr int kKeyShiftPadPlus = 278;
inline constexpr int kKeyCtrlEsc = 279;
inline constexpr int kKeyCtrlEnter = 280;
inline constexpr int kKeyCtrlBackspace = 281;
inline constexpr int kKeyCtrlPrtsc = 282;
inline constexpr int kKeyCtrlHome = 283;
inline constexpr int kKeyCtrlPgup = 284;
inline constexpr int kKeyCtrlLeft = 285;
inline constexpr int kKeyCtrlRight = 286;
inline constexpr int kKeyCtrlEnd = 287;
inline constexpr int kKeyCtrlPgdn = 288;
inline constexpr int kKeyShiftSpace = 289;
inline constexpr int kKeyCtrlSpace = 290;

// Function keys: F1-F12 are 2048 + n.
constexpr int key_f(int n) { return 2048 + n; }
// Shift-, Ctrl- and Alt- with F1-F10 (F11 and F12 have no modified forms).
constexpr int key_shift_f(int n) { return 3584 + n; }
constexpr int key_ctrl_f(int n) { return 2560 + n; }
constexpr int key_alt_f(int n) { return 3072 + n; }

inline constexpr int kKeyF1 = key_f(1);
inline constexpr int kKeyF2 = key_f(2);
inline constexpr int kKeyF3 = key_f(3);
inline constexpr int kKeyF4 = key_f(4);
inline constexpr int kKeyF5 = key_f(5);
inline constexpr int kKeyF6 = key_f(6);
inline constexpr int kKeyF7 = key_f(7);
inline constexpr int kKeyF8 = key_f(8);
inline constexpr int kKeyF9 = key_f(9);
inline constexpr int kKeyF10 = key_f(10);
inline constexpr int kKeyF11 = key_f(11);
inline constexpr int kKeyF12 = key_f(12);
inline constexpr int kKeyShiftF1 = key_shift_f(1);
inline constexpr int kKeyShiftF10 = key_shift_f(10);
inline constexpr int kKeyCtrlF1 = key_ctrl_f(1);
inline constexpr int kKeyCtrlF10 = key_ctrl_f(10);
inline constexpr int kKeyAltF1 = key_alt_f(1);
inline constexpr int kKeyAltF10 = key_alt_f(10);

// Ctrl with a character key: 512 + the unshifted character, capital for
// letters. key_ctrl('q') == key_ctrl('Q') == 593. Ctrl-C, Ctrl-J, Ctrl-N and
// Ctrl-] never arrive as these codes (see the fallbacks above).
constexpr int key_ctrl(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return 512 + static_cast<unsigned char>(c);
}

// Alt with a letter (1024 + capital), a digit (1072 + digit, which is
// 1024 + the digit's character), minus (1069) or equals (1085); every other
// Alt combination has no code and gives kKeyNone.
constexpr int key_alt(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '=') return 1024 + c;
  return kKeyNone;
}

inline constexpr int kKeyCtrlQ = key_ctrl('Q');           // 593
inline constexpr int kKeyCtrlBackslash = key_ctrl('\\');  // 604

// Ctrl-Break: outside the PC numbering (whose highest code is 3594), still a
// positive 16-bit number.
inline constexpr int kKeyCtrlBreak = 0x7FFF;

// This code stands for a character typed that code page 437 has no glyph for (the euro sign, a
// CJK character): it cannot be shown or stored, so no field takes it; each
// beeps at it as at any key it does not use.  Outside the PC numbering,
// like kKeyCtrlBreak.
inline constexpr int kKeyNoGlyph = 0x7FFE;

// This code stands for a mouse report (mouse.h): the report itself is the console's last_mouse().
// Outside the PC numbering, so that no key the procedures compare with and
// no alert range they set is ever a mouse report.
inline constexpr int kKeyMouse = 0x7FFD;

// These are the fallback bytes and the names the help pages and the README use for them.
inline constexpr unsigned char kCtrlEnterFallbackByte = 0x0A;  // Ctrl-J
inline constexpr unsigned char kCtrlEscFallbackByte = 0x1D;    // Ctrl-]
inline constexpr unsigned char kInsFallbackByte = 0x0E;        // Ctrl-N
inline constexpr unsigned char kCtrlBreakByte = 0x03;          // Ctrl-C
inline constexpr std::string_view kCtrlEnterFallbackName = "Ctrl-J";
inline constexpr std::string_view kCtrlEscFallbackName = "Ctrl-]";
inline constexpr std::string_view kInsFallbackName = "Ctrl-N";
inline constexpr std::string_view kCtrlBreakKeyName = "Ctrl-C";

// Tells whether a key is a character key: its code is the code-page-437 character.
constexpr bool is_character_key(int code) { return code >= 32 && code <= 255; }

}  // namespace gs::terminal
