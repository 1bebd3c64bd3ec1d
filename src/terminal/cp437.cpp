#include "terminal/cp437.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace gs::terminal {
namespace {

// The table has one row per byte, giving the glyph as Unicode, for a UTF-8
// terminal, and the closest ASCII character, for a terminal whose character set
// is not UTF-8: box lines become + - |, shades and blocks #, byte 0 and the
// no-break space a blank, and every other glyph outside ASCII ?.
struct Glyph {
  char32_t unicode;
  char ascii;
};

constexpr std::array<Glyph, 256> kCp437 = {{
    // 0x00-0x0F: blank, smileys, card suits, bullet, circles, male and female, notes, sun
    {0x0020, ' '},
    {0x263A, '?'},
    {0x263B, '?'},
    {0x2665, '?'},
    {0x2666, '?'},
    {0x2663, '?'},
    {0x2660, '?'},
    {0x2022, '?'},
    {0x25D8, '?'},
    {0x25CB, '?'},
    {0x25D9, '?'},
    {0x2642, '?'},
    {0x2640, '?'},
    {0x266A, '?'},
    {0x266B, '?'},
    {0x263C, '?'},
    // 0x10-0x1F: triangles, arrows, double exclamation, pilcrow, section, bars
    {0x25BA, '?'},
    {0x25C4, '?'},
    {0x2195, '?'},
    {0x203C, '?'},
    {0x00B6, '?'},
    {0x00A7, '?'},
    {0x25AC, '?'},
    {0x21A8, '?'},
    {0x2191, '?'},
    {0x2193, '?'},
    {0x2192, '?'},
    {0x2190, '?'},
    {0x221F, '?'},
    {0x2194, '?'},
    {0x25B2, '?'},
    {0x25BC, '?'},
    // 0x20-0x7E: ASCII, the same in both columns
    {0x0020, ' '},
    {0x0021, '!'},
    {0x0022, '"'},
    {0x0023, '#'},
    {0x0024, '$'},
    {0x0025, '%'},
    {0x0026, '&'},
    {0x0027, '\''},
    {0x0028, '('},
    {0x0029, ')'},
    {0x002A, '*'},
    {0x002B, '+'},
    {0x002C, ','},
    {0x002D, '-'},
    {0x002E, '.'},
    {0x002F, '/'},
    {0x0030, '0'},
    {0x0031, '1'},
    {0x0032, '2'},
    {0x0033, '3'},
    {0x0034, '4'},
    {0x0035, '5'},
    {0x0036, '6'},
    {0x0037, '7'},
    {0x0038, '8'},
    {0x0039, '9'},
    {0x003A, ':'},
    {0x003B, ';'},
    {0x003C, '<'},
    {0x003D, '='},
    {0x003E, '>'},
    {0x003F, '?'},
    {0x0040, '@'},
    {0x0041, 'A'},
    {0x0042, 'B'},
    {0x0043, 'C'},
    {0x0044, 'D'},
    {0x0045, 'E'},
    {0x0046, 'F'},
    {0x0047, 'G'},
    {0x0048, 'H'},
    {0x0049, 'I'},
    {0x004A, 'J'},
    {0x004B, 'K'},
    {0x004C, 'L'},
    {0x004D, 'M'},
    {0x004E, 'N'},
    {0x004F, 'O'},
    {0x0050, 'P'},
    {0x0051, 'Q'},
    {0x0052, 'R'},
    {0x0053, 'S'},
    {0x0054, 'T'},
    {0x0055, 'U'},
    {0x0056, 'V'},
    {0x0057, 'W'},
    {0x0058, 'X'},
    {0x0059, 'Y'},
    {0x005A, 'Z'},
    {0x005B, '['},
    {0x005C, '\\'},
    {0x005D, ']'},
    {0x005E, '^'},
    {0x005F, '_'},
    {0x0060, '`'},
    {0x0061, 'a'},
    {0x0062, 'b'},
    {0x0063, 'c'},
    {0x0064, 'd'},
    {0x0065, 'e'},
    {0x0066, 'f'},
    {0x0067, 'g'},
    {0x0068, 'h'},
    {0x0069, 'i'},
    {0x006A, 'j'},
    {0x006B, 'k'},
    {0x006C, 'l'},
    {0x006D, 'm'},
    {0x006E, 'n'},
    {0x006F, 'o'},
    {0x0070, 'p'},
    {0x0071, 'q'},
    {0x0072, 'r'},
    {0x0073, 's'},
    {0x0074, 't'},
    {0x0075, 'u'},
    {0x0076, 'v'},
    {0x0077, 'w'},
    {0x0078, 'x'},
    {0x0079, 'y'},
    {0x007A, 'z'},
    {0x007B, '{'},
    {0x007C, '|'},
    {0x007D, '}'},
    {0x007E, '~'},
    // 0x7F: house
    {0x2302, '?'},
    // 0x80-0xAF: accented letters, currency, punctuation
    {0x00C7, '?'},
    {0x00FC, '?'},
    {0x00E9, '?'},
    {0x00E2, '?'},
    {0x00E4, '?'},
    {0x00E0, '?'},
    {0x00E5, '?'},
    {0x00E7, '?'},
    {0x00EA, '?'},
    {0x00EB, '?'},
    {0x00E8, '?'},
    {0x00EF, '?'},
    {0x00EE, '?'},
    {0x00EC, '?'},
    {0x00C4, '?'},
    {0x00C5, '?'},
    {0x00C9, '?'},
    {0x00E6, '?'},
    {0x00C6, '?'},
    {0x00F4, '?'},
    {0x00F6, '?'},
    {0x00F2, '?'},
    {0x00FB, '?'},
    {0x00F9, '?'},
    {0x00FF, '?'},
    {0x00D6, '?'},
    {0x00DC, '?'},
    {0x00A2, '?'},
    {0x00A3, '?'},
    {0x00A5, '?'},
    {0x20A7, '?'},
    {0x0192, '?'},
    {0x00E1, '?'},
    {0x00ED, '?'},
    {0x00F3, '?'},
    {0x00FA, '?'},
    {0x00F1, '?'},
    {0x00D1, '?'},
    {0x00AA, '?'},
    {0x00BA, '?'},
    {0x00BF, '?'},
    {0x2310, '?'},
    {0x00AC, '?'},
    {0x00BD, '?'},
    {0x00BC, '?'},
    {0x00A1, '?'},
    {0x00AB, '?'},
    {0x00BB, '?'},
    // 0xB0-0xDF: shades and blocks (#), single and double box lines (| - +)
    {0x2591, '#'},
    {0x2592, '#'},
    {0x2593, '#'},
    {0x2502, '|'},
    {0x2524, '+'},
    {0x2561, '+'},
    {0x2562, '+'},
    {0x2556, '+'},
    {0x2555, '+'},
    {0x2563, '+'},
    {0x2551, '|'},
    {0x2557, '+'},
    {0x255D, '+'},
    {0x255C, '+'},
    {0x255B, '+'},
    {0x2510, '+'},
    {0x2514, '+'},
    {0x2534, '+'},
    {0x252C, '+'},
    {0x251C, '+'},
    {0x2500, '-'},
    {0x253C, '+'},
    {0x255E, '+'},
    {0x255F, '+'},
    {0x255A, '+'},
    {0x2554, '+'},
    {0x2569, '+'},
    {0x2566, '+'},
    {0x2560, '+'},
    {0x2550, '-'},
    {0x256C, '+'},
    {0x2567, '+'},
    {0x2568, '+'},
    {0x2564, '+'},
    {0x2565, '+'},
    {0x2559, '+'},
    {0x2558, '+'},
    {0x2552, '+'},
    {0x2553, '+'},
    {0x256B, '+'},
    {0x256A, '+'},
    {0x2518, '+'},
    {0x250C, '+'},
    {0x2588, '#'},
    {0x2584, '#'},
    {0x258C, '#'},
    {0x2590, '#'},
    {0x2580, '#'},
    // 0xE0-0xFF: Greek letters and mathematical signs, square (#), no-break space
    {0x03B1, '?'},
    {0x00DF, '?'},
    {0x0393, '?'},
    {0x03C0, '?'},
    {0x03A3, '?'},
    {0x03C3, '?'},
    {0x00B5, '?'},
    {0x03C4, '?'},
    {0x03A6, '?'},
    {0x0398, '?'},
    {0x03A9, '?'},
    {0x03B4, '?'},
    {0x221E, '?'},
    {0x03C6, '?'},
    {0x03B5, '?'},
    {0x2229, '?'},
    {0x2261, '?'},
    {0x00B1, '?'},
    {0x2265, '?'},
    {0x2264, '?'},
    {0x2320, '?'},
    {0x2321, '?'},
    {0x00F7, '?'},
    {0x2248, '?'},
    {0x00B0, '?'},
    {0x2219, '?'},
    {0x00B7, '?'},
    {0x221A, '?'},
    {0x207F, '?'},
    {0x00B2, '?'},
    {0x25A0, '#'},
    {0x00A0, ' '},
}};

// A short initialiser list would leave the last entries zero: pin both ends of
// each block.
static_assert(kCp437[0x1F].unicode == 0x25BC && kCp437[0x20].unicode == 0x20 && kCp437[0x7E].unicode == 0x7E);
static_assert(kCp437[0x7F].unicode == 0x2302 && kCp437[0x80].unicode == 0xC7 && kCp437[0xFF].unicode == 0xA0);
static_assert(kCp437[0x7E].ascii == '~' && kCp437[0xC9].ascii == '+' && kCp437[0xFF].ascii == ' ');

// Holds the UTF-8 bytes of one code point (1 to 4), built in place; it is the
// one encoder, for the glyph table and for append_utf8.  A surrogate or a value
// above U+10FFFF is encoded as U+FFFD, the replacement character.
struct Utf8Glyph {
  char bytes[4];
  std::uint8_t size;
};

constexpr Utf8Glyph encode_utf8(char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  Utf8Glyph g{{0, 0, 0, 0}, 0};
  if (cp < 0x80) {
    g.bytes[0] = static_cast<char>(cp);
    g.size = 1;
  } else if (cp < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 2;
  } else if (cp < 0x10000) {
    g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 3;
  } else {
    g.bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
    g.bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    g.bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 4;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> make_utf8_table() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) table[i] = encode_utf8(kCp437[i].unicode);
  return table;
}

constexpr std::array<Utf8Glyph, 256> kCp437Utf8 = make_utf8_table();

// These characters look the same as a glyph of the table and that keyboards
// produce in its place (Greek beta for the sharp s, micro for mu ...).
struct LookAlike {
  char32_t unicode;
  std::uint8_t byte;
};
constexpr LookAlike kLookAlikes[] = {
    {0x03B2, 0xE1},  // Greek small beta: sharp s
    {0x03BC, 0xE6},  // Greek small mu: micro
    {0x2126, 0xEA},  // ohm sign: Omega
    {0x2211, 0xE4},  // n-ary summation: Sigma
    {0x03D5, 0xED},  // phi symbol: phi
    {0x2205, 0xED},  // empty set: phi
    {0x2208, 0xEE},  // element of: epsilon
};

// Holds the table and the look-alikes sorted by code point, for the way back.
// Byte 0x00 is left out so that U+0020 finds 0x20.
using Reverse = std::array<std::pair<char32_t, std::uint8_t>, 255 + std::size(kLookAlikes)>;
constexpr Reverse make_reverse_table() {
  Reverse t{};
  std::size_t n = 0;
  for (std::size_t i = 1; i < 256; ++i) t[n++] = {kCp437[i].unicode, static_cast<std::uint8_t>(i)};
  for (const LookAlike& l : kLookAlikes) t[n++] = {l.unicode, l.byte};
  std::sort(t.begin(), t.end());
  return t;
}
constexpr Reverse kReverse = make_reverse_table();

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return kCp437[byte].unicode; }

char cp437_ascii(std::uint8_t byte) { return kCp437[byte].ascii; }

std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  const Reverse& t = kReverse;
  auto it = std::lower_bound(t.begin(), t.end(), code_point,
                             [](const auto& entry, char32_t cp) { return entry.first < cp; });
  if (it == t.end() || it->first != code_point) return std::nullopt;
  return it->second;
}

std::string_view cp437_utf8(std::uint8_t byte) {
  const Utf8Glyph& g = kCp437Utf8[byte];
  return {g.bytes, g.size};
}

void append_utf8(std::string& out, char32_t code_point) {
  const Utf8Glyph g = encode_utf8(code_point);
  out.append(g.bytes, g.size);
}

std::uint8_t cp437_capital(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 'a' + 'A');
  switch (byte) {
    case 0x87: return 0x80;  // ç Ç
    case 0x81: return 0x9A;  // ü Ü
    case 0x82: return 0x90;  // é É
    case 0x84: return 0x8E;  // ä Ä
    case 0x86: return 0x8F;  // å Å
    case 0x91: return 0x92;  // æ Æ
    case 0x94: return 0x99;  // ö Ö
    case 0xA4: return 0xA5;  // ñ Ñ
    default: return byte;
  }
}

const std::array<char32_t, 256>& cp437_table() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = cp437_to_unicode(static_cast<std::uint8_t>(b));
    return t;
  }();
  return table;
}

}  // namespace gs::terminal
