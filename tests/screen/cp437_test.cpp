// Code page 437 glyphs and their UTF-8 bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "screen/cp437.h"

namespace gs::screen {
namespace {

// Pins down the code-page-437 tables from three sides: byte to code point, code point back to
// byte, and code point to UTF-8. Hand-written expectations fix single entries, while loops over
// the byte range check what must hold for the table as a whole, such as distinct glyphs and a
// clean round trip. The tests share no state and can run in any order.
struct GlyphCase {
  std::uint8_t byte;
  char32_t code_point;
  const char* what;
};

// The control range 0x00-0x1F is listed in full, since those bytes are the ones most easily passed
// through as themselves; the upper half is only sampled.
TEST(Cp437, MapsBytesToTheirGlyphs) {
  const std::vector<GlyphCase> cases = {
      // Byte 0 and the control range are symbols, never control codes.
      {0x00, 0x0020, "blank"},
      {0x01, 0x263A, "white smiley"},
      {0x02, 0x263B, "black smiley"},
      {0x03, 0x2665, "heart"},
      {0x04, 0x2666, "diamond"},
      {0x05, 0x2663, "club"},
      {0x06, 0x2660, "spade"},
      {0x07, 0x2022, "bullet"},
      {0x08, 0x25D8, "inverse bullet"},
      {0x09, 0x25CB, "circle"},
      {0x0A, 0x25D9, "inverse circle"},
      {0x0B, 0x2642, "male sign"},
      {0x0C, 0x2640, "female sign"},
      {0x0D, 0x266A, "note"},
      {0x0E, 0x266B, "double note"},
      {0x0F, 0x263C, "sun"},
      {0x10, 0x25BA, "right pointer"},
      {0x11, 0x25C4, "left pointer"},
      {0x12, 0x2195, "up-down arrow"},
      {0x13, 0x203C, "double exclamation"},
      {0x14, 0x00B6, "pilcrow"},
      {0x15, 0x00A7, "section sign"},
      {0x16, 0x25AC, "black rectangle"},
      {0x17, 0x21A8, "up-down arrow with base"},
      {0x18, 0x2191, "up arrow"},
      {0x19, 0x2193, "down arrow"},
      {0x1A, 0x2192, "right arrow"},
      {0x1B, 0x2190, "left arrow"},
      {0x1C, 0x221F, "right angle"},
      {0x1D, 0x2194, "left-right arrow"},
      {0x1E, 0x25B2, "up triangle"},
      {0x1F, 0x25BC, "down triangle"},
      {0x20, 0x0020, "space"},
      {0x41, 0x0041, "A"},
      {0x7E, 0x007E, "tilde"},
      {0x7F, 0x2302, "house"},
      // Letters and signs of the upper half.
      {0x80, 0x00C7, "C cedilla"},
      {0x81, 0x00FC, "u diaeresis"},
      {0x82, 0x00E9, "e acute"},
      {0x8E, 0x00C4, "A diaeresis"},
      {0x99, 0x00D6, "O diaeresis"},
      {0x9B, 0x00A2, "cent"},
      {0x9C, 0x00A3, "pound"},
      {0x9E, 0x20A7, "peseta"},
      {0x9F, 0x0192, "florin"},
      {0xA4, 0x00F1, "n tilde"},
      {0xA5, 0x00D1, "N tilde"},
      {0xA8, 0x00BF, "inverted question mark"},
      {0xA9, 0x2310, "reversed not"},
      {0xAB, 0x00BD, "one half"},
      {0xAE, 0x00AB, "left guillemet"},
      // Shades, box lines, blocks.
      {0xB0, 0x2591, "light shade"},
      {0xB1, 0x2592, "medium shade"},
      {0xB2, 0x2593, "dark shade"},
      {0xB3, 0x2502, "single vertical"},
      {0xBA, 0x2551, "double vertical"},
      {0xBB, 0x2557, "double top right"},
      {0xBC, 0x255D, "double bottom right"},
      {0xC4, 0x2500, "single horizontal"},
      {0xC5, 0x253C, "single cross"},
      {0xC8, 0x255A, "double bottom left"},
      {0xC9, 0x2554, "double top left"},
      {0xCD, 0x2550, "double horizontal"},
      {0xCE, 0x256C, "double cross"},
      {0xD9, 0x2518, "single bottom right"},
      {0xDA, 0x250C, "single top left"},
      {0xDB, 0x2588, "full block"},
      {0xDC, 0x2584, "lower half block"},
      {0xDF, 0x2580, "upper half block"},
      // Greek and mathematics.
      {0xE0, 0x03B1, "alpha"},
      {0xE1, 0x00DF, "sharp s"},
      {0xE3, 0x03C0, "pi"},
      {0xE6, 0x00B5, "micro"},
      {0xEC, 0x221E, "infinity"},
      {0xF1, 0x00B1, "plus-minus"},
      {0xF8, 0x00B0, "degree"},
      {0xFB, 0x221A, "square root"},
      {0xFD, 0x00B2, "superscript two"},
      {0xFE, 0x25A0, "black square"},
      {0xFF, 0x00A0, "no-break space"},
  };
  for (const auto& c : cases) {
    // The casts make a mismatch print as plain numbers. `int{c.byte}` does the same in the
    // message, where a `std::uint8_t` would be streamed as a character.
    EXPECT_EQ(static_cast<std::uint32_t>(cp437_to_unicode(c.byte)),
              static_cast<std::uint32_t>(c.code_point))
        << c.what << " (byte " << int{c.byte} << ")";
  }
}

TEST(Cp437, EveryByteIsAVisibleGlyph) {
  std::set<char32_t> seen;
  // The counter is an int because a `std::uint8_t` would wrap from 255 to 0 and the loop would
  // never end.
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(b));
    // With the two checks below, this rules out the C0 controls, DEL and the C1 controls. The C1
    // bound excludes 0xA0, so the no-break space of byte 0xFF passes.
    EXPECT_GE(cp, 0x20u) << "byte " << b;
    EXPECT_NE(cp, 0x7Fu) << "byte " << b;
    EXPECT_FALSE(cp >= 0x80 && cp < 0xA0) << "C1 control for byte " << b;
    // Byte 0 is left out so that the final count speaks for bytes 1-255 alone: a glyph of its own
    // for byte 0 could otherwise make up for a duplicate among the others.
    if (b != 0) seen.insert(cp);
    // Bytes 0x20-0x7E are ASCII itself.
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(cp, static_cast<char32_t>(b));
    }
  }
  // Bytes 1-255 have 255 different glyphs (0 shares the blank with 0x20).
  EXPECT_EQ(seen.size(), 255u);
}

// The round trip starts at 1: byte 0 shows the blank, whose reverse lookup gives 0x20, so it
// cannot come back as 0.
TEST(Cp437, FindsTheByteOfAGlyph) {
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), std::optional<std::uint8_t>(byte));
  }
  // Two bytes show the blank, 0x00 and 0x20; the lookup must settle on 0x20.
  EXPECT_EQ(unicode_to_cp437(U' '), std::optional<std::uint8_t>(0x20));
  EXPECT_EQ(unicode_to_cp437(U'\u2554'), std::optional<std::uint8_t>(0xC9));
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt);  // euro: not in the set
  // A code point is not taken for the byte of the same number: byte 0x0A shows U+25D9, so U+000A
  // itself has no byte. The same goes for 0x7F, whose byte shows U+2302.
  EXPECT_EQ(unicode_to_cp437(U'\n'), std::nullopt);
  EXPECT_EQ(unicode_to_cp437(0x7F), std::nullopt);
}

struct Utf8Case {
  char32_t code_point;
  std::string bytes;
};

// The cases sit on both sides of each change in length: 0x7F/0x80, 0x7FF/0x800 and 0xFFFD/0x10000.
// For example, 0xE9 splits into the bits 00011 and 101001, giving 0xC0+0x03 = 0xC3 and 0x80+0x29 =
// 0xA9.
TEST(Cp437, EncodesUtf8) {
  const std::vector<Utf8Case> cases = {
      {0x0041, "A"},
      {0x007F, "\x7F"},
      {0x0080, "\xC2\x80"},
      {0x00E9, "\xC3\xA9"},
      {0x07FF, "\xDF\xBF"},
      {0x0800, "\xE0\xA0\x80"},
      {0x2554, "\xE2\x95\x94"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},    // surrogate: replacement character
      {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode: replacement character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_encode(c.code_point), c.bytes) << std::hex << std::uint32_t{c.code_point};
  }
}

TEST(Cp437, GlyphBytesAreTheUtf8OfTheTable) {
  const std::vector<std::pair<std::uint8_t, std::string>> spot = {
      {0x00, " "},
      {0x03, "\xE2\x99\xA5"},
      {0x41, "A"},
      {0x7F, "\xE2\x8C\x82"},
      {0x82, "\xC3\xA9"},
      {0xC9, "\xE2\x95\x94"},
      {0xDB, "\xE2\x96\x88"},
  };
  // These literal bytes are needed beside the loop below, which compares two routes through the
  // code and would not notice a wrong glyph that both share.
  for (const auto& [byte, bytes] : spot) EXPECT_EQ(cp437_utf8(byte), bytes) << int{byte};
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(cp437_utf8(byte), utf8_encode(cp437_to_unicode(byte))) << b;
  }
}

}  // namespace
}  // namespace gs::screen
