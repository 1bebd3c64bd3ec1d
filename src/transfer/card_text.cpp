#include "transfer/card_text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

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

// What a row writes for each code-page-437 byte of a text: its glyph in
// UTF-8.  Built once from the code page's own glyphs, so a row costs one
// look-up per byte.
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

// The most bytes a number's value takes before it is written as a cell: a
// sign, nineteen digits and the point.
constexpr std::size_t kNumberBytes = 24;

// The most bytes a field's value can take in a row, as its cell: a text
// with every glyph of three bytes, a number of kNumberBytes.
constexpr std::size_t most_value_bytes(const Field& f) {
  return most_cell_bytes(f.type == FieldType::String ? 3 * static_cast<std::size_t>(f.width) : kNumberBytes);
}

// The most bytes a card's row can take: every value, the commas between
// them and the CRLF.
constexpr std::size_t most_row_bytes() {
  std::size_t n = kCardFields.size() + 1;
  for (const Field* f : kCardFields) n += most_value_bytes(*f);
  return n;
}

// The width of the widest text field of the card.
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

// A value of the input in a message, between quotes.
std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q += base::escaped_name(text);
  q += '"';
  return q;
}

// A value that its field cannot hold, for the reason `why`.
base::Outcome refused(std::string why, base::SourceLocation origin = base::SourceLocation::current()) {
  return base::Outcome::failure(kValueDoesNotFit, std::move(why), origin);
}

base::Outcome set_text(CardRecord& card, const Field& f, std::string_view text) {
  // The apostrophe an export put before a formula-like text comes off again.
  if (text.starts_with('\'') && taken_for_formula(text)) text.remove_prefix(1);
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!base::decode_utf8(text, i, cp)) return refused("not valid UTF-8");
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
      return refused("control character " + code_point_name(cp));
    const auto byte = gs::terminal::unicode_to_cp437(cp);
    if (!byte) return refused(code_point_name(cp) + " is not in code page 437");
    bytes += static_cast<char>(*byte);
  }
  // Trailing blanks are the field's own padding.
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  if (bytes.size() > static_cast<std::size_t>(f.width)) return too_long_for(f, bytes.size());
  card.set_text(f, bytes);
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

base::Outcome set_field_from_csv(CardRecord& card, const Field& field, std::string_view text) {
  return field.type == FieldType::String ? set_text(card, field, text) : set_number(card, field, text);
}

}  // namespace gs::transfer
