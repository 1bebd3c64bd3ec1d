// A field's text back into the card: a value its field holds is taken, any
// other is refused with the reason, captured where the text was judged, and
// leaves the card as it was.
#include "transfer/card_text.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/card_record.h"
#include "support/test_card.h"

namespace gs::transfer {
namespace {

using gs::testing::TestCard;

TEST(CardText, AFieldTakesTheValuesItHoldsAndRefusesTheRestWithTheReason) {
  struct Case {
    const data::Field* field;
    const char* text;
    const char* reason;  // "" when the field takes the value
    TestCard taken;      // the card after a value taken
  };
  const TestCard before{.sport = "Golf", .name = "Woods, Tiger", .year = 1997, .value = 12345};
  const Case cases[] = {
      {&data::kCarName,
       "Nicklaus, Jack",
       "",
       {.sport = "Golf", .name = "Nicklaus, Jack", .year = 1997, .value = 12345}},
      {&data::kCarName, "'=SUM(A1)", "", {.sport = "Golf", .name = "=SUM(A1)", .year = 1997, .value = 12345}},
      {&data::kCarYear, " 1986 ", "", {.sport = "Golf", .name = "Woods, Tiger", .year = 1986, .value = 12345}},
      {&data::kCarValue, "", "", {.sport = "Golf", .name = "Woods, Tiger", .year = 1997}},
      {&data::kCarName, "Abcdefghijklmnopqrstu", "21 characters, NAME holds 20", {}},
      {&data::kCarBrand, "\xE2\x82\xAC", "U+20AC is not in code page 437", {}},
      {&data::kCarTeam, "a\tb", "control character U+0009", {}},
      {&data::kCarTeam, "\xC3", "not valid UTF-8", {}},
      {&data::kCarYear, "19x7", "\"19x7\" is not a number", {}},
      {&data::kCarYear, "1997.5", "\"1997.5\" is not a whole number", {}},
      {&data::kCarValue, "1.255", "\"1.255\" has more than 2 decimals", {}},
      {&data::kCarValue, "1000", "\"1000\" does not fit (-999.99 to 999.99)", {}},
  };
  for (const Case& c : cases) {
    data::CardRecord card = before.record();
    const base::Outcome fits = set_field_from_csv(card, *c.field, c.text);
    const std::string what = std::string(c.field->name) + " " + c.text;
    if (*c.reason == '\0') {
      EXPECT_TRUE(fits.ok()) << what << ": " << fits.text();
      EXPECT_EQ(card.bytes, c.taken.record().bytes) << what;
      continue;
    }
    EXPECT_EQ(fits.code(), kValueDoesNotFit) << what;
    EXPECT_EQ(fits.text(), c.reason) << what;
    EXPECT_TRUE(std::string(fits.origin().file_name()).ends_with("transfer/card_text.cpp")) << what;
    EXPECT_EQ(card.bytes, before.record().bytes) << what;
  }
}

TEST(CardText, ATextCutShortIsToldByTheLengthItWasReadWith) {
  const base::Outcome cut = too_long_for(data::kCarName, 2000);
  EXPECT_EQ(cut.code(), kValueDoesNotFit);
  EXPECT_EQ(cut.text(), "2000 characters, NAME holds 20");
  EXPECT_TRUE(std::string(cut.origin().file_name()).ends_with("transfer/card_text_test.cpp"));
}

}  // namespace
}  // namespace gs::transfer
