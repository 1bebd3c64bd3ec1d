#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "terminal/cp437.h"
#include "terminal/key_codes.h"

namespace gs::terminal {
namespace {

// ---------------------------------------------------------------------------
// Keys and their PC codes
// ---------------------------------------------------------------------------

// The modifier bits are numbered as xterm and kitty number them: a modifier
// parameter is 1 plus the sum of these bits.
constexpr unsigned kModShift = 1;
constexpr unsigned kModAlt = 2;
constexpr unsigned kModCtrl = 4;
constexpr unsigned kModWithoutCode = 8 | 16 | 32;  // Super, Hyper, Meta
constexpr unsigned kModLocks = 64 | 128;           // Caps Lock, Num Lock (ignored)

// Lists the keys a sequence can name before its modifiers are applied.
enum class Key : std::uint8_t {
  none,              // known or unknown, but without any code
  character,         // a character key; Base::ch says which
  keypad_character,  // a keypad key that types a character (digits, . / = ,)
  esc,
  enter,
  keypad_enter,
  backspace,
  tab,
  space,
  pad_star,
  pad_minus,
  pad_plus,
  home,
  up,
  pgup,
  left,
  right,
  end,
  down,
  pgdn,
  ins,
  del,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  prtsc,
  pause,
  count
};

// Holds a decoded key before modifiers: the key, its character, and the
// modifiers that the sequence itself implies (rxvt's CSI a is Shift-Up, CSI Z
// is Shift-Tab).
struct Base {
  Key key = Key::none;
  char32_t ch = 0;
  unsigned mods = 0;
};

constexpr Base key(Key k, unsigned mods = 0) { return {k, 0, mods}; }
constexpr Base chr(char32_t c, unsigned mods = 0) { return {Key::character, c, mods}; }
constexpr Base pad(char c) { return {Key::keypad_character, static_cast<char32_t>(c), 0}; }

// Holds the codes of one key: plain, with Shift, with Ctrl, with Alt (0: none).
struct Codes {
  int plain, shift, ctrl, alt;
};

struct KeyRow {
  Key key;
  Codes codes;
};

// Shift with a cursor or editing key gives the plain code, as on the PC.
constexpr KeyRow kKeyRows[] = {
    {Key::esc, {kKeyEsc, kKeyShiftEsc, kKeyCtrlEsc, 0}},
    {Key::enter, {kKeyEnter, kKeyShiftEnter, kKeyCtrlEnter, 0}},
    {Key::keypad_enter, {kKeyEnter, kKeyShiftEnter, kKeyCtrlEnter, 0}},
    {Key::backspace, {kKeyBackspace, kKeyShiftBackspace, kKeyCtrlBackspace, 0}},
    {Key::tab, {kKeyTab, kKeyShiftTab, 0, 0}},
    {Key::space, {' ', kKeyShiftSpace, kKeyCtrlSpace, 0}},
    {Key::pad_star, {kKeyPadStar, 0, 0, 0}},
    {Key::pad_minus, {kKeyPadMinus, kKeyShiftPadMinus, 0, 0}},
    {Key::pad_plus, {kKeyPadPlus, kKeyShiftPadPlus, 0, 0}},
    {Key::home, {kKeyHome, kKeyHome, kKeyCtrlHome, 0}},
    {Key::up, {kKeyUp, kKeyUp, 0, 0}},
    {Key::pgup, {kKeyPgup, kKeyPgup, kKeyCtrlPgup, 0}},
    {Key::left, {kKeyLeft, kKeyLeft, kKeyCtrlLeft, 0}},
    {Key::right, {kKeyRight, kKeyRight, kKeyCtrlRight, 0}},
    {Key::end, {kKeyEnd, kKeyEnd, kKeyCtrlEnd, 0}},
    {Key::down, {kKeyDown, kKeyDown, 0, 0}},
    {Key::pgdn, {kKeyPgdn, kKeyPgdn, kKeyCtrlPgdn, 0}},
    {Key::ins, {kKeyIns, kKeyIns, 0, 0}},
    {Key::del, {kKeyDel, kKeyDel, 0, 0}},
    {Key::f1, {key_f(1), key_shift_f(1), key_ctrl_f(1), key_alt_f(1)}},
    {Key::f2, {key_f(2), key_shift_f(2), key_ctrl_f(2), key_alt_f(2)}},
    {Key::f3, {key_f(3), key_shift_f(3), key_ctrl_f(3), key_alt_f(3)}},
    {Key::f4, {key_f(4), key_shift_f(4), key_ctrl_f(4), key_alt_f(4)}},
    {Key::f5, {key_f(5), key_shift_f(5), key_ctrl_f(5), key_alt_f(5)}},
    {Key::f6, {key_f(6), key_shift_f(6), key_ctrl_f(6), key_alt_f(6)}},
    {Key::f7, {key_f(7), key_shift_f(7), key_ctrl_f(7), key_alt_f(7)}},
    {Key::f8, {key_f(8), key_shift_f(8), key_ctrl_f(8), key_alt_f(8)}},
    {Key::f9, {key_f(9), key_shift_f(9), key_ctrl_f(9), key_alt_f(9)}},
    {Key::f10, {key_f(10), key_shift_f(10), key_ctrl_f(10), key_alt_f(10)}},
    {Key::f11, {kKeyF11, 0, 0, 0}},
    {Key::f12, {kKeyF12, 0, 0, 0}},
    {Key::prtsc, {0, 0, kKeyCtrlPrtsc, 0}},
    {Key::pause, {0, 0, kKeyCtrlBreak, 0}},  // Ctrl-Pause is the Break key
};

constexpr auto kCodesByKey = [] {
  std::array<Codes, static_cast<std::size_t>(Key::count)> t{};
  for (const KeyRow& row : kKeyRows) t[static_cast<std::size_t>(row.key)] = row.codes;
  return t;
}();

// Gives the code-page-437 character key for a Unicode character, 0 when there
// is none: bytes 1-31 have glyphs but are no character keys.
int cp437_from_unicode(char32_t u) {
  const std::optional<std::uint8_t> byte = unicode_to_cp437(u);
  return byte && *byte >= 0x20 ? *byte : 0;
}

// Gives the codes of a character key. Ctrl gives 512 + the character and Alt
// 1024 + it where the PC has such a key (key_codes.h); Ctrl-C, Ctrl-J, Ctrl-N
// and Ctrl-] are the Ctrl-Break, Ctrl-Enter, Ins and Ctrl-Esc fallbacks.  A
// character that code page 437 lacks (C1 controls aside) is kKeyNoGlyph, so
// that the field it was typed into can refuse it; with Ctrl or Alt it has no
// code.
Codes character_codes(char32_t c) {
  int plain = cp437_from_unicode(c);
  if (plain == 0 && c >= 0xA0) plain = kKeyNoGlyph;
  Codes codes{plain, plain, 0, 0};
  if (c > ' ' && c < 127) {
    const char ascii = static_cast<char>(c);
    if (ascii >= 'a' && ascii <= 'z') codes.shift = ascii - 'a' + 'A';
    codes.ctrl = key_ctrl(ascii);
    codes.alt = key_alt(ascii);
    if (ascii == 'c' || ascii == 'C') codes.ctrl = kKeyCtrlBreak;
    if (ascii == 'j' || ascii == 'J') codes.ctrl = kKeyCtrlEnter;
    if (ascii == 'n' || ascii == 'N') codes.ctrl = kKeyIns;
    if (ascii == ']') codes.ctrl = kKeyCtrlEsc;
  }
  return codes;
}

// Gives the PC code of a key with modifiers. As on the PC keyboard Alt decides
// over Ctrl and Ctrl over Shift; Super, Hyper and Meta have no codes at all.
int resolve(const Base& base, unsigned mods) {
  mods = (mods | base.mods) & ~kModLocks;
  if (mods & kModWithoutCode) return 0;
  Codes codes{};
  switch (base.key) {
    case Key::character: codes = character_codes(base.ch); break;
    case Key::keypad_character: {
      const int c = cp437_from_unicode(base.ch);
      codes = {c, c, 0, 0};
      break;
    }
    default: codes = kCodesByKey[static_cast<std::size_t>(base.key)]; break;
  }
  if (mods & kModAlt) return codes.alt;
  if (mods & kModCtrl) return codes.ctrl;
  if (mods & kModShift) return codes.shift;
  return codes.plain;
}

// Turns a modifier parameter (1 + bits; 0 or 1: none) into bits.
unsigned modifier_bits(std::uint32_t param) {
  if (param <= 1) return 0;
  if (param > 256) return kModWithoutCode;
  return param - 1;
}

// ---------------------------------------------------------------------------
// Sequence tables
// ---------------------------------------------------------------------------

struct ByteEntry {
  unsigned char byte;
  Base base;
};

template <std::size_t N>
constexpr std::array<Base, 128> by_byte(const ByteEntry (&entries)[N]) {
  std::array<Base, 128> t{};
  for (const ByteEntry& e : entries) t[e.byte] = e.base;
  return t;
}

// The table maps control bytes 0x00-0x1F. ESC never gets here (the state
// machine takes it); 0x08 is Ctrl-Backspace unless the options make it
// Backspace.
constexpr Base kControlBytes[32] = {
    key(Key::space, kModCtrl),  // 00 Ctrl-Space
    chr('a', kModCtrl),
    chr('b', kModCtrl),
    chr('c', kModCtrl),  // 01-03 (03: Ctrl-Break)
    chr('d', kModCtrl),
    chr('e', kModCtrl),
    chr('f', kModCtrl),
    chr('g', kModCtrl),             // 04-07
    key(Key::backspace, kModCtrl),  // 08 Ctrl-Backspace
    key(Key::tab),                  // 09 Tab
    chr('j', kModCtrl),             // 0A Ctrl-J: the Ctrl-Enter fallback
    chr('k', kModCtrl),
    chr('l', kModCtrl),  // 0B-0C
    key(Key::enter),     // 0D Enter
    chr('n', kModCtrl),  // 0E Ctrl-N: the Ins fallback
    chr('o', kModCtrl),
    chr('p', kModCtrl),
    chr('q', kModCtrl),  // 0F-11
    chr('r', kModCtrl),
    chr('s', kModCtrl),
    chr('t', kModCtrl),
    chr('u', kModCtrl),  // 12-15
    chr('v', kModCtrl),
    chr('w', kModCtrl),
    chr('x', kModCtrl),
    chr('y', kModCtrl),   // 16-19
    chr('z', kModCtrl),   // 1A
    key(Key::esc),        // 1B
    chr('\\', kModCtrl),  // 1C Ctrl-backslash
    chr(']', kModCtrl),   // 1D Ctrl-]: the Ctrl-Esc fallback
    chr('6', kModCtrl),   // 1E Ctrl-6 (Ctrl-^)
    chr('-', kModCtrl),   // 1F Ctrl-minus (Ctrl-_)
};
// The fallback bytes of key_codes.h are the Ctrl keys that character_codes
// turns into their keys.
static_assert(kControlBytes[kCtrlEnterFallbackByte].ch == 'j');
static_assert(kControlBytes[kCtrlEscFallbackByte].ch == ']');
static_assert(kControlBytes[kInsFallbackByte].ch == 'n');
static_assert(kControlBytes[kCtrlBreakByte].ch == 'c');

// The table maps CSI finals without a number or with 1;mod, as xterm, VTE,
// Konsole and kitty send them, and rxvt's lower-case Shift-arrows.
constexpr ByteEntry kCsiFinalList[] = {
    {'A', key(Key::up)},
    {'B', key(Key::down)},
    {'C', key(Key::right)},
    {'D', key(Key::left)},
    {'F', key(Key::end)},
    {'H', key(Key::home)},
    {'P', key(Key::f1)},
    {'Q', key(Key::f2)},
    {'R', key(Key::f3)},
    {'S', key(Key::f4)},
    {'Z', key(Key::tab, kModShift)},
    {'a', key(Key::up, kModShift)},
    {'b', key(Key::down, kModShift)},
    {'c', key(Key::right, kModShift)},
    {'d', key(Key::left, kModShift)},
};
constexpr auto kCsiFinal = by_byte(kCsiFinalList);

// On the Linux console CSI P (without parameters) is its Pause key.
constexpr ByteEntry kCsiFinalLinuxList[] = {{'P', key(Key::pause)}};
constexpr auto kCsiFinalLinux = by_byte(kCsiFinalLinuxList);

// The table maps SS3 finals: cursor keys in application cursor mode, F1-F4,
// rxvt's Ctrl-arrows, and the application keypad.
constexpr ByteEntry kSs3FinalList[] = {
    {'A', key(Key::up)},
    {'B', key(Key::down)},
    {'C', key(Key::right)},
    {'D', key(Key::left)},
    {'F', key(Key::end)},
    {'H', key(Key::home)},
    {'P', key(Key::f1)},
    {'Q', key(Key::f2)},
    {'R', key(Key::f3)},
    {'S', key(Key::f4)},
    {'a', key(Key::up, kModCtrl)},
    {'b', key(Key::down, kModCtrl)},
    {'c', key(Key::right, kModCtrl)},
    {'d', key(Key::left, kModCtrl)},
    {'I', key(Key::tab)},
    {'M', key(Key::keypad_enter)},
    {'j', key(Key::pad_star)},
    {'k', key(Key::pad_plus)},
    {'m', key(Key::pad_minus)},
    {'l', pad(',')},
    {'n', pad('.')},
    {'o', pad('/')},
    {'X', pad('=')},
    {'p', pad('0')},
    {'q', pad('1')},
    {'r', pad('2')},
    {'s', pad('3')},
    {'t', pad('4')},
    {'u', pad('5')},
    {'v', pad('6')},
    {'w', pad('7')},
    {'x', pad('8')},
    {'y', pad('9')},
};
constexpr auto kSs3Final = by_byte(kSs3FinalList);

// The Linux console's application keypad uses the VT100 PF1-PF4 layout:
// NumLock, slash, asterisk and minus send SS3 P Q R S, plus sends SS3 l.
constexpr ByteEntry kSs3FinalLinuxList[] = {
    {'P', key(Key::none)},      {'Q', pad('/')},           {'R', key(Key::pad_star)},
    {'S', key(Key::pad_minus)}, {'l', key(Key::pad_plus)},
};
constexpr auto kSs3FinalLinux = by_byte(kSs3FinalLinuxList);

// The Linux console sends F1-F5 as CSI [ A ... CSI [ E.
constexpr ByteEntry kLinuxBracketList[] = {
    {'A', key(Key::f1)}, {'B', key(Key::f2)}, {'C', key(Key::f3)}, {'D', key(Key::f4)}, {'E', key(Key::f5)},
};
constexpr auto kLinuxBracket = by_byte(kLinuxBracketList);

// The table maps CSI number ~ (and rxvt's number $ ^ @). 25-34 are F13-F20,
// which rxvt and the Linux console send for Shift-F3 - Shift-F10.
struct NumberEntry {
  std::uint32_t number;
  Base base;
};
constexpr NumberEntry kTildeList[] = {
    {1, key(Key::home)},
    {2, key(Key::ins)},
    {3, key(Key::del)},
    {4, key(Key::end)},
    {5, key(Key::pgup)},
    {6, key(Key::pgdn)},
    {7, key(Key::home)},
    {8, key(Key::end)},
    {11, key(Key::f1)},
    {12, key(Key::f2)},
    {13, key(Key::f3)},
    {14, key(Key::f4)},
    {15, key(Key::f5)},
    {17, key(Key::f6)},
    {18, key(Key::f7)},
    {19, key(Key::f8)},
    {20, key(Key::f9)},
    {21, key(Key::f10)},
    {23, key(Key::f11)},
    {24, key(Key::f12)},
    {25, key(Key::f3, kModShift)},
    {26, key(Key::f4, kModShift)},
    {28, key(Key::f5, kModShift)},
    {29, key(Key::f6, kModShift)},
    {31, key(Key::f7, kModShift)},
    {32, key(Key::f8, kModShift)},
    {33, key(Key::f9, kModShift)},
    {34, key(Key::f10, kModShift)},
};
// The size of kTilde is one past the largest number of kTildeList.
constexpr std::uint32_t kTildeEnd = std::max_element(std::begin(kTildeList), std::end(kTildeList),
                                                     [](const NumberEntry& a, const NumberEntry& b) {
                                                       return a.number < b.number;
                                                     })
                                        ->number +
                                    1;
constexpr auto kTilde = [] {
  std::array<Base, kTildeEnd> t{};
  for (const NumberEntry& e : kTildeList) t[e.number] = e.base;
  return t;
}();

// rxvt and the Linux console number Shift-F1 and Shift-F2 as F11 and F12.
constexpr NumberEntry kTildeShiftedList[] = {
    {23, key(Key::f1, kModShift)},
    {24, key(Key::f2, kModShift)},
};

// kitty gives the keys that have no character the codes 57358-57427.
constexpr std::uint32_t kKittyFirst = 57358;
constexpr std::uint32_t kKittyLast = 57427;
constexpr NumberEntry kKittyList[] = {
    {57361, key(Key::prtsc)},    {57362, key(Key::pause)},
    {57399, pad('0')},           {57400, pad('1')},
    {57401, pad('2')},           {57402, pad('3')},
    {57403, pad('4')},           {57404, pad('5')},
    {57405, pad('6')},           {57406, pad('7')},
    {57407, pad('8')},           {57408, pad('9')},
    {57409, pad('.')},           {57410, pad('/')},
    {57411, key(Key::pad_star)}, {57412, key(Key::pad_minus)},
    {57413, key(Key::pad_plus)}, {57414, key(Key::keypad_enter)},
    {57415, pad('=')},           {57416, pad(',')},
    {57417, key(Key::left)},     {57418, key(Key::right)},
    {57419, key(Key::up)},       {57420, key(Key::down)},
    {57421, key(Key::pgup)},     {57422, key(Key::pgdn)},
    {57423, key(Key::home)},     {57424, key(Key::end)},
    {57425, key(Key::ins)},      {57426, key(Key::del)},
    // Caps/Scroll/Num Lock, Menu, F13-F35 and keypad Begin have no codes.
};
constexpr auto kKitty = [] {
  std::array<Base, kKittyLast - kKittyFirst + 1> t{};
  for (const NumberEntry& e : kKittyList) t[e.number - kKittyFirst] = e.base;
  return t;
}();

// Decodes a key number of kitty's CSI u or of modifyOtherKeys: a Unicode
// character, one of the control characters that name keys, or a kitty key code.
Base codepoint_base(std::uint32_t cp) {
  switch (cp) {
    case 8:
    case 127: return key(Key::backspace);
    case 9: return key(Key::tab);
    case 13: return key(Key::enter);
    case 27: return key(Key::esc);
    case 32: return key(Key::space);
    default: break;
  }
  if (cp >= kKittyFirst && cp <= kKittyLast) return kKitty[cp - kKittyFirst];
  if (cp < 32 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xE000 && cp <= 0xF8FF) ||
      cp > 0x10FFFF)
    return {};
  return chr(cp);
}

// Holds the parameters of a CSI or SS3 body: up to four numbers, each with its
// first and second colon-separated field (kitty's key:alternate and
// modifiers:event-type).
struct Params {
  static constexpr int kMaxParams = 4;
  int count = 0;
  std::uint32_t first[kMaxParams] = {};
  std::uint32_t second[kMaxParams] = {};
  unsigned char prefix = 0;   // a private marker < = > ?
  bool intermediate = false;  // a byte 0x20-0x2F
  bool bad = false;
};

Params parse_params(const unsigned char* s, std::size_t n) {
  Params p;
  std::size_t i = 0;
  if (n > 0 && s[0] >= 0x3C && s[0] <= 0x3F) p.prefix = s[i++];
  int index = 0;
  int field = 0;
  bool any = false;
  for (; i < n; ++i) {
    const unsigned char b = s[i];
    if (b >= '0' && b <= '9') {
      any = true;
      if (index < Params::kMaxParams && field < 2) {
        std::uint32_t& v = field == 0 ? p.first[index] : p.second[index];
        if (v > 10'000'000) {
          p.bad = true;
        } else {
          v = v * 10 + (b - '0');
        }
      }
    } else if (b == ';') {
      any = true;
      ++index;
      field = 0;
    } else if (b == ':') {
      any = true;
      ++field;
    } else if (b >= 0x20 && b <= 0x2F) {
      p.intermediate = true;
    } else {
      p.bad = true;  // a private marker after the start
    }
  }
  p.count = any ? std::min(index + 1, Params::kMaxParams) : 0;
  return p;
}

// ---------------------------------------------------------------------------
// Mouse reports
// ---------------------------------------------------------------------------

// These are the bits of an SGR report's button number besides the button
// itself.
constexpr std::uint32_t kMouseModifiers = 4 | 8 | 16;  // Shift, Meta, Ctrl
constexpr std::uint32_t kMouseMotion = 32;

struct MouseButtonEntry {
  std::uint32_t code;  // the button number without the modifier and motion bits
  MouseButton button;
};
constexpr MouseButtonEntry kMouseButtonList[] = {
    {0, MouseButton::left},      {1, MouseButton::middle},      {2, MouseButton::right},   {3, MouseButton::none},
    {64, MouseButton::wheel_up}, {65, MouseButton::wheel_down}, {66, MouseButton::other},  {67, MouseButton::other},
    {128, MouseButton::other},   {129, MouseButton::other},     {130, MouseButton::other}, {131, MouseButton::other},
};

// Decodes the report of CSI < b ; x ; y M (a press, or a motion) or m (a
// release); gives nullopt for anything else under CSI <.
std::optional<MouseEvent> mouse_report(const Params& p, unsigned char final_byte) {
  if (p.prefix != '<' || p.bad || p.intermediate || p.count != 3) return std::nullopt;
  if (final_byte != 'M' && final_byte != 'm') return std::nullopt;
  const std::uint32_t code = p.first[0] & ~(kMouseModifiers | kMouseMotion);
  MouseEvent e;
  e.button = MouseButton::other;
  for (const MouseButtonEntry& b : kMouseButtonList)
    if (b.code == code) e.button = b.button;
  e.action = final_byte == 'm'                  ? MouseAction::release
             : (p.first[0] & kMouseMotion) != 0 ? MouseAction::motion
                                                : MouseAction::press;
  constexpr std::uint32_t kFar = 0xFFFF;  // beyond any terminal: no cell of the display
  e.column = static_cast<int>(std::min(p.first[1], kFar));
  e.row = static_cast<int>(std::min(p.first[2], kFar));
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// KeyDecoder
// ---------------------------------------------------------------------------

TerminalFlavour flavour_for_term(std::string_view term) {
  if (term.find("rxvt") != std::string_view::npos) return TerminalFlavour::rxvt;
  if (term.starts_with("linux")) return TerminalFlavour::linux_console;
  return TerminalFlavour::standard;
}

void KeyDecoder::feed(std::span<const unsigned char> bytes) {
  for (unsigned char b : bytes) step(b);
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) step(static_cast<unsigned char>(c));
}

std::optional<int> KeyDecoder::next_key() {
  if (head_ >= keys_.size()) return std::nullopt;
  const int code = keys_[head_++];
  if (code == kKeyMouse && !mice_.empty()) {
    last_mouse_ = mice_.front();
    mice_.pop_front();
  }
  if (head_ == keys_.size()) {
    keys_.clear();
    head_ = 0;
  }
  return code;
}

std::optional<int> KeyDecoder::peek_key() const {
  if (head_ >= keys_.size()) return std::nullopt;
  return keys_[head_];
}

void KeyDecoder::reset() {
  state_ = State::ground;
  double_escape_ = false;
  alt_ = false;
  bracket_ = false;
  seq_len_ = 0;
  utf8_len_ = 0;
  keys_.clear();
  head_ = 0;
  mice_.clear();
}

void KeyDecoder::timeout() {
  switch (state_) {
    case State::ground: return;
    case State::escape:
      // A lone Esc (or two) that nothing followed is Esc.
      emit(kKeyEsc);
      if (double_escape_) emit(kKeyEsc);
      double_escape_ = false;
      break;
    case State::csi:
    case State::ss3:
      // Alt-[ or Alt-O is given when nothing followed the introducer; an
      // unfinished sequence is dropped.
      if (seq_len_ == 0 && !bracket_) abandon_introducer();
      break;
    case State::overlong: break;
    case State::utf8: flush_utf8(); break;
  }
  state_ = State::ground;
}

void KeyDecoder::emit(int code) {
  if (code > 0) keys_.push_back(static_cast<std::uint16_t>(code));
}

void KeyDecoder::step(unsigned char b) {
  switch (state_) {
    case State::ground: on_ground(b); return;
    case State::escape: on_escape(b); return;
    case State::csi: on_csi(b); return;
    case State::ss3: on_ss3(b); return;
    case State::overlong: on_overlong(b); return;
    case State::utf8: on_utf8(b); return;
  }
}

namespace {
// Gives the key a control byte (0x00-0x1F, 0x7F) stands for.
Base control_base(unsigned char b, const KeyDecoderOptions& options) {
  if (b == 0x08 || b == 0x7F) {
    const unsigned char backspace = options.backspace_byte == 0x08 ? 0x08 : 0x7F;
    return key(Key::backspace, b == backspace ? 0 : kModCtrl);
  }
  return kControlBytes[b];
}
}  // namespace

void KeyDecoder::on_ground(unsigned char b) {
  if (b >= 0x20 && b < 0x7F) {
    keys_.push_back(b);  // printable ASCII is its own code
  } else if (b == 0x1B) {
    state_ = State::escape;
    double_escape_ = false;
  } else if (b < 0x80) {
    emit(resolve(control_base(b, options_), 0));
  } else {
    start_utf8(b, false);
  }
}

void KeyDecoder::on_escape(unsigned char b) {
  if (b == 0x1B) {
    // ESC ESC: the second may start an Alt-prefixed sequence; a third means
    // the first stood alone.
    if (double_escape_) emit(kKeyEsc);
    double_escape_ = true;
    return;
  }
  if (b == '[' || b == 'O') {
    state_ = b == '[' ? State::csi : State::ss3;
    alt_ = double_escape_;
    double_escape_ = false;
    bracket_ = false;
    seq_len_ = 0;
    return;
  }
  // Alt goes with a key. After ESC ESC the first Esc stands alone (Alt-Esc has
  // no code).
  if (double_escape_) emit(kKeyEsc);
  double_escape_ = false;
  state_ = State::ground;
  if (b < 0x20 || b == 0x7F) {
    emit(resolve(control_base(b, options_), kModAlt));
  } else if (b < 0x80) {
    emit(resolve(chr(b), kModAlt));
  } else {
    start_utf8(b, true);
  }
}

bool KeyDecoder::append(unsigned char b) {
  if (seq_len_ == kMaxSequence) {
    state_ = State::overlong;
    return false;
  }
  seq_[seq_len_++] = b;
  return true;
}

void KeyDecoder::abandon_introducer() {
  // ESC [ or ESC O with no sequence after it gives Alt-[ (no code) or Alt-O,
  // after a lone Esc when it came as ESC ESC.
  if (alt_) emit(kKeyEsc);
  emit(resolve(chr(state_ == State::csi ? '[' : 'O'), kModAlt));
  state_ = State::ground;
}

void KeyDecoder::on_csi(unsigned char b) {
  if (b == '[' && seq_len_ == 0 && !bracket_) {
    bracket_ = true;
    return;
  }
  if (b == '$' && !bracket_ && seq_len_ > 0 &&
      std::all_of(seq_, seq_ + seq_len_, [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    finish_csi(b);  // rxvt's Shift form: CSI number $
    return;
  }
  if (b >= 0x20 && b <= 0x3F) {
    append(b);
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    finish_csi(b);
    return;
  }
  // A control or non-ASCII byte cuts the sequence short: it is dropped and
  // the byte is read afresh.
  if (seq_len_ == 0 && !bracket_) {
    abandon_introducer();
  } else {
    state_ = State::ground;
  }
  step(b);
}

void KeyDecoder::on_ss3(unsigned char b) {
  if ((b >= '0' && b <= '9') || b == ';') {
    append(b);
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    finish_ss3(b);
    return;
  }
  if (seq_len_ == 0) {
    abandon_introducer();
  } else {
    state_ = State::ground;
  }
  step(b);
}

void KeyDecoder::on_overlong(unsigned char b) {
  if (b >= 0x20 && b <= 0x3F) return;
  state_ = State::ground;
  if (b >= 0x40 && b <= 0x7E) return;  // the final byte ends it
  step(b);
}

void KeyDecoder::finish_csi(unsigned char final_byte) {
  state_ = State::ground;
  const unsigned alt = alt_ ? kModAlt : 0;
  if (bracket_) {
    if (seq_len_ == 0 && final_byte < 0x80) emit(resolve(kLinuxBracket[final_byte], alt));
    return;
  }
  const Params p = parse_params(seq_, seq_len_);
  if (const std::optional<MouseEvent> mouse = mouse_report(p, final_byte)) {
    mice_.push_back(*mouse);
    keys_.push_back(static_cast<std::uint16_t>(kKeyMouse));
    return;
  }
  if (p.bad || p.prefix != 0 || p.intermediate) return;  // replies, unknown
  if (p.count >= 2 && p.second[1] == 3) return;          // kitty key release
  const unsigned mods = alt | (p.count >= 2 ? modifier_bits(p.first[1]) : 0);

  switch (final_byte) {
    case 'u':  // kitty: CSI key ; mods u
      if (p.count >= 1) emit(resolve(codepoint_base(p.first[0]), mods));
      return;
    case '~':
      if (p.first[0] == 27) {  // modifyOtherKeys: CSI 27 ; mods ; key ~
        if (p.count >= 3) emit(resolve(codepoint_base(p.first[2]), mods));
        return;
      }
      [[fallthrough]];
    case '$':
    case '^':
    case '@': {
      const std::uint32_t n = p.first[0];
      if (n >= kTildeEnd) return;
      Base base = kTilde[n];
      if (options_.flavour != TerminalFlavour::standard) {
        for (const NumberEntry& e : kTildeShiftedList)
          if (e.number == n) base = e.base;
      }
      if (base.key == Key::none) return;
      unsigned suffix = 0;
      if (final_byte == '$') suffix = kModShift;
      if (final_byte == '^') suffix = kModCtrl;
      if (final_byte == '@') suffix = kModCtrl | kModShift;
      emit(resolve(base, mods | suffix));
      return;
    }
    default: {
      Base base = kCsiFinal[final_byte];
      if (options_.flavour == TerminalFlavour::linux_console && p.count == 0 &&
          kCsiFinalLinux[final_byte].key != Key::none)
        base = kCsiFinalLinux[final_byte];
      if (base.key == Key::none) return;
      // Old xterm put the modifier alone: CSI 5 D.
      const unsigned legacy = p.count == 1 ? modifier_bits(p.first[0]) : 0;
      emit(resolve(base, mods | legacy));
      return;
    }
  }
}

void KeyDecoder::finish_ss3(unsigned char final_byte) {
  state_ = State::ground;
  const Params p = parse_params(seq_, seq_len_);
  if (p.bad) return;
  Base base = kSs3Final[final_byte];
  if (options_.flavour == TerminalFlavour::linux_console) {
    for (const ByteEntry& e : kSs3FinalLinuxList)
      if (e.byte == final_byte) base = e.base;
  }
  if (base.key == Key::none) return;
  // Konsole sends SS3 mod P and older VTE SS3 1 ; mod P.
  unsigned mods = alt_ ? kModAlt : 0;
  if (p.count >= 2) {
    mods |= modifier_bits(p.first[1]);
  } else if (p.count == 1) {
    mods |= modifier_bits(p.first[0]);
  }
  emit(resolve(base, mods));
}

void KeyDecoder::start_utf8(unsigned char lead, bool alt) {
  alt_ = alt;
  utf8_lo_ = 0x80;
  utf8_hi_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    utf8_need_ = 1;
    utf8_cp_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    utf8_need_ = 2;
    utf8_cp_ = lead & 0x0F;
    if (lead == 0xE0) utf8_lo_ = 0xA0;  // no overlong forms
    if (lead == 0xED) utf8_hi_ = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    utf8_need_ = 3;
    utf8_cp_ = lead & 0x07;
    if (lead == 0xF0) utf8_lo_ = 0x90;
    if (lead == 0xF4) utf8_hi_ = 0x8F;  // nothing above U+10FFFF
  } else {
    stray_byte(lead, alt);
    state_ = State::ground;
    return;
  }
  utf8_bytes_[0] = lead;
  utf8_len_ = 1;
  state_ = State::utf8;
}

void KeyDecoder::on_utf8(unsigned char b) {
  if (b < utf8_lo_ || b > utf8_hi_) {
    flush_utf8();
    step(b);
    return;
  }
  utf8_bytes_[utf8_len_++] = b;
  utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
  utf8_lo_ = 0x80;
  utf8_hi_ = 0xBF;
  if (utf8_len_ == utf8_need_ + 1) {
    state_ = State::ground;
    emit(resolve(chr(utf8_cp_), alt_ ? kModAlt : 0));
  }
}

void KeyDecoder::flush_utf8() {
  // The bytes are not UTF-8 after all: each byte held is a stray byte.
  state_ = State::ground;
  for (std::uint8_t i = 0; i < utf8_len_; ++i) stray_byte(utf8_bytes_[i], alt_);
  utf8_len_ = 0;
}

void KeyDecoder::stray_byte(unsigned char b, bool alt) {
  if (alt) return;  // Alt with a non-ASCII character has no code
  if (options_.stray_bytes == StrayByte::cp437) {
    emit(b);
  } else {
    emit(cp437_from_unicode(b));
  }
}

}  // namespace gs::terminal
