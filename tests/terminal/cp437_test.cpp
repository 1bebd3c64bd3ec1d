// Code page 437: its glyphs, their UTF-8 bytes, the ASCII column, and the
// way back from a typed character.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "terminal/ansi_writer.h"
#include "terminal/cp437.h"
#include "terminal/key_codes.h"
#include "terminal/key_decoder.h"

namespace gs::terminal {
namespace {

// Every byte drawn by the writer and typed back through the key decoder
// comes back as itself: one table serves both ways.  Bytes 1-31 have
// glyphs but are no character keys, so typed they come as the key of a
// character the fields refuse; byte 0 shows, and types, as a blank.
TEST(Cp437, EveryByteRoundTripsFromTheWriterThroughTheDecoder) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    AnsiWriter writer;
    Frame frame{Cell{static_cast<std::uint8_t>(b == 'x' ? 'y' : 'x'), 0x07}};  // anything but the byte
    writer.update(frame, {});
    frame.at(1, 1) = Cell{byte, 0x07};
    const std::string out = writer.update(frame, {});
    const std::string move = "\x1b[1H";  // CUP to row 1 (column 1 is the default); the colour is unchanged
    ASSERT_TRUE(out.starts_with(move)) << b;
    const std::string glyph = out.substr(move.size());
    EXPECT_EQ(glyph, cp437_utf8(byte)) << b;
    KeyDecoder decoder;
    decoder.feed(glyph);
    decoder.timeout();
    const std::optional<int> key = decoder.next_key();
    if (b == 0) {
      EXPECT_EQ(key, std::optional<int>(' '));
    } else if (b < 0x20) {
      EXPECT_EQ(key, std::optional<int>(kKeyNoGlyph)) << b;
    } else {
      EXPECT_EQ(key, std::optional<int>(b)) << b;
    }
    EXPECT_FALSE(decoder.has_key()) << b;
  }
}

// The ASCII column: itself in the ASCII range, + - | for box lines, # for
// shades and blocks, blank for the blanks, ? for the rest; never a byte
// outside 0x20-0x7E.
TEST(Cp437, TheAsciiColumnGivesTheClosestAsciiCharacter) {
  struct Range {
    int first, last;
    char ascii;  // 0: the byte itself
  };
  const Range ranges[] = {
      {0x00, 0x00, ' '}, {0x01, 0x1F, '?'}, {0x20, 0x7E, 0},   {0x7F, 0xAF, '?'}, {0xB0, 0xB2, '#'}, {0xB3, 0xB3, '|'},
      {0xB4, 0xB9, '+'}, {0xBA, 0xBA, '|'}, {0xBB, 0xC3, '+'}, {0xC4, 0xC4, '-'}, {0xC5, 0xCC, '+'}, {0xCD, 0xCD, '-'},
      {0xCE, 0xDA, '+'}, {0xDB, 0xDF, '#'}, {0xE0, 0xFD, '?'}, {0xFE, 0xFE, '#'}, {0xFF, 0xFF, ' '},
  };
  int covered = 0;
  for (const Range& r : ranges) {
    for (int b = r.first; b <= r.last; ++b, ++covered)
      EXPECT_EQ(cp437_ascii(static_cast<std::uint8_t>(b)), r.ascii ? r.ascii : static_cast<char>(b)) << b;
  }
  EXPECT_EQ(covered, 256);
}

TEST(Cp437, EveryByteIsAVisibleGlyph) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_GE(cp, 0x20u) << "byte " << b;
    EXPECT_NE(cp, 0x7Fu) << "byte " << b;
    EXPECT_FALSE(cp >= 0x80 && cp < 0xA0) << "C1 control for byte " << b;
    if (b != 0) seen.insert(cp);
    // Bytes 0x20-0x7E are ASCII itself.
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(cp, static_cast<char32_t>(b));
    }
  }
  // Bytes 1-255 have 255 different glyphs (0 shares the blank with 0x20).
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, FindsTheByteOfAGlyph) {
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), std::optional<std::uint8_t>(byte));
  }
  EXPECT_EQ(unicode_to_cp437(U' '), std::optional<std::uint8_t>(0x20));
  EXPECT_EQ(unicode_to_cp437(U'\u2554'), std::optional<std::uint8_t>(0xC9));
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt);  // euro: not in the set
  EXPECT_EQ(unicode_to_cp437(U'\n'), std::nullopt);
  EXPECT_EQ(unicode_to_cp437(0x7F), std::nullopt);
  // Look-alikes that keyboards produce in the glyph's place.
  EXPECT_EQ(unicode_to_cp437(U'\u03B2'), std::optional<std::uint8_t>(0xE1));  // beta: sharp s
  EXPECT_EQ(unicode_to_cp437(U'\u03BC'), std::optional<std::uint8_t>(0xE6));  // mu: micro
}

// The bytes append_utf8 writes for one code point.
std::string utf8_of(char32_t code_point) {
  std::string out;
  append_utf8(out, code_point);
  return out;
}

struct Utf8Case {
  char32_t code_point;
  std::string bytes;
};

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
    EXPECT_EQ(utf8_of(c.code_point), c.bytes) << std::hex << std::uint32_t{c.code_point};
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
  for (const auto& [byte, bytes] : spot) EXPECT_EQ(cp437_utf8(byte), bytes) << int{byte};
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(cp437_utf8(byte), utf8_of(cp437_to_unicode(byte))) << b;
  }
}

// The capitals of the small letters, as find compares them: each pair by its
// glyphs, and every byte outside the pairs as itself.
TEST(Cp437, EachSmallLetterWithACapitalInTheCodePageGivesItsCapital) {
  const std::vector<std::pair<char32_t, char32_t>> pairs = {
      {U'a', U'A'}, {U'z', U'Z'}, {U'ç', U'Ç'}, {U'ü', U'Ü'}, {U'é', U'É'},
      {U'ä', U'Ä'}, {U'å', U'Å'}, {U'æ', U'Æ'}, {U'ö', U'Ö'}, {U'ñ', U'Ñ'},
  };
  std::set<std::uint8_t> small;
  for (const auto& [lower, upper] : pairs) {
    const std::uint8_t l = unicode_to_cp437(lower).value(), u = unicode_to_cp437(upper).value();
    EXPECT_EQ(cp437_capital(l), u) << static_cast<int>(l);
    EXPECT_EQ(cp437_capital(u), u) << static_cast<int>(u);
    small.insert(l);
  }
  for (char c = 'b'; c < 'z'; ++c) small.insert(static_cast<std::uint8_t>(c));
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (small.count(byte) != 0) continue;
    EXPECT_EQ(cp437_capital(byte), byte) << b;
  }
  // The small letters without a capital in the code page stay as they are.
  for (const char32_t c :
       {U'â', U'à', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'ô', U'ò', U'û', U'ù', U'ÿ', U'á', U'í', U'ó', U'ú', U'ß'})
    EXPECT_EQ(cp437_capital(unicode_to_cp437(c).value()), unicode_to_cp437(c).value()) << static_cast<int>(c);
}

}  // namespace
}  // namespace gs::terminal
