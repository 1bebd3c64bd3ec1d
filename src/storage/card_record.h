// The card record holds the seven CAR fields in their 60-byte layout, exactly as
// they are kept in memory and on disk.
//
//   kCarSport     0 10 STRING        kCarYear   44 3 DECIMAL (5 digits, 0 dec.)
//   kCarName     10 20 STRING        kCarBrand  47 10 STRING
//   kCarTeam     30 11 STRING        kCarValue  57 3 DECIMAL (3 digits, 2 dec.)
//   kCarPosition 41  3 STRING
//
// STRING fields are left-aligned and space-padded with no terminator; DECIMAL
// fields are signed packed decimal (see packed_decimal.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gs::data {

inline constexpr int kRecordLength = 60;

enum class FieldType : std::uint8_t { String, Decimal };

// A Field describes one field of the record: where it lies and how it is stored.
struct Field {
  const char* name;  // the field's name without its prefix, "SPORT"
  int offset;        // bytes from the start of the record
  int width;         // bytes
  FieldType type;
  int integer_digits;  // DECIMAL only
  int decimals;        // DECIMAL only
};

inline constexpr Field kCarSport{"SPORT", 0, 10, FieldType::String, 0, 0};
inline constexpr Field kCarName{"NAME", 10, 20, FieldType::String, 0, 0};
inline constexpr Field kCarTeam{"TEAM", 30, 11, FieldType::String, 0, 0};
inline constexpr Field kCarPosition{"POSITION", 41, 3, FieldType::String, 0, 0};
inline constexpr Field kCarYear{"YEAR", 44, 3, FieldType::Decimal, 5, 0};
inline constexpr Field kCarBrand{"BRAND", 47, 10, FieldType::String, 0, 0};
inline constexpr Field kCarValue{"VALUE", 57, 3, FieldType::Decimal, 3, 2};

// This table lists the fields in record order.
inline constexpr std::array<const Field*, 7> kCardFields{&kCarSport, &kCarName,  &kCarTeam, &kCarPosition,
                                                         &kCarYear,  &kCarBrand, &kCarValue};

// ClearTo names the lowest or highest value that CLEAR can set.
enum class ClearTo : int { Lowest = -1, Blank = 0, Highest = 1 };

// A CardRecord holds one card record.  A default record is cleared: spaces and zeros.
struct CardRecord {
  std::array<std::uint8_t, kRecordLength> bytes{};

  CardRecord() { clear(); }

  // Text of a STRING field, all of its width (padding included).
  std::string text(const Field& f) const;
  // Stores text into a STRING field: cut to the width, padded with spaces.
  void set_text(const Field& f, std::string_view value);

  // Value of a DECIMAL field in units of its last decimal (12.50 is 1250).
  std::int64_t units(const Field& f) const;
  // Stores a value in units; out-of-range values saturate (packed_decimal.h).
  void set_units(const Field& f, std::int64_t value);

  // CLEAR of one field or of every field: spaces / zero, or the lowest
  // (STRING 0x00, DECIMAL 0x89 0x99...) or highest (STRING 0xFF,
  // DECIMAL 0x09 0x99...) values.
  void clear_field(const Field& f, ClearTo to = ClearTo::Blank);
  void clear(ClearTo to = ClearTo::Blank);

  bool operator==(const CardRecord&) const = default;
};

// CLEAR of a LONG variable: 0, -2147483647 or 2147483647.
std::int32_t cleared_long(ClearTo to);

}  // namespace gs::data
