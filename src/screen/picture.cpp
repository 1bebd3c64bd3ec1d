/*
 * Turns numbers, dates and texts into strings for display, each result depending on its arguments
 * alone. A number that does not fit becomes asterisks, so no wrong value is shown, while a text is
 * simply cut.
 */
#include "screen/picture.h"

#include <cstdio>

namespace gs::screen {

std::string format_number(const Picture& picture, std::int64_t units, int value_decimals) {
  // The value is brought to the picture's decimals, dropping extra digits.
  std::int64_t v = units;
  // Division truncates toward zero: -5 with one decimal, shown without decimals, becomes 0 and so
  // gets no minus sign.
  for (int d = value_decimals; d > picture.decimals; --d) v /= 10;
  for (int d = value_decimals; d < picture.decimals; ++d) v *= 10;
  const bool negative = v < 0;
  // Negating in unsigned arithmetic also works for the lowest int64 value, which has no positive
  // counterpart.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  auto stars = [&picture] { return std::string(static_cast<std::size_t>(picture.width), '*'); };
  if (picture.integer_digits < 0) return stars();
  // The text is written from its right end: the fraction, the point, the
  // integer digits (at least `always` of them), the sign, and blanks before.
  const auto integer_places = static_cast<std::size_t>(picture.integer_digits);
  const std::size_t size = integer_places + (picture.decimals > 0 ? static_cast<std::size_t>(picture.decimals) + 1 : 0);
  std::string text(size, ' ');
  std::size_t at = size;
  for (int d = 0; d < picture.decimals; ++d) {
    text[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (picture.decimals > 0) text[--at] = '.';
  std::size_t digits = 0;
  // With "zz9.99", 1250 gives " 12.50" and -1250 gives "-12.50"; -12345 fills all three integer
  // places, leaving none for the sign, and gives "******".
  while (magnitude > 0 || static_cast<int>(digits) < picture.always) {
    if (digits == integer_places) return stars();  // more digits than the picture holds
    text[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  }
  if (negative) {
    if (digits == integer_places) return stars();
    text[--at] = '-';
  }
  return text;
}

std::string format_date(const Date& date) {
  // The second remainder brings a negative year into 0-99: -1 gives 99.
  char buf[16];
  (void)std::snprintf(buf, sizeof buf, "%2d/%02d/%02d", date.month % 100, date.day % 100,
                      ((date.year % 100) + 100) % 100);
  return buf;
}

std::string centred_text(std::string_view text, int width) {
  if (width <= 0) return {};
  // The cut comes before the trim, so leading blanks use up width: "  abcd" in 4 keeps only "ab",
  // returned as " ab ".
  std::string field(text.substr(0, static_cast<std::size_t>(width)));
  field.resize(static_cast<std::size_t>(width), ' ');
  const auto first = field.find_first_not_of(' ');
  if (first == std::string::npos) return std::string(static_cast<std::size_t>(width), ' ');
  const auto last = field.find_last_not_of(' ');
  const std::string core = field.substr(first, last - first + 1);
  const int lead = center_lead(width, static_cast<int>(core.size()));
  std::string out(static_cast<std::size_t>(lead), ' ');
  out += core;
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

}  // namespace gs::screen
