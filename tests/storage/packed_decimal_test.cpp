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
      {3, 1987, {0x00, 0x19, 0x87}, 1987},  // the year 1987
      {3, 1250, {0x00, 0x12, 0x50}, 1250},  // 12.50
      {3, -125, {0x80, 0x01, 0x25}, -125},  // -1.25
      {3, 0, {0x00, 0x00, 0x00}, 0},
      {3, 99999, {0x09, 0x99, 0x99}, 99999},    // largest
      {3, -99999, {0x89, 0x99, 0x99}, -99999},  // most negative
      {3, 100000, {0x09, 0x99, 0x99}, 99999},   // beyond the range: saturates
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
  r.set_text(kCarSport, "Baseball");
  r.set_units(kCarYear, 1987);
  r.clear(ClearTo::Lowest);
  for (const Field* f : kCardFields) {
    for (int i = 0; i < f->width; ++i) {
      const auto b = r.bytes[static_cast<std::size_t>(f->offset + i)];
      if (f->type == FieldType::String)
        EXPECT_EQ(b, 0x00) << f->name;
      else
        EXPECT_EQ(b, i == 0 ? 0x89 : 0x99) << f->name;
    }
  }
  r.clear(ClearTo::Highest);
  EXPECT_EQ(r.units(kCarYear), 99999);
  EXPECT_EQ(r.units(kCarValue), 99999);
  EXPECT_EQ(r.text(kCarTeam), std::string(11, '\xFF'));
  r.clear();
  EXPECT_EQ(r.text(kCarName), std::string(20, ' '));
  EXPECT_EQ(r.units(kCarValue), 0);
  EXPECT_EQ(r.bytes[57], 0);
  EXPECT_EQ(cleared_long(ClearTo::Lowest), -2147483647);
  EXPECT_EQ(cleared_long(ClearTo::Highest), 2147483647);
}

TEST(CardRecord, FieldsLieAtTheirOffsets) {
  CardRecord r;
  r.set_text(kCarPosition, "SSXX");  // cut to the width of 3
  r.set_units(kCarYear, 1987);
  r.set_units(kCarValue, -125);
  EXPECT_EQ(r.text(kCarPosition), "SSX");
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
      {"ABC", "ABCD"},                  // the padding space sorts before D
      {"9", "A"},                       // digits before letters
      {"Z", "_"},                       // underscore after Z (a lower-case fold would put it before)
      {"Z", "z_"},     {"abc", "ABD"},  // letter case does not count
      {"A", "\xC4"},                    // bytes above 127 after ASCII, unfolded
      {"\x01", " X"},
  };
  for (const auto& c : cases) {
    CardRecord a, b;
    a.set_text(kCarSport, c.lower);
    b.set_text(kCarSport, c.higher);
    EXPECT_LT(key_value(kCarBySport, a), key_value(kCarBySport, b)) << c.lower << " < " << c.higher;
  }
  CardRecord x, y;
  x.set_text(kCarSport, "hockey");
  y.set_text(kCarSport, "HOCKEY");
  EXPECT_EQ(key_value(kCarBySport, x), key_value(kCarBySport, y));
  EXPECT_EQ(x.text(kCarSport), "hockey    ");  // the record keeps the letters as typed
  EXPECT_EQ(fold_case("a\xE4z{"), "A\xE4Z{");  // only a to z fold
}

TEST(KeyOrder, NumericKeysBySignedValueAndEmptyValuesLeftOut) {
  CardRecord neg, zero, pos;
  neg.set_units(kCarValue, -125);
  pos.set_units(kCarValue, 5);
  EXPECT_LT(key_value(kCarByValue, neg), key_value(kCarByValue, zero));
  EXPECT_LT(key_value(kCarByValue, zero), key_value(kCarByValue, pos));
  EXPECT_TRUE(key_excludes(kCarByValue, zero));
  EXPECT_FALSE(key_excludes(kCarByValue, neg));
  EXPECT_TRUE(key_excludes(kCarByTeam, zero));  // a blank team
  CardRecord tab;
  tab.set_text(kCarTeam, "\t");
  EXPECT_FALSE(key_excludes(kCarByTeam, tab));  // only spaces are blank
}

}  // namespace
}  // namespace gs::data
