// The locator's text as the key field takes it.
#pragma once

#include <cstdint>
#include <string_view>

namespace gs::browse {

// The typed text read as a number, in units of `decimals` decimals (so
// "2.5" with two decimals is 250), exactly, in integers: blanks before it
// are passed over, then an optional minus sign, digits and one point; the
// reading stops at the first character that cannot continue the number,
// and digits beyond `decimals` after the point are dropped.  Text that is
// not a number yet (empty, a lone point or minus, letters) reads as 0.
// A number of more than 16 digits reads as the largest of 16 digits, so no
// text can overflow; the record field saturates at its own range when set.
std::int64_t locator_units(std::string_view text, int decimals);

}  // namespace gs::browse
