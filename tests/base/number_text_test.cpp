// The one reading of a number from text, as a table of texts and what each
// reads as.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.h"

namespace gs::base {
namespace {

// The cases fill these fields by position, so a new field or a changed order shifts the meaning of
// every row, and two swapped flags would still compile.
struct Reading {
  std::string_view text;
  int decimals;
  // Counted in units, not whole numbers: with 2 decimals, 99999 admits 999.99 exactly, while 1000
  // would be 100000 units and is held at 99999.
  std::int64_t limit;
  // The number times ten to the power of decimals, cut rather than rounded: 12.345 with 2 decimals
  // gives 1234.
  std::int64_t units;
  // digits tells a real zero from no number at all, since "-" also gives 0 units and a blank rest.
  // decimals_lost is set only when a digit other than zero is cut, so 12.345 sets it and 12.340
  // does not.
  bool digits, rest_blank, too_large, decimals_lost;
};

TEST(NumberText, ReadsOneSignedNumberAtTheStart) {
  constexpr std::int64_t kAny = kNumberTextLimit;
  const std::vector<Reading> cases = {
      {"", 2, kAny, 0, false, true, false, false},
      {"-", 2, kAny, 0, false, true, false, false},
      {"+", 2, kAny, 0, false, true, false, false},
      {".", 2, kAny, 0, false, true, false, false},
      {"-5", 2, kAny, -500, true, true, false, false},
      {"+5", 2, kAny, 500, true, true, false, false},
      {"  -2.5  ", 2, kAny, -250, true, true, false, false},
      {"-.5", 2, kAny, -50, true, true, false, false},
      {"5.", 2, kAny, 500, true, true, false, false},
      {"12.345", 2, kAny, 1234, true, true, false, true},
      {"12.340", 2, kAny, 1234, true, true, false, false},
      {"1987", 0, kAny, 1987, true, true, false, false},
      // A sign anywhere but right before the digits ends the number.
      {"5-", 2, kAny, 500, true, false, false, false},
      {"1-2", 0, kAny, 1, true, false, false, false},
      {"- 5", 2, kAny, 0, false, false, false, false},
      {"--5", 2, kAny, 0, false, false, false, false},
      {"+-5", 2, kAny, 0, false, false, false, false},
      {"1.2.3", 2, kAny, 120, true, false, false, false},
      {"5 5", 0, kAny, 5, true, false, false, false},
      {"abc", 0, kAny, 0, false, false, false, false},
      // Beyond the limit the magnitude is held at it, sign kept.
      {"1000", 2, 99999, 99999, true, true, true, false},
      {"-999.99", 2, 99999, -99999, true, true, false, false},
      {"-1000.5", 2, 99999, -99999, true, true, true, false},
      {"99999999999999999999999", 0, kAny, kAny, true, true, true, false},
      {"-99999999999999999999999.99", 2, kAny, -kAny, true, true, true, false},
      {"0000000000000000000000007", 0, kAny, 7, true, true, false, false},
  };
  for (const Reading& c : cases) {
    // The trace names the text in each failure, because the EXPECT checks below carry on after one
    // fails.
    SCOPED_TRACE(std::string(c.text));
    const NumberReading r = read_number(c.text, c.decimals, c.limit);
    EXPECT_EQ(r.units, c.units);
    EXPECT_EQ(r.digits, c.digits);
    EXPECT_EQ(r.rest_blank, c.rest_blank);
    EXPECT_EQ(r.too_large, c.too_large);
    EXPECT_EQ(r.decimals_lost, c.decimals_lost);
  }
}

}  // namespace
}  // namespace gs::base
