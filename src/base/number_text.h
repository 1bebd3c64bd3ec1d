// Reading a decimal number from text: the one rule by which the locator,
// the run time's fields and the CSV reader take a typed or stored number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gs::base {

// A reading gives no larger magnitude than this: eighteen nines, so that any
// number of a card's fields, and the values in units that hold them, fit
// with room to spare.
inline constexpr std::int64_t kNumberTextLimit = 999'999'999'999'999'999;

// A NumberReading holds a number as read_number() found it.
struct NumberReading {
  std::int64_t units = 0;      // the value in units of the last kept decimal (2.5 with 2 decimals is 250)
  std::size_t end = 0;         // the first character after the number
  bool digits = false;         // at least one digit was read
  bool rest_blank = false;     // only blanks follow the number
  bool too_large = false;      // the magnitude went beyond the limit and was held at it
  bool decimals_lost = false;  // a digit other than 0 beyond the kept decimals was dropped
};

// Reads the number at the start of `text`: blanks before it are passed
// over, then one sign ('+' or '-') may stand right before the digits, then
// digits with at most one point among them.  The reading stops at the first
// character that cannot continue the number, so a sign anywhere else ends
// it.  Digits beyond `decimals` after the point are dropped, and a
// magnitude beyond `limit` (at most kNumberTextLimit) is held at `limit`.
// A text without a digit there (empty, a lone sign or point, letters)
// reads as 0.
NumberReading read_number(std::string_view text, int decimals, std::int64_t limit = kNumberTextLimit);

}  // namespace gs::base
