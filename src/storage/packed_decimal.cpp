/*
 * Converts between 64-bit integers and packed decimal fields of any width the contract allows.
 * Writing limits the value to the field's range before it splits off digits, and reading accepts
 * any bytes.
 */
#include "storage/packed_decimal.h"

namespace gs::data {

std::int64_t packed_max_units(int width) {
  std::int64_t max = 1;
  // Three bytes hold five digits: 1 becomes 100000, less one is 99999.
  for (int i = 0; i < 2 * width - 1; ++i) max *= 10;
  return max - 1;
}

std::int64_t unpack_decimal(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  // Only a sign half-byte of 8 means negative; any other reads as positive.
  const bool negative = (bytes[0] >> 4) == 8;
  std::int64_t units = 0;
  auto add_digit = [&units](unsigned nibble) { units = units * 10 + (nibble > 9 ? 9 : nibble); };
  add_digit(bytes[0] & 0x0F);
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    add_digit(bytes[i] >> 4);
    add_digit(bytes[i] & 0x0F);
  }
  return negative ? -units : units;
}

void pack_decimal(std::int64_t units, std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const int width = static_cast<int>(bytes.size());
  const bool negative = units < 0;
  // The magnitude is taken without overflow even for INT64_MIN: the value
  // saturates first.
  const std::int64_t max = packed_max_units(width);
  // The range is tested before the sign is turned, since INT64_MIN has no positive counterpart.
  std::int64_t magnitude = negative ? (units < -max ? max : -units) : (units > max ? max : units);
  // The digits are filled from the least significant half-byte upwards.
  for (int i = width - 1; i >= 0; --i) {
    unsigned low = static_cast<unsigned>(magnitude % 10);
    magnitude /= 10;
    unsigned high = 0;
    // The first byte takes one digit, as its high half is kept for the sign: -1250 in three bytes
    // becomes 80 12 50.
    if (i > 0) {
      high = static_cast<unsigned>(magnitude % 10);
      magnitude /= 10;
    }
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((high << 4) | low);
  }
  bool is_zero = true;
  for (auto b : bytes) is_zero = is_zero && b == 0;
  if (negative && !is_zero) bytes[0] = static_cast<std::uint8_t>(bytes[0] | 0x80);
}

}  // namespace gs::data
