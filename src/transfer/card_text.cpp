#include "transfer/card_text.h"

#include <cstdint>
#include <cstdio>

#include "data/packed_decimal.h"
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

// Whether a spreadsheet would take a cell of this text for a formula: it
// begins, after any apostrophes, with '=', '+', '-', '@', a tab or a
// carriage return.  Such a text is written with one apostrophe before it,
// the form spreadsheets show as text; counting the apostrophes already
// there lets a text that itself begins with one come back exactly.
bool runs_in_a_spreadsheet(std::string_view text) {
  const auto first = text.find_first_not_of('\'');
  if (first == std::string_view::npos) return false;
  const char c = text[first];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// The field's value as its row writes it: text in UTF-8 without its trailing
// blanks, a number with exactly its decimals, "" when blank or zero.
void append_value(std::string& out, const CardRecord& card, const Field& f) {
  if (f.type == FieldType::String) {
    const auto* bytes = card.bytes.data() + f.offset;
    int n = f.width;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    char text[3 * 20];  // the widest field, each byte up to three in UTF-8
    std::size_t size = 0;
    for (int i = 0; i < n; ++i) {
      const std::string_view glyph = gs::terminal::cp437_utf8(bytes[i]);
      for (char c : glyph) text[size++] = c;
    }
    const std::string_view value(text, size);
    if (runs_in_a_spreadsheet(value)) append_csv_field(out, std::string(1, '\'') + std::string(value));
    else append_csv_field(out, value);
    return;
  }
  const std::int64_t units = card.units(f);
  if (units == 0) return;
  const std::int64_t scale = power_of_ten(f.decimals);
  const std::int64_t magnitude = units < 0 ? -units : units;
  if (units < 0) out += '-';
  out += std::to_string(magnitude / scale);
  if (f.decimals > 0) {
    out += '.';
    const std::string fraction = std::to_string(magnitude % scale);
    out.append(static_cast<std::size_t>(f.decimals) - fraction.size(), '0');
    out += fraction;
  }
}

// Decodes one UTF-8 character at `i`; false when the bytes are not valid
// UTF-8 (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate or a value beyond U+10FFFF).
bool decode_utf8(std::string_view s, std::size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int more = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  if ((b0 & 0xE0) == 0xC0) {
    cp = b0 & 0x1F;
    more = 1;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    cp = b0 & 0x0F;
    more = 2;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    cp = b0 & 0x07;
    more = 3;
    min = 0x10000;
  } else {
    return false;
  }
  if (i + static_cast<std::size_t>(more) >= s.size()) return false;
  for (int k = 1; k <= more; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(more) + 1;
  return true;
}

std::string code_point_name(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q += text;
  q += '"';
  return q;
}

std::string set_text(CardRecord& card, const Field& f, std::string_view text) {
  // The apostrophe an export put before a formula-like text comes off again.
  if (text.starts_with('\'') && runs_in_a_spreadsheet(text)) text.remove_prefix(1);
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!decode_utf8(text, i, cp)) return "not valid UTF-8";
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return "control character " + code_point_name(cp);
    const auto byte = gs::terminal::unicode_to_cp437(cp);
    if (!byte) return code_point_name(cp) + " is not in code page 437";
    bytes += static_cast<char>(*byte);
  }
  // Trailing blanks are the field's own padding.
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  if (bytes.size() > static_cast<std::size_t>(f.width)) return too_long_for(f, bytes.size());
  card.set_text(f, bytes);
  return "";
}

std::string set_number(CardRecord& card, const Field& f, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;
  const std::string_view number = text.substr(i, end - i);
  if (number.empty()) {
    card.set_units(f, 0);
    return "";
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
  std::size_t p = 0;
  bool negative = false;
  if (number[p] == '+' || number[p] == '-') negative = number[p++] == '-';
  std::int64_t units = 0;
  bool digits = false, too_big = false, lost = false;
  for (; p < number.size() && number[p] >= '0' && number[p] <= '9'; ++p) {
    digits = true;
    units = units * 10 + (number[p] - '0');
    if (units > max) too_big = true, units = max;
  }
  int decimals = 0;
  if (p < number.size() && number[p] == '.') {
    for (++p; p < number.size() && number[p] >= '0' && number[p] <= '9'; ++p) {
      digits = true;
      if (decimals < f.decimals) {
        ++decimals;
        units = units * 10 + (number[p] - '0');
      } else if (number[p] != '0') {
        lost = true;  // a digit the field cannot hold; trailing zeros lose nothing
      }
    }
  }
  if (!digits || p != number.size()) return quoted(number) + " is not a number";
  if (lost)
    return quoted(number) + (f.decimals == 0 ? std::string(" is not a whole number")
                                             : " has more than " + std::to_string(f.decimals) + " decimals");
  for (; decimals < f.decimals; ++decimals) units *= 10;
  if (too_big || units > max) return quoted(number) + " does not fit (" + range + ")";
  card.set_units(f, negative ? -units : units);
  return "";
}

}  // namespace

void append_card_row(std::string& out, const CardRecord& card) {
  bool first = true;
  for (const Field* f : CARD_FIELDS) {
    if (!first) out += ',';
    first = false;
    append_value(out, card, *f);
  }
  out += "\r\n";
}

std::string too_long_for(const Field& field, std::size_t characters) {
  return std::to_string(characters) + " characters, " + field.name + " holds " + std::to_string(field.width);
}

std::string set_field_from_csv(CardRecord& card, const Field& field, std::string_view text) {
  return field.type == FieldType::String ? set_text(card, field, text) : set_number(card, field, text);
}

}  // namespace gs::transfer
