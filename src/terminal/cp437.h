// Code page 437, the PC character set of the display: one table that gives
// each byte its Unicode glyph, for a UTF-8 terminal, and its closest ASCII
// character, for a terminal whose character set is not UTF-8.  The writer
// sends glyphs through it and the key decoder finds typed characters in it.
//
// Every one of the 256 bytes has a visible glyph: bytes 1-31 and 127 are the
// PC's symbols (smileys, card suits, arrows, the house), never control codes,
// so no text on the display can reach the terminal as a control code.  Byte 0
// shows as a blank, as it did on the PC.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gs::terminal {

// Gives the Unicode code points of all 256 bytes, indexed by the byte (for a
// printer that maps the bytes to a font of its own).
const std::array<char32_t, 256>& cp437_table();

// Gives the Unicode code point shown for a code-page-437 byte.
char32_t cp437_to_unicode(std::uint8_t byte);

// Gives the closest ASCII character (0x20-0x7E) to the glyph of a code-page-437
// byte: itself in the ASCII range, + - | for box lines, # for shades and
// blocks, a blank for byte 0 and the no-break space, ? for the rest.
char cp437_ascii(std::uint8_t byte);

// Gives the code-page-437 byte whose glyph is this code point, or looks like it
// (Greek beta finds the sharp s, the micro sign mu), if any.  U+0020 gives
// 0x20 (not 0x00, which also shows as a blank).
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

// Gives the UTF-8 bytes (1 to 3) of the glyph of a code-page-437 byte; the view
// points into a table that lives as long as the program.
std::string_view cp437_utf8(std::uint8_t byte);

// Gives the capital of a small letter of the code page, for a comparison in
// which capitals and small letters are alike: a-z give A-Z, and the eight
// accented small letters whose capital the code page also holds give it
// (ç Ç, ü Ü, é É, ä Ä, å Å, æ Æ, ö Ö, ñ Ñ); every other byte gives itself.
// The keys fold a-z alone (their order and stored values are the card
// file's), so this fold is for searches that are the program's own.
std::uint8_t cp437_capital(std::uint8_t byte);

// Appends the UTF-8 of any code point, by the encoder that built the glyph
// table; a surrogate or a value above U+10FFFF is written as U+FFFD, the
// replacement character.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace gs::terminal
