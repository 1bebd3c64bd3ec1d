/*
 * Gathers the digits in one left-to-right pass, then pads to the wanted decimals and applies the
 * sign last.
 */
#include "browse/locator.h"

namespace gs::browse {

std::int64_t locator_units(std::string_view text, int decimals) {
  constexpr int MAX_DIGITS = 16;  // with up to 2 decimals, far inside 64 bits
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::int64_t units = 0;
  int digits = 0, fraction = 0;
  bool point = false, saturated = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // A second point also ends the number here.
    if (c < '0' || c > '9') break;
    // Tested before the digit limit, so dropped decimals never saturate the number.
    if (point && fraction >= decimals) continue;  // beyond the field's decimals
    if (digits == MAX_DIGITS) {
      saturated = true;
      continue;
    }
    units = units * 10 + (c - '0');
    ++digits;
    if (point) ++fraction;
  }
  if (saturated) {
    units = 0;
    for (int d = 0; d < MAX_DIGITS; ++d) units = units * 10 + 9;
    fraction = 0;
  }
  // "-7.5" with two decimals arrives as 75 with fraction 1, becomes 750, then -750.
  for (; fraction < decimals; ++fraction) units *= 10;
  return negative ? -units : units;
}

}  // namespace gs::browse
