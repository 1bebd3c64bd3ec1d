/*
 * Checks that a fault travels unchanged from where it is made, through copies, a prefixed
 * retelling and a Result, and that no fault can pass for success.
 */
#include "base/outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace gs::base {
namespace {

// The origin test looks for this function's name, so the failure must be made here and a rename
// must reach that test too.
Outcome fail_here(int code) { return Outcome::failure(code, "DISK FULL"); }

Result<int> half_of(int n) {
  // A negative odd n leaves -1, which the comparison with 0 also catches.
  if (n % 2 != 0) return Outcome::failure(35, std::to_string(n) + " is odd");
  return n / 2;
}

TEST(Outcome, SuccessHasNoCodeNoText) {
  const Outcome outcome;
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.code(), 0);
  EXPECT_EQ(outcome.text(), "");
}

TEST(Outcome, FaultKeepsItsCodeTextAndOriginWhenPassedOnAndTold) {
  const Outcome met = fail_here(39);
  const Outcome passed_on = met;
  const Outcome told = passed_on.told_as("report.txt: ");
  EXPECT_FALSE(told.ok());
  EXPECT_EQ(told.code(), 39);
  EXPECT_EQ(told.text(), "report.txt: DISK FULL");
  EXPECT_EQ(met.text(), "DISK FULL");
  EXPECT_STREQ(told.origin().function_name(), met.origin().function_name());
  EXPECT_EQ(told.origin().line(), met.origin().line());
  // A search, not an equality, since compilers may spell the function name with its signature.
  EXPECT_NE(std::string(told.origin().function_name()).find("fail_here"), std::string::npos);
}

TEST(Outcome, ACodeOfZeroIsStillAFault) {
  const Outcome outcome = Outcome::failure(0, "no code was given");
  EXPECT_FALSE(outcome.ok());
  // Code 0 is what success reports, so a failure given 0 must carry another code.
  EXPECT_NE(outcome.code(), 0);
}

TEST(Result, CarriesTheValueOrTheFault) {
  const Result<int> half = half_of(8);
  // ASSERT stops the test before the dereference below, which needs a value.
  ASSERT_TRUE(half.ok());
  EXPECT_EQ(*half, 4);
  EXPECT_TRUE(half.outcome().ok());

  const Result<int> odd = half_of(7);
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.code(), 35);
  EXPECT_EQ(odd.text(), "7 is odd");
}

TEST(Result, MadeFromSuccessWithoutAValueIsAFault) {
  const Result<std::string> nothing{Outcome{}};
  EXPECT_FALSE(nothing.ok());
  EXPECT_NE(nothing.code(), 0);
}

}  // namespace
}  // namespace gs::base
