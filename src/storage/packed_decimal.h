// Signed packed decimal, as the card record stores its DECIMAL fields.
//
// A field of w bytes holds 2w-1 digits: the high half of the first byte is
// the sign (0 for zero and positive, 8 for negative), then the digits, most
// significant first, one per half-byte.  Values are handled as exact scaled
// integers ("units": 12.50 with two decimals is 1250); no floating point is
// used anywhere in values or totals.
#pragma once

#include <cstdint>
#include <span>

namespace gs::data {

// Largest magnitude, in units, that a packed field of `width` bytes holds
// (10^(2*width-1) - 1).  Contract: 1 <= width <= 9.
std::int64_t packed_max_units(int width);

// Reads the packed field.  A digit half-byte above 9 (which this program never
// writes) is read as 9, so every byte pattern gives a defined value.
std::int64_t unpack_decimal(std::span<const std::uint8_t> bytes);

// Writes `units` into the packed field.  A value beyond the field's range is
// stored as the largest magnitude of its sign (the field saturates rather than
// wrapping to an unrelated value).  Zero is always stored with the positive sign.
void pack_decimal(std::int64_t units, std::span<std::uint8_t> bytes);

}  // namespace gs::data
