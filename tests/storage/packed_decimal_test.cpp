// Packed decimal fields and the order of key values, case by case.
#include <gtest/gtest.h>

#include <vector>

#include "storage/card_record.h"
#include "storage/keys.h"
#include "storage/packed_decimal.h"

namespace gs::data {
namespace {

struct PackCase {
  int width;
  std::int64_t units;
  std::vector<std::uint8_t> bytes;
  std::int64_t read_back;  // what unpacking the bytes gives
};

TEST(PackedDecimal, PacksAndUnpacksExactly) {
  const std::vector<PackCase> cases = {
      {3, 1987, {0x00, 0x19, 0x87}, 1987},          // the year 1987
      {3, 1250, {0x00, 0x12, 0x50}, 1250},          // 12.50
      {3, -125, {0x80, 0x01, 0x25}, -125},          // -1.25
      {3, 0, {0x00, 0x00, 0x00}, 0},
      {3, 99999, {0x09, 0x99, 0x99}, 99999},        // largest
      {3, -99999, {0x89, 0x99, 0x99}, -99999},      // most negative
      {3, 100000, {0x09, 0x99, 0x99}, 99999},       // beyond the range: saturates
      {3, -1234567, {0x89, 0x99, 0x99}, -99999},
      {3, INT64_MIN, {0x89, 0x99, 0x99}, -99999},
      {1, 7, {0x07}, 7},
      {1, -7, {0x87}, -7},
      {2, 123, {0x01, 0x23}, 123},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.width), 0xEE);
    pack_decimal(c.units, out);
    EXPECT_EQ(out, c.bytes) << "units " << c.units;
    EXPECT_EQ(unpack_decimal(c.bytes), c.read_back) << "units " << c.units;
  }
}

TEST(PackedDecimal, ReadsEveryBytePatternToADefinedValue) {
  const std::vector<std::uint8_t> negative_zero = {0x80, 0x00, 0x00};
  EXPECT_EQ(unpack_decimal(negative_zero), 0);
  const std::vector<std::uint8_t> bad_digits = {0x0F, 0xAB, 0x12};
  EXPECT_EQ(unpack_decimal(bad_digits), 99912);
}

TEST(CardRecord, ClearsToBlankLowestAndHighest) {
  CardRecord r;
  r.set_text(CAR_SPORT, "Baseball");
  r.set_units(CAR_YEAR, 1987);
  r.clear(ClearTo::Lowest);
  for (const Field* f : CARD_FIELDS) {
    for (int i = 0; i < f->width; ++i) {
      const auto b = r.bytes[static_cast<std::size_t>(f->offset + i)];
      if (f->type == FieldType::String) EXPECT_EQ(b, 0x00) << f->name;
      else EXPECT_EQ(b, i == 0 ? 0x89 : 0x99) << f->name;
    }
  }
  r.clear(ClearTo::Highest);
  EXPECT_EQ(r.units(CAR_YEAR), 99999);
  EXPECT_EQ(r.units(CAR_VALUE), 99999);
  EXPECT_EQ(r.text(CAR_TEAM), std::string(11, '\xFF'));
  r.clear();
  EXPECT_EQ(r.text(CAR_NAME), std::string(20, ' '));
  EXPECT_EQ(r.units(CAR_VALUE), 0);
  EXPECT_EQ(r.bytes[57], 0);
  EXPECT_EQ(cleared_long(ClearTo::Lowest), -2147483647);
  EXPECT_EQ(cleared_long(ClearTo::Highest), 2147483647);
}

TEST(CardRecord, FieldsLieAtTheirOffsets) {
  CardRecord r;
  r.set_text(CAR_POSITION, "SSXX");  // cut to the width of 3
  r.set_units(CAR_YEAR, 1987);
  r.set_units(CAR_VALUE, -125);
  EXPECT_EQ(r.text(CAR_POSITION), "SSX");
  EXPECT_EQ(r.bytes[44], 0x00);
  EXPECT_EQ(r.bytes[45], 0x19);
  EXPECT_EQ(r.bytes[46], 0x87);
  EXPECT_EQ(r.bytes[57], 0x80);
  EXPECT_EQ(r.bytes[58], 0x01);
  EXPECT_EQ(r.bytes[59], 0x25);
  EXPECT_EQ(r.bytes[47], ' ');  // the brand next to the year is untouched
}

struct OrderCase {
  const char* lower;
  const char* higher;  // strictly after `lower` in the key's order
};

TEST(KeyOrder, TextKeysCompareFoldedPaddedBytes) {
  const std::vector<OrderCase> cases = {
      {"ABC", "ABCD"},     // the padding space sorts before D
      {"9", "A"},          // digits before letters
      {"Z", "_"},          // underscore after Z (a lower-case fold would put it before)
      {"Z", "z_"},
      {"abc", "ABD"},      // letter case does not count
      {"A", "\xC4"},       // bytes above 127 after ASCII, unfolded
      {"\x01", " X"},
  };
  for (const auto& c : cases) {
    CardRecord a, b;
    a.set_text(CAR_SPORT, c.lower);
    b.set_text(CAR_SPORT, c.higher);
    EXPECT_LT(key_value(CAR_BY_SPORT, a), key_value(CAR_BY_SPORT, b)) << c.lower << " < " << c.higher;
  }
  CardRecord x, y;
  x.set_text(CAR_SPORT, "hockey");
  y.set_text(CAR_SPORT, "HOCKEY");
  EXPECT_EQ(key_value(CAR_BY_SPORT, x), key_value(CAR_BY_SPORT, y));
  EXPECT_EQ(x.text(CAR_SPORT), "hockey    ");  // the record keeps the letters as typed
  EXPECT_EQ(fold_case("a\xE4z{"), "A\xE4Z{");   // only a to z fold
}

TEST(KeyOrder, NumericKeysBySignedValueAndEmptyValuesLeftOut) {
  CardRecord neg, zero, pos;
  neg.set_units(CAR_VALUE, -125);
  pos.set_units(CAR_VALUE, 5);
  EXPECT_LT(key_value(CAR_BY_VALUE, neg), key_value(CAR_BY_VALUE, zero));
  EXPECT_LT(key_value(CAR_BY_VALUE, zero), key_value(CAR_BY_VALUE, pos));
  EXPECT_TRUE(key_excludes(CAR_BY_VALUE, zero));
  EXPECT_FALSE(key_excludes(CAR_BY_VALUE, neg));
  EXPECT_TRUE(key_excludes(CAR_BY_TEAM, zero));  // a blank team
  CardRecord tab;
  tab.set_text(CAR_TEAM, "\t");
  EXPECT_FALSE(key_excludes(CAR_BY_TEAM, tab));  // only spaces are blank
}

}  // namespace
}  // namespace gs::data
