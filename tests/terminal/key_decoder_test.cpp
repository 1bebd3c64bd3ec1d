// The key decoder against tables of byte sequences, one table per keyboard
// protocol family. Every table is also checked split at every byte boundary
// and run back to back as one stream, and together the tables must reach
// every key code a terminal can send.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/key_codes.h"
#include "terminal/keyboard_modes.h"
#include "terminal/mouse.h"

namespace gs::terminal {
namespace {

using namespace std::string_literals;
using Keys = std::vector<int>;

// One table row: the bytes go to a new decoder and must give exactly `keys`. Rows are
// aggregate-initialised, so one that names three members leaves then_timeout false; a member added
// in the middle would shift the values in every table.
struct Case {
  // A std::string can hold a NUL byte, but a plain literal converted to one stops at the NUL. The
  // Ctrl-Space row therefore needs the s suffix on its literal.
  std::string bytes;
  // Empty when the bytes must be consumed without giving a key.
  Keys keys;
  std::string what;
  // A row that sets this must leave the decoder pending before timeout() is called. The stream
  // test leaves such rows out.
  bool then_timeout = false;  // the caller's 50 ms run out after the bytes
};

// Rows that share one set of decoder options. The name appears in failure messages and is also
// what family() looks up, so it must be unique: the first match wins.
struct Family {
  std::string name;
  KeyDecoderOptions options;
  std::vector<Case> cases;
};

// Makes bytes readable in failure messages, with a space after each one: the bytes of Up,
// "\033[A", come out as "ESC [ A ". A space byte fails the 0x21 test and is shown as <20>, so it
// can't be mistaken for a separator.
std::string shown(std::string_view bytes) {
  std::string out;
  // The bytes are read as unsigned because plain char may be signed. 0xE9 would then be -23, and
  // %02X would print it as FFFFFFE9, cut short by the small buffer, instead of E9.
  for (unsigned char b : bytes) {
    if (b == 0x1B) {
      out += "ESC";
    } else if (b >= 0x21 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      // Four characters and the terminating NUL are needed, as in <E9>, so eight bytes leave room.
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", b);
      out += hex;
    }
    out += ' ';
  }
  return out;
}

// Empties the key queue in order. The loop ends when next_key() returns no value, not on a
// particular key code, so a code of 0 would still be collected.
Keys drain(KeyDecoder& decoder) {
  Keys keys;
  while (auto key = decoder.next_key()) keys.push_back(*key);
  return keys;
}

// Decodes one input that arrives in several reads. Nothing is taken from the queue until all
// pieces are in, so the result covers both the joining of sequences across feeds and the order of
// the queue. The views must stay valid for the call; callers point them into table rows.
Keys decode_parts(const KeyDecoderOptions& options, const std::vector<std::string_view>& parts, bool then_timeout) {
  KeyDecoder decoder(options);
  for (std::string_view piece : parts) decoder.feed(piece);
  // The timeout comes after the last piece and never between pieces, so a split stands for reads
  // that follow each other before the time runs out.
  if (then_timeout) decoder.timeout();
  return drain(decoder);
}

// Joins pieces of text (instead of operator+, which GCC 12 warns about
// wrongly in optimised builds).
std::string cat(std::initializer_list<std::string_view> parts) {
  // The result owns its text. The views may point at temporaries such as num(n), which live until
  // the end of the full expression that calls this.
  std::string joined;
  for (std::string_view piece : parts) joined.append(piece);
  return joined;
}
std::string num(int n) { return std::to_string(n); }
// The parentheses matter: with braces, the initializer-list constructor would make a two-character
// string of byte 1 and c.
std::string one(char c) { return std::string(1, c); }
// Puts the CSI introducer, ESC and [, before the body: csi("15~") is the same as "\033[15~".
std::string csi(std::string_view body) { return cat({"\033[", body}); }
// The code expected for Ctrl with a lower-case letter. Three letters stand in for other keys: c
// gives Ctrl-Break, j Ctrl-Enter and n Ins. The modifyOtherKeys, kitty and control-byte tables all
// use this, so the fallbacks have to be the same however the letter arrives.
int ctrl_code(char c) {
  if (c == 'c') return kKeyCtrlBreak;
  if (c == 'j') return kKeyCtrlEnter;
  if (c == 'n') return kKeyIns;
  return key_ctrl(c);
}

// F1-F10 plain and with Shift (2), Alt (3) and Ctrl (5), as xterm, VTE and
// Konsole send them.
std::vector<Case> xterm_function_keys() {
  // F1 to F4 are told apart by a final letter, F5 to F10 by a number before the tilde. The numbers
  // have a gap: F5 is 15 and F6 is 17, so they can't be worked out from n.
  const char* tail[10] = {"P", "Q", "R", "S", "15", "17", "18", "19", "20", "21"};
  std::vector<Case> cases;
  for (int n = 1; n <= 10; ++n) {
    const std::string t = tail[n - 1];
    // F1 becomes "\033OP", an SS3 form, while F5 becomes "\033[15~", a CSI form.
    cases.push_back({n <= 4 ? cat({"\033O", t}) : csi(cat({t, "~"})), {key_f(n)}, cat({"F", num(n)})});
    // The modifier parameter is 1 plus a sum of bits, with Shift 1, Alt 2 and Ctrl 4. That gives
    // 2, 3 and 5 for the single modifiers here, and 6 for Ctrl with Shift.
    const std::pair<int, int> mods[] = {{2, key_shift_f(n)}, {3, key_alt_f(n)}, {5, key_ctrl_f(n)}};
    for (auto [m, code] : mods) {
      // With a modifier, F1 to F4 change from SS3 to CSI and need a leading 1 to put the modifier
      // second: Ctrl-F2 is "\033[1;5Q". The numbered keys simply add it: Shift-F5 is "\033[15;2~".
      const std::string bytes = n <= 4 ? csi(cat({"1;", num(m), t})) : csi(cat({t, ";", num(m), "~"}));
      cases.push_back({bytes, {code}, cat({"F", num(n), " modifier ", num(m)})});
    }
  }
  return cases;
}

// The sequences decoded with default options. Shift on a cursor or editing key is ignored and
// gives the plain key, but Ctrl or Alt on a key that has no such code must give nothing at all:
// reporting Ctrl-Up as Up would be a different key. The same key may have several spellings, such
// as the three for Home.
Family legacy_family() {
  // The modifier in these rows is 1 plus its bits: 6 is Shift and Ctrl (1+1+4), where Ctrl wins,
  // and 9 is Meta alone (1+8), for which no key is expected. In "\033[1;5:1A" the part after the
  // colon is an event type, and the result is still that of Ctrl-Up.
  Family f{"legacy xterm/VTE/Konsole",
           {},
           {
               {"\033[A", {kKeyUp}, "Up"},
               {"\033[B", {kKeyDown}, "Down"},
               {"\033[C", {kKeyRight}, "Right"},
               {"\033[D", {kKeyLeft}, "Left"},
               {"\033OA", {kKeyUp}, "Up, application cursor keys"},
               {"\033OB", {kKeyDown}, "Down, application cursor keys"},
               {"\033OC", {kKeyRight}, "Right, application cursor keys"},
               {"\033OD", {kKeyLeft}, "Left, application cursor keys"},
               {"\033[H", {kKeyHome}, "Home"},
               {"\033OH", {kKeyHome}, "Home, application cursor keys"},
               {"\033[1~", {kKeyHome}, "Home, VT220 style"},
               {"\033[F", {kKeyEnd}, "End"},
               {"\033OF", {kKeyEnd}, "End, application cursor keys"},
               {"\033[4~", {kKeyEnd}, "End, VT220 style"},
               {"\033[2~", {kKeyIns}, "Ins"},
               {"\033[3~", {kKeyDel}, "Del"},
               {"\033[5~", {kKeyPgup}, "PgUp"},
               {"\033[6~", {kKeyPgdn}, "PgDn"},
               {"\033[11~", {kKeyF1}, "F1, VT220 style"},
               {"\033[12~", {kKeyF2}, "F2, VT220 style"},
               {"\033[13~", {kKeyF3}, "F3, VT220 style"},
               {"\033[14~", {kKeyF4}, "F4, VT220 style"},
               {"\033[23~", {kKeyF11}, "F11"},
               {"\033[24~", {kKeyF12}, "F12"},
               {"\033[Z", {kKeyShiftTab}, "Shift-Tab"},
               {"\033[1;5H", {kKeyCtrlHome}, "Ctrl-Home"},
               {"\033[1;5F", {kKeyCtrlEnd}, "Ctrl-End"},
               {"\033[1;5D", {kKeyCtrlLeft}, "Ctrl-Left"},
               {"\033[1;5C", {kKeyCtrlRight}, "Ctrl-Right"},
               {"\033[5;5~", {kKeyCtrlPgup}, "Ctrl-PgUp"},
               {"\033[6;5~", {kKeyCtrlPgdn}, "Ctrl-PgDn"},
               {"\033[1;5~", {kKeyCtrlHome}, "Ctrl-Home, VT220 style"},
               {"\033[4;5~", {kKeyCtrlEnd}, "Ctrl-End, VT220 style"},
               {"\033[1;6H", {kKeyCtrlHome}, "Ctrl-Shift-Home: Ctrl decides over Shift"},
               {"\033[5D", {kKeyCtrlLeft}, "old xterm: the modifier alone"},
               {"\033O2P", {kKeyShiftF1}, "Shift-F1, Konsole's SS3 form"},
               {"\033O1;2P", {kKeyShiftF1}, "Shift-F1, older VTE's SS3 form"},
               {"\033O5Q", {key_ctrl_f(2)}, "Ctrl-F2, SS3 form"},
               {"\033[13;2~", {key_shift_f(3)}, "Shift-F3, kitty's form"},
               {"\033[1;2A", {kKeyUp}, "Shift-Up gives the plain code"},
               {"\033[3;2~", {kKeyDel}, "Shift-Del gives the plain code"},
               {"\033[1;5:1A", {}, "Ctrl-Up with an event type: still no code"},
               // Keys without codes are dropped, nothing is typed.
               {"\033[1;5A", {}, "Ctrl-Up"},
               {"\033[1;5B", {}, "Ctrl-Down"},
               {"\033[1;3A", {}, "Alt-Up"},
               {"\033[1;3H", {}, "Alt-Home"},
               {"\033[2;5~", {}, "Ctrl-Ins"},
               {"\033[3;5~", {}, "Ctrl-Del"},
               {"\033[23;2~", {}, "Shift-F11"},
               {"\033[24;5~", {}, "Ctrl-F12"},
               {"\033[1;9H", {}, "Meta-Home"},
               {"\033[E", {}, "keypad 5"},
               {"\033[1;2Z", {kKeyShiftTab}, "Shift-Tab with an explicit Shift"},
           }};
  // The range-for keeps the returned vector alive for the whole loop, so the reference into it is
  // valid. This adds 40 rows, four for each of ten keys.
  for (Case& c : xterm_function_keys()) f.cases.push_back(c);
  return f;
}

// rxvt shows modifiers in the final character: ~ is plain, ^ is Ctrl, $ is Shift and @ is both.
// Shifted arrows use lower-case letters after CSI, and Ctrl arrows the same letters after SS3. Alt
// is an extra Esc in front of the sequence.
Family rxvt_family() {
  // The flavour is needed because "\033[23~" and "\033[24~" are Shift-F1 and Shift-F2 here, but
  // F11 and F12 with default options.
  Family f{"rxvt",
           {.flavour = TerminalFlavour::rxvt},
           {
               {"\033[7~", {kKeyHome}, "Home"},
               {"\033[8~", {kKeyEnd}, "End"},
               {"\033[7^", {kKeyCtrlHome}, "Ctrl-Home"},
               {"\033[8^", {kKeyCtrlEnd}, "Ctrl-End"},
               {"\033[5^", {kKeyCtrlPgup}, "Ctrl-PgUp"},
               {"\033[6^", {kKeyCtrlPgdn}, "Ctrl-PgDn"},
               {"\033[7$", {kKeyHome}, "Shift-Home"},
               {"\033[5$", {kKeyPgup}, "Shift-PgUp"},
               {"\033[2$", {kKeyIns}, "Shift-Ins"},
               {"\033[3$", {kKeyDel}, "Shift-Del"},
               {"\033[2^", {}, "Ctrl-Ins"},
               {"\033[3^", {}, "Ctrl-Del"},
               {"\033[a", {kKeyUp}, "Shift-Up"},
               {"\033[b", {kKeyDown}, "Shift-Down"},
               {"\033[c", {kKeyRight}, "Shift-Right"},
               {"\033[d", {kKeyLeft}, "Shift-Left"},
               {"\033Oa", {}, "Ctrl-Up"},
               {"\033Ob", {}, "Ctrl-Down"},
               {"\033Oc", {kKeyCtrlRight}, "Ctrl-Right"},
               {"\033Od", {kKeyCtrlLeft}, "Ctrl-Left"},
               {"\033[Z", {kKeyShiftTab}, "Shift-Tab"},
               {"\033[23~", {kKeyShiftF1}, "Shift-F1 (numbered as F11)"},
               {"\033[24~", {key_shift_f(2)}, "Shift-F2 (numbered as F12)"},
               {"\033[11@", {kKeyCtrlF1}, "Ctrl-Shift-F1: Ctrl decides over Shift"},
               {"\033\033[11~", {kKeyAltF1}, "Alt-F1 as an Esc prefix"},
               {"\033\033[21~", {kKeyAltF10}, "Alt-F10 as an Esc prefix"},
               {"\033\033[A", {}, "Alt-Up as an Esc prefix"},
               {"\033\033[5^", {}, "Alt-Ctrl-PgUp"},
           }};
  // The plain and shifted numbers are parallel arrays indexed by n - 1. Both have gaps, so they
  // are written out: plain skips 16, and shifted skips 27 and 30. F5, for instance, is 15 plain
  // and 28 with Shift.
  const char* numbers[10] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21"};
  const char* shifted[10] = {"23", "24", "25", "26", "28", "29", "31", "32", "33", "34"};
  for (int n = 1; n <= 10; ++n) {
    const std::string_view number = numbers[n - 1];
    f.cases.push_back({csi(cat({number, "~"})), {key_f(n)}, cat({"F", num(n)})});
    // Ctrl keeps the plain number and changes just the final: F5 is "\033[15~" and Ctrl-F5 is
    // "\033[15^". Shift, in the next row, keeps the tilde and changes the number.
    f.cases.push_back({csi(cat({number, "^"})), {key_ctrl_f(n)}, cat({"Ctrl-F", num(n)})});
    f.cases.push_back({csi(cat({shifted[n - 1], "~"})), {key_shift_f(n)}, cat({"Shift-F", num(n)})});
  }
  return f;
}

// The Linux console sends F1 to F5 with a second bracket, "\033[[A" to "\033[[E", and numbers from
// F6 on. A decoder that ended the CSI sequence at the second bracket would type the letter after
// it.
Family linux_console_family() {
  // The flavour settles sequences that mean something else elsewhere. SS3 with P, Q, R and S is
  // the top row of the keypad here, not F1 to F4, and SS3 l is plus, not comma. Numbers 23 to 34
  // are the shifted function keys, starting with Shift-F1.
  return {"Linux console",
          {.flavour = TerminalFlavour::linux_console},
          {
              {"\033[[A", {kKeyF1}, "F1"},
              {"\033[[B", {kKeyF2}, "F2"},
              {"\033[[C", {kKeyF3}, "F3"},
              {"\033[[D", {kKeyF4}, "F4"},
              {"\033[[E", {kKeyF5}, "F5"},
              {"\033[17~", {kKeyF6}, "F6"},
              {"\033[21~", {kKeyF10}, "F10"},
              {"\033[23~", {kKeyShiftF1}, "Shift-F1 (F11 in the default keymap)"},
              {"\033[24~", {key_shift_f(2)}, "Shift-F2"},
              {"\033[25~", {key_shift_f(3)}, "Shift-F3"},
              {"\033[26~", {key_shift_f(4)}, "Shift-F4"},
              {"\033[28~", {key_shift_f(5)}, "Shift-F5"},
              {"\033[29~", {key_shift_f(6)}, "Shift-F6"},
              {"\033[31~", {key_shift_f(7)}, "Shift-F7"},
              {"\033[32~", {key_shift_f(8)}, "Shift-F8"},
              {"\033[33~", {key_shift_f(9)}, "Shift-F9"},
              {"\033[34~", {kKeyShiftF10}, "Shift-F10"},
              {"\033[1~", {kKeyHome}, "Home"},
              {"\033[4~", {kKeyEnd}, "End"},
              {"\033[2~", {kKeyIns}, "Ins"},
              {"\033[3~", {kKeyDel}, "Del"},
              {"\033[5~", {kKeyPgup}, "PgUp"},
              {"\033[6~", {kKeyPgdn}, "PgDn"},
              {"\033[A", {kKeyUp}, "Up"},
              {"\033[D", {kKeyLeft}, "Left"},
              {"\033[G", {}, "keypad 5"},
              {"\033[P", {}, "Pause"},
              {"\033OR", {kKeyPadStar}, "keypad asterisk, application keypad"},
              {"\033OS", {kKeyPadMinus}, "keypad minus, application keypad"},
              {"\033Ol", {kKeyPadPlus}, "keypad plus, application keypad"},
              {"\033OQ", {'/'}, "keypad slash, application keypad"},
              {"\033OP", {}, "NumLock, application keypad"},
              {"\033OM", {kKeyEnter}, "keypad Enter, application keypad"},
              {"\033Op", {'0'}, "keypad 0, application keypad"},
              {"\033Oy", {'9'}, "keypad 9, application keypad"},
              {"\033On", {'.'}, "keypad point, application keypad"},
              {"\177", {kKeyBackspace}, "Backspace"},
          }};
}

// These sequences have the form CSI 27 ; modifier ; character ~. The leading 27 marks the form and
// isn't a key, so "\033[27;5;27~" is Ctrl (5) with Esc (the last 27). Without a third number there
// is no key to report.
Family modify_other_keys_family() {
  // Ctrl decides over Shift, so modifier 6 with 65 gives the Ctrl-A code. Shift with a printable
  // character gives that character, since it already has Shift applied: 2 with 33 is '!'.
  // Combinations without a code, such as Ctrl-Tab or Alt-comma, give nothing rather than the bare
  // key.
  Family f{"xterm modifyOtherKeys",
           {},
           {
               {"\033[27;5;13~", {kKeyCtrlEnter}, "Ctrl-Enter"},
               {"\033[27;5;27~", {kKeyCtrlEsc}, "Ctrl-Esc"},
               {"\033[27;2;13~", {kKeyShiftEnter}, "Shift-Enter"},
               {"\033[27;2;27~", {kKeyShiftEsc}, "Shift-Esc"},
               {"\033[27;2;9~", {kKeyShiftTab}, "Shift-Tab"},
               {"\033[27;2;127~", {kKeyShiftBackspace}, "Shift-Backspace"},
               {"\033[27;5;127~", {kKeyCtrlBackspace}, "Ctrl-Backspace"},
               {"\033[27;5;8~", {kKeyCtrlBackspace}, "Ctrl-Backspace as BS"},
               {"\033[27;2;32~", {kKeyShiftSpace}, "Shift-Space"},
               {"\033[27;5;32~", {kKeyCtrlSpace}, "Ctrl-Space"},
               {"\033[27;6;65~", {key_ctrl('A')}, "Ctrl-Shift-A"},
               {"\033[27;5;93~", {kKeyCtrlEsc}, "Ctrl-]: the Ctrl-Esc fallback"},
               {"\033[27;5;110~", {kKeyIns}, "Ctrl-N: the Ins fallback"},
               {"\033[27;6;78~", {kKeyIns}, "Ctrl-Shift-N: the Ins fallback"},
               {"\033[27;5;92~", {kKeyCtrlBackslash}, "Ctrl-backslash"},
               {"\033[27;5;50~", {key_ctrl('2')}, "Ctrl-2"},
               {"\033[27;5;54~", {key_ctrl('6')}, "Ctrl-6"},
               {"\033[27;5;45~", {key_ctrl('-')}, "Ctrl-minus"},
               {"\033[27;5;91~", {key_ctrl('[')}, "Ctrl-["},
               {"\033[27;3;48~", {key_alt('0')}, "Alt-0"},
               {"\033[27;3;57~", {key_alt('9')}, "Alt-9"},
               {"\033[27;3;45~", {key_alt('-')}, "Alt-minus"},
               {"\033[27;3;61~", {key_alt('=')}, "Alt-equals"},
               {"\033[27;2;33~", {'!'}, "Shift-1 as its character"},
               {"\033[27;1;97~", {'a'}, "no modifier"},
               {"\033[27;5;9~", {}, "Ctrl-Tab"},
               {"\033[27;3;13~", {}, "Alt-Enter"},
               {"\033[27;3;44~", {}, "Alt-comma"},
               {"\033[27;5;233~", {}, "Ctrl-e-acute"},
               {"\033[27;5~", {}, "no key number"},
           }};
  for (char c = 'a'; c <= 'z'; ++c) {
    // The sequence carries the character's number in decimal, so 'a' is sent as the text "97".
    const std::string code = std::to_string(static_cast<int>(c));
    // For 'a' this is "\033[27;5;97~". The expected code comes from ctrl_code() because c, j and n
    // don't give their own Ctrl codes.
    f.cases.push_back({csi(cat({"27;5;", code, "~"})), {ctrl_code(c)}, cat({"Ctrl-", one(c)})});
    f.cases.push_back({csi(cat({"27;3;", code, "~"})), {key_alt(c)}, cat({"Alt-", one(c)})});
  }
  return f;
}

// A key is sent as CSI number ; modifiers u. Optional parts follow colons or a further semicolon:
// the shifted key after the number, the event type after the modifiers and the text as a third
// field. The decoder must accept them without changing the key, except that event 3, a release,
// gives nothing.
Family kitty_family() {
  // The modifier is again 1 plus its bits, and the lock keys have bits too, which must be ignored.
  // 129 is 1+128, Num Lock alone, so 'a' is still typed; 69 is 1+4+64, Ctrl with Caps Lock, so it
  // is Ctrl-A. 7 is 1+2+4, Alt and Ctrl, where Alt decides. 9 is 1+8, Super, which gives no key.
  Family f{"kitty keyboard protocol",
           {},
           {
               {"\033[27u", {kKeyEsc}, "Esc"},
               {"\033[27;2u", {kKeyShiftEsc}, "Shift-Esc"},
               {"\033[27;5u", {kKeyCtrlEsc}, "Ctrl-Esc"},
               {"\033[13u", {kKeyEnter}, "Enter"},
               {"\033[13;2u", {kKeyShiftEnter}, "Shift-Enter"},
               {"\033[13;5u", {kKeyCtrlEnter}, "Ctrl-Enter"},
               {"\033[9u", {kKeyTab}, "Tab"},
               {"\033[9;2u", {kKeyShiftTab}, "Shift-Tab"},
               {"\033[127u", {kKeyBackspace}, "Backspace"},
               {"\033[127;2u", {kKeyShiftBackspace}, "Shift-Backspace"},
               {"\033[127;5u", {kKeyCtrlBackspace}, "Ctrl-Backspace"},
               {"\033[32;2u", {kKeyShiftSpace}, "Shift-Space"},
               {"\033[32;5u", {kKeyCtrlSpace}, "Ctrl-Space"},
               {"\033[93;5u", {kKeyCtrlEsc}, "Ctrl-]: the Ctrl-Esc fallback"},
               {"\033[110;5u", {kKeyIns}, "Ctrl-N: the Ins fallback"},
               {"\033[92;5u", {kKeyCtrlBackslash}, "Ctrl-backslash"},
               {"\033[50;5u", {key_ctrl('2')}, "Ctrl-2"},
               {"\033[49;3u", {key_alt('1')}, "Alt-1"},
               {"\033[45;3u", {key_alt('-')}, "Alt-minus"},
               {"\033[61;3u", {key_alt('=')}, "Alt-equals"},
               {"\033[122;4u", {key_alt('Z')}, "Alt-Shift-Z"},
               {"\033[97;7u", {key_alt('A')}, "Ctrl-Alt-A: Alt decides"},
               {"\033[97:65;6u", {key_ctrl('A')}, "Ctrl-Shift-A with its shifted key"},
               {"\033[97;5:1u", {key_ctrl('A')}, "Ctrl-A, press event"},
               {"\033[97;5:2u", {key_ctrl('A')}, "Ctrl-A, repeat event"},
               {"\033[97;5:3u", {}, "Ctrl-A, release event"},
               {"\033[97;5;97u", {key_ctrl('A')}, "Ctrl-A with its text"},
               {"\033[97;129u", {'a'}, "a with Num Lock on"},
               {"\033[97;69u", {key_ctrl('A')}, "Ctrl-A with Caps Lock on"},
               {"\033[97;9u", {}, "Super-A"},
               {"\033[233u", {130}, "e-acute"},
               {"\033[8364u", {kKeyNoGlyph}, "euro sign: not in code page 437"},
               // Keypad keys have codes of their own.
               {"\033[57399u", {'0'}, "keypad 0"},
               {"\033[57400u", {'1'}, "keypad 1"},
               {"\033[57401u", {'2'}, "keypad 2"},
               {"\033[57402u", {'3'}, "keypad 3"},
               {"\033[57403u", {'4'}, "keypad 4"},
               {"\033[57404u", {'5'}, "keypad 5"},
               {"\033[57405u", {'6'}, "keypad 6"},
               {"\033[57406u", {'7'}, "keypad 7"},
               {"\033[57407u", {'8'}, "keypad 8"},
               {"\033[57408u", {'9'}, "keypad 9"},
               {"\033[57409u", {'.'}, "keypad point"},
               {"\033[57410u", {'/'}, "keypad slash"},
               {"\033[57411u", {kKeyPadStar}, "keypad asterisk"},
               {"\033[57412u", {kKeyPadMinus}, "keypad minus"},
               {"\033[57412;2u", {kKeyShiftPadMinus}, "Shift-keypad-minus"},
               {"\033[57413u", {kKeyPadPlus}, "keypad plus"},
               {"\033[57413;2u", {kKeyShiftPadPlus}, "Shift-keypad-plus"},
               {"\033[57414u", {kKeyEnter}, "keypad Enter"},
               {"\033[57414;2u", {kKeyShiftEnter}, "Shift-keypad-Enter"},
               {"\033[57414;5u", {kKeyCtrlEnter}, "Ctrl-keypad-Enter"},
               {"\033[57415u", {'='}, "keypad equals"},
               {"\033[57416u", {','}, "keypad separator"},
               {"\033[57417u", {kKeyLeft}, "keypad Left"},
               {"\033[57418u", {kKeyRight}, "keypad Right"},
               {"\033[57419u", {kKeyUp}, "keypad Up"},
               {"\033[57420u", {kKeyDown}, "keypad Down"},
               {"\033[57421u", {kKeyPgup}, "keypad PgUp"},
               {"\033[57422u", {kKeyPgdn}, "keypad PgDn"},
               {"\033[57423u", {kKeyHome}, "keypad Home"},
               {"\033[57424u", {kKeyEnd}, "keypad End"},
               {"\033[57425u", {kKeyIns}, "keypad Ins"},
               {"\033[57426u", {kKeyDel}, "keypad Del"},
               {"\033[57423;5u", {kKeyCtrlHome}, "Ctrl-keypad-Home"},
               {"\033[57424;5u", {kKeyCtrlEnd}, "Ctrl-keypad-End"},
               {"\033[57421;5u", {kKeyCtrlPgup}, "Ctrl-keypad-PgUp"},
               {"\033[57422;5u", {kKeyCtrlPgdn}, "Ctrl-keypad-PgDn"},
               {"\033[57417;5u", {kKeyCtrlLeft}, "Ctrl-keypad-Left"},
               {"\033[57418;5u", {kKeyCtrlRight}, "Ctrl-keypad-Right"},
               {"\033[57427u", {}, "keypad Begin"},
               {"\033[57399;5u", {}, "Ctrl-keypad-0"},
               {"\033[57361;5u", {kKeyCtrlPrtsc}, "Ctrl-PrtSc"},
               {"\033[57361u", {}, "PrtSc"},
               {"\033[57362;5u", {kKeyCtrlBreak}, "Ctrl-Pause (Break)"},
               {"\033[57358u", {}, "Caps Lock"},
               {"\033[57441;2u", {}, "left Shift"},
               {"\033[57376u", {}, "F13"},
               // Functional keys keep their legacy forms, with modifiers.
               {"\033[1;5H", {kKeyCtrlHome}, "Ctrl-Home"},
               {"\033[5;5~", {kKeyCtrlPgup}, "Ctrl-PgUp"},
               {"\033[1;2P", {kKeyShiftF1}, "Shift-F1"},
               {"\033[13~", {kKeyF3}, "F3"},
               {"\033[1;5:3H", {}, "Ctrl-Home, release event"},
           }};
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string code = std::to_string(static_cast<int>(c));
    // For 'a' the two rows are "\033[97;5u" and "\033[97;3u". As in the modifyOtherKeys table, c,
    // j and n must give their fallback codes.
    f.cases.push_back({csi(cat({code, ";5u"})), {ctrl_code(c)}, cat({"Ctrl-", one(c)})});
    f.cases.push_back({csi(cat({code, ";3u"})), {key_alt(c)}, cat({"Alt-", one(c)})});
  }
  return f;
}

// Many SS3 finals here are the key's own character plus 0x40: '*' (0x2A) becomes j (0x6A), '0'
// (0x30) becomes p (0x70), and Enter (0x0D) becomes M (0x4D). Equals, sent as X, doesn't follow
// this.
Family keypad_family() {
  // A modifier can stand between the O and the final, alone or as 1;2, and both forms must give
  // the same key. A modified key without a code, such as Shift-asterisk, gives nothing, not the
  // plain asterisk.
  return {"application keypad",
          {},
          {
              {"\033Oj", {kKeyPadStar}, "asterisk"},
              {"\033Ok", {kKeyPadPlus}, "plus"},
              {"\033Om", {kKeyPadMinus}, "minus"},
              {"\033OM", {kKeyEnter}, "Enter"},
              {"\033O2M", {kKeyShiftEnter}, "Shift-Enter"},
              {"\033O5M", {kKeyCtrlEnter}, "Ctrl-Enter"},
              {"\033O2m", {kKeyShiftPadMinus}, "Shift-minus"},
              {"\033O2k", {kKeyShiftPadPlus}, "Shift-plus"},
              {"\033O1;2k", {kKeyShiftPadPlus}, "Shift-plus, 1;mod form"},
              {"\033O2j", {}, "Shift-asterisk"},
              {"\033O5m", {}, "Ctrl-minus"},
              {"\033Oo", {'/'}, "slash"},
              {"\033On", {'.'}, "point"},
              {"\033Ol", {','}, "comma"},
              {"\033OX", {'='}, "equals"},
              {"\033OI", {kKeyTab}, "Tab"},
              {"\033OE", {}, "5 without NumLock"},
              {"\033Op", {'0'}, "0"},
              {"\033Oq", {'1'}, "1"},
              {"\033Or", {'2'}, "2"},
              {"\033Os", {'3'}, "3"},
              {"\033Ot", {'4'}, "4"},
              {"\033Ou", {'5'}, "5"},
              {"\033Ov", {'6'}, "6"},
              {"\033Ow", {'7'}, "7"},
              {"\033Ox", {'8'}, "8"},
              {"\033Oy", {'9'}, "9"},
          }};
}

// Alt held with a key arrives as Esc followed by the key's own bytes. The decoder must look past
// the second byte to tell the cases apart: two Escs before "OP" are Alt-F1, but two before a
// letter are Esc and then Alt with the letter. If Alt has no code for the key, the key itself must
// not be typed either.
Family alt_prefix_family() {
  // The numbers are written out so that the code layout is checked without relying on key_alt():
  // 1024 plus the ASCII value, so '0' (48) is 1072 and '=' (61) is 1085. An octal escape takes at
  // most three digits, so "\0330" is Esc followed by the character 0.
  Family f{"Alt as an Esc prefix",
           {},
           {
               {"\033A", {key_alt('A')}, "Alt-Shift-A"},
               {"\0330", {1072}, "Alt-0"},
               {"\0331", {1073}, "Alt-1"},
               {"\0339", {1081}, "Alt-9"},
               {"\033-", {1069}, "Alt-minus"},
               {"\033=", {1085}, "Alt-equals"},
               {"\033\001", {key_alt('A')}, "Ctrl-Alt-A: Alt decides"},
               {"\033,", {}, "Alt-comma"},
               {"\033 ", {}, "Alt-Space"},
               {"\033\r", {}, "Alt-Enter"},
               {"\033\t", {}, "Alt-Tab"},
               {"\033\177", {}, "Alt-Backspace"},
               {"\033\303\251", {}, "Alt-e-acute"},
               {"\033\033OP", {kKeyAltF1}, "Alt-F1 as Esc + SS3"},
               {"\033\033a", {kKeyEsc, key_alt('A')}, "Esc, then Alt-A"},
               {"\033\033\033[11~", {kKeyEsc, kKeyAltF1}, "Esc, then Alt-F1"},
           }};
  for (char c = 'a'; c <= 'z'; ++c) {
    // Letters use their upper-case value: 'a' gives 1024 + 65 = 1089 and 'z' gives 1024 + 90 =
    // 1114.
    f.cases.push_back({cat({"\033", one(c)}), {1024 + c - 'a' + 'A'}, cat({"Alt-", one(c)})});
  }
  for (char c = '0'; c <= '9'; ++c) {
    // '7' gives 1072 + 7 = 1079.
    f.cases.push_back({cat({"\033", one(c)}), {1072 + c - '0'}, cat({"Alt-", one(c)})});
  }
  return f;
}

// Some single bytes stand for two keys at once, and the rows fix which one is reported: 0x0D is
// Enter rather than Ctrl-M, 0x09 is Tab rather than Ctrl-I, and 0x08 is Ctrl-Backspace rather than
// Ctrl-H.
Family control_family() {
  // With an Esc in front, Alt decides and the fallback doesn't apply: byte 0x0E is Ins alone but
  // Alt-N after Esc.
  Family f{"control bytes and fallbacks",
           {},
           {
               {"\r", {kKeyEnter}, "Enter"},
               {"\t", {kKeyTab}, "Tab"},
               {"\177", {kKeyBackspace}, "Backspace"},
               {"\010", {kKeyCtrlBackspace}, "Ctrl-Backspace"},
               {"\n", {kKeyCtrlEnter}, "Ctrl-J: the Ctrl-Enter fallback"},
               {"\035", {kKeyCtrlEsc}, "Ctrl-]: the Ctrl-Esc fallback"},
               {"\016", {kKeyIns}, "Ctrl-N: the Ins fallback"},
               {"\033\016", {key_alt('N')}, "Ctrl-Alt-N: Alt decides, as for every letter"},
               {"\003", {kKeyCtrlBreak}, "Ctrl-C: Ctrl-Break"},
               {"\000"s, {kKeyCtrlSpace}, "Ctrl-Space"},
               {"\034", {kKeyCtrlBackslash}, "Ctrl-backslash"},
               {"\036", {key_ctrl('6')}, "Ctrl-6"},
               {"\037", {key_ctrl('-')}, "Ctrl-minus"},
               {"hello", {'h', 'e', 'l', 'l', 'o'}, "plain text"},
           }};
  for (char c = 'a'; c <= 'z'; ++c) {
    // These five have rows of their own above. For h, i and m, ctrl_code() would give the wrong
    // expectation, as their bytes count as Ctrl-Backspace, Tab and Enter. n isn't skipped because
    // ctrl_code() gives its fallback.
    if (c == 'c' || c == 'h' || c == 'i' || c == 'j' || c == 'm') continue;
    // The byte is the letter's place in the alphabet: Ctrl-A is 1 and Ctrl-Z is 26.
    f.cases.push_back({one(static_cast<char>(c - 'a' + 1)), {ctrl_code(c)}, cat({"Ctrl-", one(c)})});
  }
  // Stops at 126 because 127 is the Backspace byte in this table.
  for (int b = 32; b <= 126; ++b) {
    f.cases.push_back({one(static_cast<char>(b)), {b}, cat({"printable ", num(b)})});
  }
  return f;
}

// A well-formed character gives its code-page-437 number, or kKeyNoGlyph if the code page lacks
// it, so the caller still learns that a key was pressed. Ill-formed input loses nothing: each byte
// gives its own value, as the overlong "\xc0\x80" gives 192 and 128. Two characters may share a
// code, as beta and sharp s do.
Family utf8_family() {
  // Hex escapes in a literal take as many hex digits as follow, so "\xe9" and "A" must be separate
  // literals; joined, the A would be read as part of the escape.
  Family f{"UTF-8 and code page 437",
           {},
           {
               {"\xc3\xa9", {130}, "e-acute"},
               {"\xc3\xb1", {164}, "n-tilde"},
               {"\xc3\x87", {128}, "C-cedilla"},
               {"\xc3\xbc", {129}, "u-umlaut"},
               {"\xc3\xbf", {152}, "y-umlaut"},
               {"\xc2\xa3", {156}, "pound sign"},
               {"\xc2\xa5", {157}, "yen sign"},
               {"\xc2\xbd", {171}, "one half"},
               {"\xc2\xb0", {248}, "degree sign"},
               {"\xc3\x9f", {225}, "sharp s"},
               {"\xce\xb2", {225}, "Greek beta, same glyph as sharp s"},
               {"\xc2\xa0", {255}, "no-break space"},
               {"\xce\xb1", {224}, "alpha"},
               {"\xce\xa9", {234}, "Omega"},
               {"\xe2\x96\x91", {176}, "light shade"},
               {"\xe2\x94\x82", {179}, "box vertical"},
               {"\xe2\x96\x88", {219}, "full block"},
               {"\xe2\x96\xa0", {254}, "black square"},
               {"\xe2\x8c\x82", {127}, "house"},
               {"\xe2\x82\xac", {kKeyNoGlyph}, "euro sign: not in code page 437"},
               {"\033\xe2\x82\xac", {}, "Alt with the euro sign: no code"},
               {"\xe6\x97\xa5", {kKeyNoGlyph}, "CJK character"},
               {"\xf0\x9f\x98\x80", {kKeyNoGlyph}, "emoji"},
               {"\xc2\x85", {}, "C1 control"},
               {"caf\xc3\xa9!", {'c', 'a', 'f', 130, '!'}, "word with an accent"},
               // Bytes that are not UTF-8 are taken as code-page-437 bytes.
               {"\xe9"
                "A",
                {233, 'A'},
                "lone lead byte"},
               {"\xc0\x80", {192, 128}, "overlong NUL"},
               {"\xed\xa0\x80", {237, 160, 128}, "surrogate"},
               {"\xf0\x9f"
                "x",
                {240, 159, 'x'},
                "cut-off four-byte form"},
               {"\xc3\033[A", {195, kKeyUp}, "lead byte, then a sequence"},
               {"\xe9", {233}, "lead byte, then silence", true},
           }};
  // A lead byte on its own would be held until more input came. The carriage return can't continue
  // a character, so it settles the byte at once: 0xE9 gives 233 and then Enter. These rows also
  // give the coverage test the codes 128 to 255.
  for (int b = 0x80; b <= 0xFF; ++b) {
    f.cases.push_back({cat({one(static_cast<char>(b)), "\r"}), {b, kKeyEnter}, cat({"stray byte ", num(b)})});
  }
  return f;
}

// Here a stray byte is taken as Latin-1 and then mapped to code page 437, so 0xE9 gives 130 and
// not 233. Bytes that form valid UTF-8 are still one character: 0xC3 0xA9 is a single 130, not two
// keys.
Family latin1_family() {
  return {"stray bytes as Latin-1",
          {.stray_bytes = StrayByte::latin1},
          {
              {"\xe9"
               "A",
               {130, 'A'},
               "e-acute"},
              {"\xa3", {156}, "pound sign"},
              {"\xf1\r", {164, kKeyEnter}, "n-tilde"},
              {"\x80", {}, "C1 control"},
              {"\xc3\xa9", {130}, "UTF-8 still comes first"},
          }};
}

// The option swaps the meaning of bytes 0x08 and 0x7F compared with the control-byte table. It
// must not touch the kitty form, where 127 names the key and the modifier is sent separately.
Family backspace_option_family() {
  return {"Backspace sending BS",
          {.backspace_byte = 0x08},
          {
              {"\010", {kKeyBackspace}, "Backspace"},
              {"\177", {kKeyCtrlBackspace}, "Ctrl-Backspace"},
              {"\033[127;5u", {kKeyCtrlBackspace}, "Ctrl-Backspace, kitty"},
          }};
}

// Both formats are in one table with default options, so the stream test also checks that one
// decoder takes them mixed, without being told which is in use.
Family tmux_family() {
  // tmux with `extended-keys on` sends modifyOtherKeys forms, or CSI u forms
  // with `extended-keys-format csi-u`.
  return {"tmux extended keys",
          {},
          {
              {"\033[27;5;13~", {kKeyCtrlEnter}, "Ctrl-Enter, xterm format"},
              {"\033[27;5;27~", {kKeyCtrlEsc}, "Ctrl-Esc, xterm format"},
              {"\033[13;5u", {kKeyCtrlEnter}, "Ctrl-Enter, csi-u format"},
              {"\033[27;5u", {kKeyCtrlEsc}, "Ctrl-Esc, csi-u format"},
              {"\033[27;5;113~", {kKeyCtrlQ}, "Ctrl-Q"},
          }};
}

// Nothing from a sequence the decoder doesn't know may end up as typed text. The text between
// bracketed paste markers is ordinary input and is kept. A control byte or a new Esc inside a
// sequence drops what came before and then counts itself, so "\033[12\033[A" is just Up.
Family unknown_family() {
  // The edge numbers are 1114112 (0x110000), one past the last Unicode code point, and 55296
  // (0xD800), the first surrogate. The two long rows check that an overlong sequence is dropped up
  // to its final byte, or up to the control byte that cuts it short, and that normal decoding goes
  // on directly after it.
  return {"unknown and malformed sequences",
          {},
          {
              {"\033[200~hello\033[201~", {'h', 'e', 'l', 'l', 'o'}, "bracketed paste markers"},
              {"\033[?1;2c", {}, "device attributes reply"},
              {"\033[>0;136;0c", {}, "secondary device attributes reply"},
              {"\033[?1u", {}, "kitty flags reply"},
              {"\033[4;2$y", {}, "mode report"},
              {"\033[<0;10M", {}, "SGR mouse report without its row"},
              {"\033[<0;10;5;1M", {}, "SGR mouse report with a fourth number"},
              {"\033[<0;10;5X", {}, "SGR mouse report with an unknown final"},
              {"\033[<0;10;5 M", {}, "SGR mouse report with an intermediate byte"},
              {"\033[99~", {}, "unknown number"},
              {"\033[1;5X", {}, "unknown final"},
              {"\033O~", {}, "unknown SS3 final"},
              {"\033[[Z", {}, "unknown Linux console key"},
              {"\033[12;40R", {}, "cursor report with no key"},
              {"\033[0u", {}, "key number 0"},
              {"\033[1114112u", {}, "beyond Unicode"},
              {"\033[55296u", {}, "surrogate"},
              {"\033[57500u", {}, "private-use code kitty does not assign to keys"},
              {"\033[99999999999A", {}, "number too large"},
              {"\033[1;5\r", {kKeyEnter}, "cut short by a control byte"},
              {"\033[12\033[A", {kKeyUp}, "cut short by a new sequence"},
              {"\033O1;\tx", {kKeyTab, 'x'}, "SS3 cut short"},
              {"\033[\r", {kKeyEnter}, "CSI introducer alone: Alt-[ has no code"},
              {"\033O\r", {key_alt('O'), kKeyEnter}, "SS3 introducer alone is Alt-O"},
              {cat({"\033[", std::string(1000, '1'), "Ax"}), {'x'}, "overlong sequence"},
              {cat({"\033[", std::string(5000, ';'), "\r"}), {kKeyEnter}, "overlong sequence cut short"},
          }};
}

// SGR mouse reports (CSI < b ; x ; y M / m): each is one kKeyMouse, whose
// report next_key() makes the decoder's last_mouse().
struct MouseCase {
  std::string bytes;
  // Ordinary keys are listed too, so this can be longer than `reports`: the press, key, release
  // row has three keys and two reports.
  Keys keys;
  std::vector<MouseEvent> reports;  // one for each kKeyMouse in `keys`, in order
  std::string what;
};

// Takes the position in the order the bytes carry it, column and then row, but MouseEvent is
// filled with the row first. "\033[<0;10;5M" is thus report(..., 10, 5), which stores row 5 and
// column 10. Swapping either order alone would turn the expected positions round.
MouseEvent report(MouseButton button, MouseAction action, int column, int row) {
  return {button, action, row, column, false};
}

// Built on the first call and kept for the life of the program, so callers can hold views into the
// rows' bytes.
const std::vector<MouseCase>& mouse_cases() {
  using B = MouseButton;
  using A = MouseAction;
  // The first number is a sum: the low bits are the button, with 3 for none, 4, 8 and 16 are
  // Shift, Meta and Ctrl, 32 is motion and 64 the wheel. So 35 is 32+3, motion with no button, and
  // 12 is 4+8, a left press with modifiers that are ignored. A final M is a press or motion, and m
  // a release. Positions count from 1 and aren't clipped.
  static const std::vector<MouseCase> cases = {
      {"\033[<0;10;5M", {kKeyMouse}, {report(B::left, A::press, 10, 5)}, "left press"},
      {"\033[<0;10;5m", {kKeyMouse}, {report(B::left, A::release, 10, 5)}, "left release"},
      {"\033[<1;80;25M", {kKeyMouse}, {report(B::middle, A::press, 80, 25)}, "middle press"},
      {"\033[<2;1;1M", {kKeyMouse}, {report(B::right, A::press, 1, 1)}, "right press"},
      {"\033[<64;3;4M", {kKeyMouse}, {report(B::wheel_up, A::press, 3, 4)}, "wheel up"},
      {"\033[<65;3;4M", {kKeyMouse}, {report(B::wheel_down, A::press, 3, 4)}, "wheel down"},
      {"\033[<32;11;5M", {kKeyMouse}, {report(B::left, A::motion, 11, 5)}, "motion with the left button held"},
      {"\033[<35;12;6M", {kKeyMouse}, {report(B::none, A::motion, 12, 6)}, "motion with no button"},
      {"\033[<16;10;5M", {kKeyMouse}, {report(B::left, A::press, 10, 5)}, "Ctrl with a left press"},
      {"\033[<12;10;5M", {kKeyMouse}, {report(B::left, A::press, 10, 5)}, "Shift and Meta with a left press"},
      {"\033[<66;1;1M", {kKeyMouse}, {report(B::other, A::press, 1, 1)}, "the wheel sideways"},
      {"\033[<128;1;1M", {kKeyMouse}, {report(B::other, A::press, 1, 1)}, "an eighth button"},
      {"\033[<0;300;99M", {kKeyMouse}, {report(B::left, A::press, 300, 99)}, "beyond the display"},
      {"\033[<0;7;8Mx\033[<0;7;8m",
       {kKeyMouse, 'x', kKeyMouse},
       {report(B::left, A::press, 7, 8), report(B::left, A::release, 7, 8)},
       "a press, a key, a release"},
  };
  return cases;
}

// Turns the mouse rows into ordinary cases, so the tests over all families check their keys as
// well. The report contents are dropped here and checked through decode_mouse().
Family mouse_family() {
  Family f{"SGR mouse reports", {}, {}};
  for (const MouseCase& c : mouse_cases()) f.cases.push_back({c.bytes, c.keys, c.what});
  return f;
}

// The keys and, after each kKeyMouse taken, the decoder's last report.
std::pair<Keys, std::vector<MouseEvent>> decode_mouse(const std::vector<std::string_view>& parts) {
  // All input is fed before a key is taken, so with several reports in one row the decoder has to
  // keep each one with its own kKeyMouse and not just remember the newest.
  KeyDecoder decoder;
  for (std::string_view piece : parts) decoder.feed(piece);
  std::pair<Keys, std::vector<MouseEvent>> out;
  while (auto key = decoder.next_key()) {
    out.first.push_back(*key);
    // The report must be read before the next next_key() call, since taking a later mouse key
    // replaces it.
    if (*key == kKeyMouse) out.second.push_back(decoder.last_mouse());
  }
  return out;
}

// Each row ends in the middle of something, and the timeout has to decide what it was. A lone Esc
// is the Esc key and Esc O is Alt-O, but Esc [ is dropped because Alt-[ has no code, and so are
// sequences that had already gone further. Keys decoded before the held bytes stay in front.
Family timeout_family() {
  return {"what a timeout settles",
          {},
          {
              {"\033", {kKeyEsc}, "lone Esc", true},
              {"\033\033", {kKeyEsc, kKeyEsc}, "two Escs", true},
              {"\033O", {key_alt('O')}, "Alt-O", true},
              {"\033\033O", {kKeyEsc, key_alt('O')}, "Esc, Alt-O", true},
              {"\033[", {}, "Alt-[: no code", true},
              {"\033[[", {}, "unfinished Linux console key", true},
              {"\033[1;", {}, "unfinished CSI", true},
              {"\033O2", {}, "unfinished SS3", true},
              {"\033\303", {}, "Alt with an unfinished character", true},
              {cat({"\033[", std::string(200, '1')}), {}, "unfinished overlong sequence", true},
              {"x\033", {'x', kKeyEsc}, "a key, then a lone Esc", true},
          }};
}

// The split, stream and coverage tests walk this list, so a new family must be added here to be
// covered by them. The list is built once and never changes, which keeps the references returned
// by family() valid.
const std::vector<Family>& all_families() {
  static const std::vector<Family> families = {
      legacy_family(),
      rxvt_family(),
      linux_console_family(),
      modify_other_keys_family(),
      kitty_family(),
      keypad_family(),
      alt_prefix_family(),
      control_family(),
      utf8_family(),
      latin1_family(),
      backspace_option_family(),
      tmux_family(),
      unknown_family(),
      timeout_family(),
      mouse_family(),
  };
  return families;
}

const Family& family(std::string_view name) {
  for (const Family& f : all_families())
    if (f.name == name) return f;
  // A name that doesn't match fails the test, but a reference still has to be returned; the first
  // family serves, and the test runs on with it.
  ADD_FAILURE() << "no family " << name;
  return all_families().front();
}

// Checks the rows with each one's bytes in a single feed. A new decoder for every row keeps bytes
// left over from one from changing the next.
void expect_family(const Family& f) {
  // An empty table would pass without checking anything, as the loop would never run. ASSERT
  // returns from the function at once, which is why this one returns void.
  ASSERT_FALSE(f.cases.empty());
  for (const Case& c : f.cases) {
    KeyDecoder decoder(f.options);
    decoder.feed(c.bytes);
    if (c.then_timeout) {
      // Without this check, a row whose bytes were already settled would pass without the timeout
      // doing anything.
      EXPECT_TRUE(decoder.pending()) << f.name << ": " << c.what;
      decoder.timeout();
    }
    // For a row that expects no keys, an empty queue isn't enough: the bytes could still be held
    // and spoil the next input. Not pending means that the sequence was really finished.
    EXPECT_FALSE(decoder.pending()) << f.name << ": " << c.what << " [" << shown(c.bytes) << "]";
    EXPECT_EQ(drain(decoder), c.keys) << f.name << ": " << c.what << " [" << shown(c.bytes) << "]";
  }
}

// The string must match the name in the family function exactly, as family() compares the whole
// text.
TEST(KeyDecoderTables, LegacyXtermVteKonsole) { expect_family(family("legacy xterm/VTE/Konsole")); }
TEST(KeyDecoderTables, Rxvt) { expect_family(family("rxvt")); }
TEST(KeyDecoderTables, LinuxConsole) { expect_family(family("Linux console")); }
TEST(KeyDecoderTables, ModifyOtherKeys) { expect_family(family("xterm modifyOtherKeys")); }
TEST(KeyDecoderTables, Kitty) { expect_family(family("kitty keyboard protocol")); }
TEST(KeyDecoderTables, ApplicationKeypad) { expect_family(family("application keypad")); }
TEST(KeyDecoderTables, AltPrefix) { expect_family(family("Alt as an Esc prefix")); }
TEST(KeyDecoderTables, ControlBytesAndFallbacks) { expect_family(family("control bytes and fallbacks")); }
TEST(KeyDecoderTables, Utf8AndCp437) { expect_family(family("UTF-8 and code page 437")); }
TEST(KeyDecoderTables, StrayBytesAsLatin1) { expect_family(family("stray bytes as Latin-1")); }
TEST(KeyDecoderTables, BackspaceSendingBs) { expect_family(family("Backspace sending BS")); }
TEST(KeyDecoderTables, TmuxDeliversCtrlEnterAndCtrlEsc) { expect_family(family("tmux extended keys")); }
TEST(KeyDecoderTables, UnknownSequencesAreSwallowed) { expect_family(family("unknown and malformed sequences")); }
TEST(KeyDecoderTables, Timeout) { expect_family(family("what a timeout settles")); }
TEST(KeyDecoderTables, SgrMouseReports) { expect_family(family("SGR mouse reports")); }

// Each report is the same whole, split after any byte, and one byte at a time.
TEST(KeyDecoderSplit, EveryMouseReportIsTheSameSplitAnywhere) {
  for (const MouseCase& c : mouse_cases()) {
    const std::string_view bytes = c.bytes;
    // The undivided result is checked against the table first and then serves as the reference.
    // Comparing the pairs below covers both the keys and the reports, while the general split
    // tests compare keys alone.
    const auto whole = decode_mouse({bytes});
    EXPECT_EQ(whole.first, c.keys) << c.what;
    EXPECT_EQ(whole.second, c.reports) << c.what;
    // Both pieces are always non-empty. A report of ten bytes, such as "\033[<0;10;5M", is split
    // in nine places.
    for (std::size_t at = 1; at < bytes.size(); ++at)
      EXPECT_EQ(decode_mouse({bytes.substr(0, at), bytes.substr(at)}), whole) << c.what << " split after " << at;
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < bytes.size(); ++i) parts.push_back(bytes.substr(i, 1));
    EXPECT_EQ(decode_mouse(parts), whole) << c.what << " one byte at a time";
  }
}

// reset() forgets the reports of the keys it forgets.
TEST(KeyDecoderMouse, ResetForgetsTheReportsNotTaken) {
  KeyDecoder decoder;
  decoder.feed("\033[<0;1;2M");
  // If reset() dropped the key but kept its report, the old left press at 1, 2 would be matched
  // with the next mouse key instead of the wheel report fed below.
  decoder.reset();
  decoder.feed("\033[<65;3;4M");
  // An ASSERT, because last_mouse() says nothing useful here unless a mouse key has just been
  // taken.
  ASSERT_EQ(decoder.next_key(), kKeyMouse);
  EXPECT_EQ(decoder.last_mouse(), report(MouseButton::wheel_down, MouseAction::press, 3, 4));
}

// The terminal name decides first, and the setting can turn the mouse off for a name that would
// have it: "0", "off" and "no" do. An unset or empty setting, or "1", leaves it on.
TEST(MouseWanted, XtermLikeTerminalsUnlessTheSettingSaysNo) {
  struct Want {
    const char* term;
    // Null means that the setting is absent, which the failure message shows as (unset).
    const char* setting;
    bool wanted;
  };
  const Want wants[] = {
      {"xterm-256color", nullptr, true},
      {"xterm", "", true},
      {"screen-256color", nullptr, true},
      {"tmux-256color", "1", true},
      {"rxvt-unicode", nullptr, true},
      {"xterm-kitty", nullptr, true},
      {"xterm-256color", "0", false},
      {"xterm", "off", false},
      {"xterm", "no", false},
      {"dumb", nullptr, false},
      {"linux", nullptr, false},
      {"vt100", nullptr, false},
      {"", nullptr, false},
  };
  for (const Want& w : wants)
    EXPECT_EQ(mouse_wanted(w.term, w.setting), w.wanted) << w.term << " / " << (w.setting ? w.setting : "(unset)");
}

TEST(KeyDecoderSplit, EveryCaseDecodesTheSameSplitAcrossTwoFeeds) {
  for (const Family& f : all_families()) {
    for (const Case& c : f.cases) {
      const std::string_view bytes = c.bytes;
      // Starts at 1 and stops before the end so that neither piece is empty; a one-byte row has
      // nothing to split and is skipped.
      for (std::size_t at = 1; at < bytes.size(); ++at) {
        EXPECT_EQ(decode_parts(f.options, {bytes.substr(0, at), bytes.substr(at)}, c.then_timeout), c.keys)
            << f.name << ": " << c.what << " split after byte " << at;
      }
    }
  }
}

TEST(KeyDecoderSplit, EveryCaseDecodesTheSameOneByteAtATime) {
  for (const Family& f : all_families()) {
    for (const Case& c : f.cases) {
      std::vector<std::string_view> parts;
      // The string is turned into a view before substr(). std::string::substr() returns a
      // temporary string, and a view of that would dangle as soon as the statement ended.
      for (std::size_t i = 0; i < c.bytes.size(); ++i) parts.push_back(std::string_view(c.bytes).substr(i, 1));
      EXPECT_EQ(decode_parts(f.options, parts, c.then_timeout), c.keys) << f.name << ": " << c.what;
    }
  }
}

// Checks that a finished row leaves nothing behind that changes the following one, for example a
// final byte counted twice or an option of the last sequence still in force.
TEST(KeyDecoderStream, EachTableDecodesBackToBackAsOneStream) {
  for (const Family& f : all_families()) {
    std::string stream;
    Keys expected;
    for (const Case& c : f.cases) {
      // A row that needs a timeout ends with held bytes, and in a stream these would join the
      // start of the next row: a lone Esc before "a" would become Alt-A.
      if (c.then_timeout) continue;
      stream += c.bytes;
      expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    // The timeout family consists entirely of such rows, so no stream is left for it.
    if (stream.empty()) continue;
    KeyDecoder decoder(f.options);
    decoder.feed(stream);
    EXPECT_FALSE(decoder.pending()) << f.name;
    EXPECT_EQ(drain(decoder), expected) << f.name;
  }
}

// The codes of the key table that a terminal can send; the tables above must
// produce each of them somewhere.
TEST(KeyDecoderCoverage, TablesReachEveryCodeATerminalCanSend) {
  // Collects the expected keys from the tables, not the decoder's output. That the decoder really
  // gives them is shown by the table tests, so the two together prove that the codes can be
  // reached.
  std::set<int> produced;
  for (const Family& f : all_families())
    for (const Case& c : f.cases) produced.insert(c.keys.begin(), c.keys.end());

  std::vector<int> wanted;
  // Codes 32 to 126 come from the printable loop and 128 to 255 from the stray-byte loop. 127 is
  // the house character in the UTF-8 table, since byte 127 itself is Backspace.
  for (int code = 32; code <= 255; ++code) wanted.push_back(code);
  // Every number between the two ends is wanted, so a code added inside this range fails the test
  // until a table row produces it.
  for (int code = kKeyEsc; code <= kKeyCtrlSpace; ++code) wanted.push_back(code);
  // F11 and F12 are wanted in their plain form only; the legacy table expects no key for Shift-F11
  // and Ctrl-F12.
  for (int n = 1; n <= 12; ++n) wanted.push_back(key_f(n));
  for (int n = 1; n <= 10; ++n) {
    wanted.push_back(key_shift_f(n));
    wanted.push_back(key_ctrl_f(n));
    wanted.push_back(key_alt_f(n));
  }
  for (char c = 'A'; c <= 'Z'; ++c) {
    wanted.push_back(key_alt(c));
    if (c != 'C' && c != 'J' && c != 'N') wanted.push_back(key_ctrl(c));  // those three are fallbacks
  }
  for (char c = '0'; c <= '9'; ++c) wanted.push_back(key_alt(c));
  for (char c : {'-', '='}) wanted.push_back(key_alt(c));
  // Apart from the letters, these are the characters for which a Ctrl code is expected.
  for (char c : {'2', '6', '-', '\\', '['}) wanted.push_back(key_ctrl(c));
  wanted.push_back(kKeyCtrlBreak);

  // EXPECT rather than ASSERT, so one run lists all the codes that no table reaches.
  for (int code : wanted) EXPECT_TRUE(produced.count(code)) << "no table produces code " << code;
}

TEST(KeyDecoderFlavour, ChangesOnlyTheCollidingSequences) {
  // The same bytes with the result expected under each flavour. An empty list means that this
  // flavour gives no key for them.
  struct Row {
    std::string_view bytes;
    Keys standard, rxvt, linux_console;
  };
  // The first eight rows differ between flavours. The last three must not: "\033[[A", "\033[25~"
  // and "\033[1;5P" have one meaning everywhere, so the flavour must not affect them.
  const Row rows[] = {
      {"\033[23~", {kKeyF11}, {kKeyShiftF1}, {kKeyShiftF1}},
      {"\033[24~", {kKeyF12}, {key_shift_f(2)}, {key_shift_f(2)}},
      {"\033OP", {kKeyF1}, {kKeyF1}, {}},
      {"\033OQ", {kKeyF2}, {kKeyF2}, {'/'}},
      {"\033OR", {kKeyF3}, {kKeyF3}, {kKeyPadStar}},
      {"\033OS", {kKeyF4}, {kKeyF4}, {kKeyPadMinus}},
      {"\033Ol", {','}, {','}, {kKeyPadPlus}},
      {"\033[P", {kKeyF1}, {kKeyF1}, {}},
      {"\033[[A", {kKeyF1}, {kKeyF1}, {kKeyF1}},
      {"\033[25~", {key_shift_f(3)}, {key_shift_f(3)}, {key_shift_f(3)}},
      {"\033[1;5P", {kKeyCtrlF1}, {kKeyCtrlF1}, {kKeyCtrlF1}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decode_parts({}, {row.bytes}, false), row.standard) << shown(row.bytes);
    EXPECT_EQ(decode_parts({.flavour = TerminalFlavour::rxvt}, {row.bytes}, false), row.rxvt) << shown(row.bytes);
    EXPECT_EQ(decode_parts({.flavour = TerminalFlavour::linux_console}, {row.bytes}, false), row.linux_console)
        << shown(row.bytes);
  }
}

// A suffix such as -256color or -16color doesn't change the flavour. A name that is neither rxvt
// nor the Linux console, and also an empty one, gives the standard flavour.
TEST(KeyDecoderFlavour, FollowsTerm) {
  EXPECT_EQ(flavour_for_term("rxvt-unicode-256color"), TerminalFlavour::rxvt);
  EXPECT_EQ(flavour_for_term("urxvt"), TerminalFlavour::rxvt);
  EXPECT_EQ(flavour_for_term("linux"), TerminalFlavour::linux_console);
  EXPECT_EQ(flavour_for_term("linux-16color"), TerminalFlavour::linux_console);
  EXPECT_EQ(flavour_for_term("xterm-256color"), TerminalFlavour::standard);
  EXPECT_EQ(flavour_for_term("tmux-256color"), TerminalFlavour::standard);
  EXPECT_EQ(flavour_for_term(""), TerminalFlavour::standard);
}

// ---------------------------------------------------------------------------
// Esc and the timeout
// ---------------------------------------------------------------------------

TEST(KeyDecoderEsc, LoneEscCountsOnlyAfterTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("\033");
  // The decoder can't know yet whether Esc is a key or the start of a sequence, so there is no key
  // but pending() is true. That tells the caller to wait and then call timeout().
  EXPECT_FALSE(decoder.has_key());
  EXPECT_TRUE(decoder.pending());
  decoder.timeout();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(drain(decoder), Keys{kKeyEsc});
}

// The Esc from the first feed is held and joined with the second, giving "\033[5;5~". A read that
// ends right after Esc therefore doesn't turn a key into Esc and stray text.
TEST(KeyDecoderEsc, EscFollowedByASequenceBeforeTheTimeoutIsThatSequence) {
  KeyDecoder decoder;
  decoder.feed("\033");
  decoder.feed("[5;5~");
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(drain(decoder), Keys{kKeyCtrlPgup});
}

TEST(KeyDecoderEsc, EscThenASequenceAfterTheTimeoutAreTwoKeys) {
  KeyDecoder decoder;
  decoder.feed("\033");
  // Settles the first Esc before the second arrives. Without this the input would run together as
  // two Escs and "[A", the Esc-prefix form of Alt-Up, for which the rxvt table expects no key.
  decoder.timeout();
  decoder.feed("\033[A");
  EXPECT_EQ(drain(decoder), (Keys{kKeyEsc, kKeyUp}));
}

// A caller may report a timeout when nothing is held. Keys already in the queue must stay, and
// later input must follow them in order.
TEST(KeyDecoderEsc, TimeoutWithNothingHeldChangesNothing) {
  KeyDecoder decoder;
  decoder.feed("ab\033[B");
  EXPECT_FALSE(decoder.pending());
  decoder.timeout();
  decoder.feed("c");
  EXPECT_EQ(drain(decoder), (Keys{'a', 'b', kKeyDown, 'c'}));
}

// ---------------------------------------------------------------------------
// The key queue
// ---------------------------------------------------------------------------

TEST(KeyDecoderQueue, PeekLeavesTheKeyAndNextTakesItInOrder) {
  KeyDecoder decoder;
  // Uses the overload that takes a pointer and a length. The five bytes make three keys, as the
  // middle three are one Up sequence.
  const unsigned char bytes[] = {'a', 0x1B, '[', 'A', '\r'};
  decoder.feed(bytes, sizeof bytes);
  EXPECT_EQ(decoder.key_count(), 3u);
  EXPECT_EQ(decoder.peek_key(), 'a');
  EXPECT_EQ(decoder.peek_key(), 'a');
  EXPECT_EQ(decoder.next_key(), 'a');
  EXPECT_EQ(decoder.next_key(), kKeyUp);
  EXPECT_EQ(decoder.peek_key(), kKeyEnter);
  EXPECT_EQ(decoder.next_key(), kKeyEnter);
  EXPECT_EQ(decoder.next_key(), std::nullopt);
  EXPECT_EQ(decoder.peek_key(), std::nullopt);
  // The queue must still work after it has been emptied and read past its end.
  decoder.feed("z");
  EXPECT_EQ(decoder.next_key(), 'z');
}

TEST(KeyDecoderQueue, ResetDropsHeldBytesAndKeys) {
  KeyDecoder decoder;
  // Leaves two finished keys in the queue and an unfinished sequence held, so reset() has both
  // kinds of state to clear.
  decoder.feed("ab\033[1;");
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  EXPECT_FALSE(decoder.has_key());
  // 'A' could be the final byte of the held "\033[1;". Getting it back as a plain character shows
  // that those bytes are gone.
  decoder.feed("A");
  EXPECT_EQ(drain(decoder), Keys{'A'});
}

// The modes are undone in the reverse of the order in which they were set: keypad,
// modifyOtherKeys, kitty on the way in, and kitty, modifyOtherKeys, keypad on the way out. A mode
// added to one string needs its counterpart in the other, and both lines here must follow.
TEST(KeyDecoderModes, StartAndEndStringsAreThePartsInOrder) {
  EXPECT_EQ(kKeyboardModesOn, cat({kKeypadApplication, kModifyOtherKeysOn, kKittyKeysPush}));
  EXPECT_EQ(kKeyboardModesOff, cat({kKittyKeysPop, kModifyOtherKeysReset, kKeypadNumeric}));
}

}  // namespace
}  // namespace gs::terminal
