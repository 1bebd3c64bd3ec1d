/*
 * Builds the value in one left-to-right pass as a whole number of units, with typed digits and
 * padding zeros held to the same limit.
 */
#include "base/number_text.h"

namespace gs::base {

NumberReading read_number(std::string_view text, int decimals, std::int64_t limit) {
  NumberReading r;
  const auto most = static_cast<std::uint64_t>(limit < 0 ? 0 : limit > kNumberTextLimit ? kNumberTextLimit : limit);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // `magnitude` never exceeds `most`, so one more digit cannot overflow.
  std::uint64_t magnitude = 0;
  auto shift_in = [&](int digit) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit);
    // Once held, it stays held: with a limit of 99, "1234" goes 1, 12, 123 held at 99, then 994
    // held at 99.
    if (magnitude > most) {
      magnitude = most;
      r.too_large = true;
    }
  };
  bool point = false;
  int fraction = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    r.digits = true;
    // Extra decimals are still consumed, so `end` falls after them: at two decimals 2.500 loses
    // nothing, 2.507 does.
    if (point && fraction >= decimals) {
      if (c != '0') r.decimals_lost = true;
      continue;
    }
    shift_in(c - '0');
    if (point) ++fraction;
  }
  // Pads missing decimals: 2.5 at two decimals goes from 25 to 250, and this step too can pass the
  // limit.
  for (; fraction < decimals; ++fraction) shift_in(0);
  r.end = i;
  while (i < text.size() && text[i] == ' ') ++i;
  r.rest_blank = i == text.size();
  const auto value = static_cast<std::int64_t>(magnitude);
  r.units = negative ? -value : value;
  return r;
}

}  // namespace gs::base
