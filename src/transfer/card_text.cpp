#include "transfer/card_text.h"

#include <utf8proc.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/escaped_names.h"
#include "base/number_text.h"
#include "base/utf8.h"
#include "storage/packed_decimal.h"
#include "terminal/cp437.h"
#include "transfer/csv.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

std::int64_t power_of_ten(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Holds what a row writes for each code-page-437 byte of a text: its glyph in
// UTF-8.  The table is built once from the code page's own glyphs, so a row
// costs one look-up per byte.
struct ByteGlyph {
  char utf8[3];  // every glyph takes 1 to 3 bytes (cp437_utf8())
  std::uint8_t size;
};

const std::array<ByteGlyph, 256>& glyph_table() {
  static const std::array<ByteGlyph, 256> table = [] {
    std::array<ByteGlyph, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const std::string_view glyph = gs::terminal::cp437_utf8(static_cast<std::uint8_t>(b));
      ByteGlyph& g = t[static_cast<std::size_t>(b)];
      g.size = static_cast<std::uint8_t>(glyph.size());
      for (std::size_t i = 0; i < glyph.size() && i < sizeof g.utf8; ++i) g.utf8[i] = glyph[i];
    }
    return t;
  }();
  return table;
}

// This is the most bytes a number's value takes before it is written as a cell:
// a sign, nineteen digits and the point.
constexpr std::size_t kNumberBytes = 24;

// Gives the most bytes a field's value can take in a row, as its cell: a text
// with every glyph of three bytes, a number of kNumberBytes.
constexpr std::size_t most_value_bytes(const Field& f) {
  return most_cell_bytes(f.type == FieldType::String ? 3 * static_cast<std::size_t>(f.width) : kNumberBytes);
}

// Gives the most bytes a card's row can take: every value, the commas between
// them and the CRLF.
constexpr std::size_t most_row_bytes() {
  std::size_t n = kCardFields.size() + 1;
  for (const Field* f : kCardFields) n += most_value_bytes(*f);
  return n;
}

// Gives the width of the widest text field of the card.
constexpr std::size_t widest_text() {
  std::size_t widest = 0;
  for (const Field* f : kCardFields)
    if (f->type == FieldType::String && static_cast<std::size_t>(f->width) > widest)
      widest = static_cast<std::size_t>(f->width);
  return widest;
}

// Writes the digits of `n` at `p` and returns the end.
char* put_digits(char* p, std::uint64_t n) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) *p++ = digits[--count];
  return p;
}

// Writes the field's value as its row writes it at `p` and returns the end:
// text in UTF-8 without its trailing blanks, a number with exactly its
// decimals, nothing when blank or zero; each written as its cell
// (put_cell()).
char* put_value(char* p, const CardRecord& card, const Field& f) {
  if (f.type == FieldType::String) {
    const auto* bytes = card.bytes.data() + f.offset;
    int n = f.width;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    if (n == 0) return p;
    const std::array<ByteGlyph, 256>& glyphs = glyph_table();
    char text[3 * widest_text()];  // each byte up to three in UTF-8
    std::size_t size = 0;
    for (int i = 0; i < n; ++i) {
      const ByteGlyph& g = glyphs[bytes[i]];
      std::memcpy(text + size, g.utf8, sizeof g.utf8);
      size += g.size;
    }
    return put_cell(p, std::string_view(text, size), CellKind::Text);
  }
  const std::int64_t units = card.units(f);
  if (units == 0) return p;
  char number[kNumberBytes];
  char* q = number;
  const std::int64_t scale = power_of_ten(f.decimals);
  const std::uint64_t magnitude = units < 0 ? static_cast<std::uint64_t>(-units) : static_cast<std::uint64_t>(units);
  if (units < 0) *q++ = '-';
  q = put_digits(q, magnitude / static_cast<std::uint64_t>(scale));
  if (f.decimals > 0) {
    *q++ = '.';
    std::uint64_t fraction = magnitude % static_cast<std::uint64_t>(scale);
    for (int i = f.decimals - 1; i >= 0; --i) {
      q[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    q += f.decimals;
  }
  return put_cell(p, std::string_view(number, static_cast<std::size_t>(q - number)), CellKind::Number);
}

std::string code_point_name(char32_t cp) {
  char name[16];
  (void)std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

// Puts a value of the input in a message, between quotes.
std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q += base::escaped_name(text);
  q += '"';
  return q;
}

// Refuses a value that its field cannot hold, for the reason `why`.
base::Outcome refused(std::string why, base::SourceLocation origin = base::SourceLocation::current()) {
  return base::Outcome::failure(kValueDoesNotFit, std::move(why), origin);
}

// This is the most combining marks on one letter whose choices are weighed for
// its nearest form; a letter with more has none.
constexpr std::size_t kMostMarksWeighed = 8;

// Frees what utf8proc allocated.
struct FreeMapped {
  void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};

// Gives the valid UTF-8 text `utf8` mapped by utf8proc as `options` say.
std::string mapped(std::string_view utf8, int options) {
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t size = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                             static_cast<utf8proc_ssize_t>(utf8.size()), &result,
                                             static_cast<utf8proc_option_t>(options));
  const std::unique_ptr<utf8proc_uint8_t, FreeMapped> owned(result);
  // A valid text is always mapped; only memory running out fails, and then
  // the text stays as it is, to be refused for the characters it holds.
  if (size < 0 || !owned) return std::string(utf8);
  return {reinterpret_cast<const char*>(owned.get()), static_cast<std::size_t>(size)};
}

// Gives the code points of the valid UTF-8 text `utf8`.
std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!base::decode_utf8(utf8, i, cp)) break;
    points.push_back(cp);
  }
  return points;
}

bool is_mark(char32_t cp) {
  const utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

bool is_letter(char32_t cp) {
  const utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
}

// Tells whether a character shows as a sign of its own (a letter, a digit, a
// punctuation mark or a symbol), and so may be named in a message as itself.
bool shows_itself(char32_t cp) {
  const utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) ||
         (c >= UTF8PROC_CATEGORY_ND && c <= UTF8PROC_CATEGORY_SO);
}

// Holds the punctuation that code page 437 lacks, and what stands for each.
struct Punctuation {
  char32_t code_point;
  std::string_view stands_for;
};
constexpr std::array<Punctuation, 7> kPunctuation{{
    {U'\u201C', "\""},   // “
    {U'\u201D', "\""},   // ”
    {U'\u2018', "'"},    // ‘
    {U'\u2019', "'"},    // ’
    {U'\u2013', "-"},    // –
    {U'\u2014', "-"},    // —
    {U'\u2026', "..."},  // …
}};

// Refuses a character that code page 437 lacks, in a message: "š cannot be
// stored: the card's character set has no such letter", the character named by
// its code point when it would not show.
base::Outcome refused_character(std::string_view character,
                                base::SourceLocation origin = base::SourceLocation::current()) {
  const std::vector<char32_t> points = code_points(character);
  const char32_t first = points.empty() ? 0 : points.front();
  const std::string name = shows_itself(first) ? std::string(character) : code_point_name(first);
  return base::Outcome::failure(nearest_cp437(character) ? kNearestLetterExists : kValueDoesNotFit,
                                name + " cannot be stored: the card's character set has no such " +
                                    (is_letter(first) ? "letter" : "character"),
                                origin);
}

base::Outcome set_text(CardRecord& card, const Field& f, std::string_view text, Unmatched unmatched,
                       std::optional<std::string>* stored_as) {
  // The apostrophe an export put before a formula-like text comes off again.
  if (text.starts_with('\'') && taken_for_formula(text)) text.remove_prefix(1);
  bool ascii = true;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!base::decode_utf8(text, i, cp)) return refused("not valid UTF-8");
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
      return refused("control character " + code_point_name(cp));
    ascii = ascii && cp < 0x80;
  }
  // A letter and the accents written after it (as macOS writes them) are
  // taken as the one letter that holds them.
  const std::string whole = ascii ? std::string(text) : composed_text(text);
  std::string bytes;
  bool replaced = false;
  std::size_t added = 0;      // the characters more that replacements took than the ones they replaced
  std::string lengthened;     // the first character replaced by more than one, in a message
  std::string lengthened_by;  // and what replaced it
  for (std::size_t i = 0; i < whole.size();) {
    // One character is taken with the marks that follow it.
    const std::size_t begin = i;
    char32_t cp = 0;
    if (!base::decode_utf8(whole, i, cp)) return refused("not valid UTF-8");
    std::size_t marks = 0;
    for (std::size_t j = i; j < whole.size();) {
      char32_t next = 0;
      if (!base::decode_utf8(whole, j, next) || !is_mark(next)) break;
      i = j;
      ++marks;
    }
    const std::string_view character = std::string_view(whole).substr(begin, i - begin);
    if (marks == 0 && !is_mark(cp)) {
      if (const auto byte = gs::terminal::unicode_to_cp437(cp)) {
        bytes += static_cast<char>(*byte);
        continue;
      }
    }
    const std::optional<std::string> nearest = unmatched == Unmatched::kNearest ? nearest_cp437(character)
                                                                                : std::nullopt;
    if (!nearest) return refused_character(character);
    if (nearest->size() > 1) {
      if (lengthened.empty()) lengthened = character, lengthened_by = *nearest;
      added += nearest->size() - 1;
    }
    bytes += *nearest;
    replaced = true;
  }
  // Trailing blanks are the field's own padding.
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  const auto width = static_cast<std::size_t>(f.width);
  if (bytes.size() > width && bytes.size() - added <= width)
    return refused(lengthened + " stored as " + lengthened_by + " makes " + std::to_string(bytes.size()) +
                   " characters, " + f.name + " holds " + std::to_string(width));
  // A text too long as it was typed is told by the characters typed.
  if (bytes.size() > width) return too_long_for(f, bytes.size() - added);
  card.set_text(f, bytes);
  if (stored_as) {
    if (replaced) {
      std::string utf8;
      for (const char b : bytes) utf8 += gs::terminal::cp437_utf8(static_cast<std::uint8_t>(b));
      *stored_as = std::move(utf8);
    }
  }
  return {};
}

base::Outcome set_number(CardRecord& card, const Field& f, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;
  const std::string_view number = text.substr(i, end - i);
  if (number.empty()) {
    card.set_units(f, 0);
    return {};
  }
  const std::int64_t max = packed_max_units(f.width);
  const std::int64_t scale = power_of_ten(f.decimals);
  std::string range(1, '-');
  range += std::to_string(max / scale);
  if (f.decimals > 0) {
    range += '.';
    range.append(static_cast<std::size_t>(f.decimals), '9');
  }
  range = range + " to " + range.substr(1);
  const base::NumberReading reading = base::read_number(number, f.decimals, max);
  if (!reading.digits || !reading.rest_blank) return refused(quoted(number) + " is not a number");
  if (reading.decimals_lost)
    return refused(quoted(number) + (f.decimals == 0 ? std::string(" is not a whole number")
                                                     : " has more than " + std::to_string(f.decimals) + " decimals"));
  if (reading.too_large) return refused(quoted(number) + " does not fit (" + range + ")");
  card.set_units(f, reading.units);
  return {};
}

}  // namespace

void append_card_row(std::string& out, const CardRecord& card) {
  char row[most_row_bytes()];
  char* p = row;
  bool first = true;
  for (const Field* f : kCardFields) {
    if (!first) *p++ = ',';
    first = false;
    p = put_value(p, card, *f);
  }
  *p++ = '\r';
  *p++ = '\n';
  out.append(row, static_cast<std::size_t>(p - row));
}

base::Outcome too_long_for(const Field& field, std::size_t characters, base::SourceLocation origin) {
  return refused(std::to_string(characters) + " characters, " + field.name + " holds " + std::to_string(field.width),
                 origin);
}

std::string composed_text(std::string_view utf8) { return mapped(utf8, UTF8PROC_STABLE | UTF8PROC_COMPOSE); }

std::optional<std::string> nearest_cp437(std::string_view character) {
  const std::vector<char32_t> given = code_points(character);
  if (given.size() == 1)
    for (const Punctuation& p : kPunctuation)
      if (p.code_point == given.front()) return std::string(p.stands_for);
  const std::vector<char32_t> points = code_points(mapped(character, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
  if (points.empty()) return std::nullopt;
  if (is_mark(points.front())) return std::string();
  const std::size_t marks = points.size() - 1;
  // Each choice of the marks to keep is tried, a bit of `kept` for each, the
  // most marks first and among as many the earlier ones.
  if (marks > kMostMarksWeighed) return std::nullopt;
  for (std::size_t keep = marks + 1; keep-- > 0;) {
    for (unsigned kept = (1U << marks); kept-- > 0;) {
      if (static_cast<std::size_t>(std::popcount(kept)) != keep) continue;
      std::string letter;
      gs::terminal::append_utf8(letter, points.front());
      for (std::size_t m = 0; m < marks; ++m)
        if (kept & (1U << (marks - 1 - m))) gs::terminal::append_utf8(letter, points[m + 1]);
      const std::vector<char32_t> one = code_points(composed_text(letter));
      if (one.size() != 1) continue;
      if (const auto byte = gs::terminal::unicode_to_cp437(one.front()))
        return std::string(1, static_cast<char>(*byte));
    }
  }
  return std::nullopt;
}

base::Outcome set_field_from_csv(CardRecord& card, const Field& field, std::string_view text, Unmatched unmatched,
                                 std::optional<std::string>* stored_as) {
  if (stored_as) stored_as->reset();
  return field.type == FieldType::String ? set_text(card, field, text, unmatched, stored_as)
                                         : set_number(card, field, text);
}

}  // namespace gs::transfer
