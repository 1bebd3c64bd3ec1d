/*
 * Reads, writes and clears the fields of a card directly in its 60 bytes. Each access goes through
 * field_bytes(), which cuts the field's span out of the array by offset and width. Text is copied
 * byte for byte, while numbers pass through the packed decimal routines.
 */
#include "storage/card_record.h"

#include <algorithm>
#include <span>

#include "storage/packed_decimal.h"

namespace gs::data {

namespace {

std::span<std::uint8_t> field_bytes(std::array<std::uint8_t, kRecordLength>& bytes, const Field& f) {
  return std::span<std::uint8_t>(bytes).subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
}

std::span<const std::uint8_t> field_bytes(const std::array<std::uint8_t, kRecordLength>& bytes, const Field& f) {
  return std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(f.offset),
                                                      static_cast<std::size_t>(f.width));
}

}  // namespace

std::string CardRecord::text(const Field& f) const {
  auto b = field_bytes(bytes, f);
  return std::string(b.begin(), b.end());
}

void CardRecord::set_text(const Field& f, std::string_view value) {
  auto b = field_bytes(bytes, f);
  // Filling with spaces first wipes the tail of a longer old value, so equal texts give equal
  // records.
  std::fill(b.begin(), b.end(), std::uint8_t{' '});
  const std::size_t n = std::min(value.size(), b.size());
  std::copy_n(value.begin(), n, b.begin());
}

std::int64_t CardRecord::units(const Field& f) const { return unpack_decimal(field_bytes(bytes, f)); }

void CardRecord::set_units(const Field& f, std::int64_t value) { pack_decimal(value, field_bytes(bytes, f)); }

void CardRecord::clear_field(const Field& f, ClearTo to) {
  auto b = field_bytes(bytes, f);
  if (f.type == FieldType::String) {
    const std::uint8_t fill = to == ClearTo::Lowest ? 0x00 : to == ClearTo::Highest ? 0xFF : ' ';
    std::fill(b.begin(), b.end(), fill);
    return;
  }
  // All zero bytes are packed zero with the positive sign, the same bytes that pack_decimal()
  // writes for 0.
  if (to == ClearTo::Blank) {
    std::fill(b.begin(), b.end(), std::uint8_t{0});
    return;
  }
  // Every half-byte becomes 9, then the first byte gets its sign back: three bytes 89 99 99 read
  // as -99999, and 09 99 99 as 99999.
  std::fill(b.begin(), b.end(), std::uint8_t{0x99});
  b[0] = to == ClearTo::Lowest ? 0x89 : 0x09;
}

void CardRecord::clear(ClearTo to) {
  for (const Field* f : kCardFields) clear_field(*f, to);
}

std::int32_t cleared_long(ClearTo to) {
  switch (to) {
    // The lowest value is one above the 32-bit minimum, so it mirrors the highest and can be
    // negated without overflow.
    case ClearTo::Lowest: return -2147483647;
    case ClearTo::Highest: return 2147483647;
    case ClearTo::Blank: break;
  }
  return 0;
}

}  // namespace gs::data
