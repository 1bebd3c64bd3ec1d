// A field's text back into the card: a value its field holds is taken, any
// other is refused with the reason, captured where the text was judged, and
// leaves the card as it was.
#include "transfer/card_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/card_record.h"
#include "support/test_card.h"
#include "terminal/cp437.h"

namespace gs::transfer {
namespace {

using gs::testing::TestCard;

// Each row runs on a fresh record of the same card, so no row depends on the one before it. A
// taken value and a refused one are both judged on the whole record's bytes, which catches a write
// that strays into a neighbouring field as well as a wrong value in the field itself.
TEST(CardText, AFieldTakesTheValuesItHoldsAndRefusesTheRestWithTheReason) {
  struct Case {
    const data::Field* field;
    const char* text;
    const char* reason;  // "" when the field takes the value
    TestCard taken;      // the card after a value taken
  };
  // Values are held in hundredths, so 12345 is 123.45.
  const TestCard before{.sport = "Golf", .name = "Woods, Tiger", .year = 1997, .value = 12345};
  // Among the taken rows, the apostrophe before =SUM(A1) is dropped, the blanks round 1986 are
  // ignored, and an empty text sets VALUE to zero, the number a TestCard has when none is given.
  // Among the refused, 1000 is one hundredth past the highest value, 999.99. A refused row leaves
  // `taken` empty because the loop doesn't read it there.
  const Case cases[] = {
      {&data::kCarName,
       "Nicklaus, Jack",
       "",
       {.sport = "Golf", .name = "Nicklaus, Jack", .year = 1997, .value = 12345}},
      {&data::kCarName, "'=SUM(A1)", "", {.sport = "Golf", .name = "=SUM(A1)", .year = 1997, .value = 12345}},
      {&data::kCarYear, " 1986 ", "", {.sport = "Golf", .name = "Woods, Tiger", .year = 1986, .value = 12345}},
      {&data::kCarValue, "", "", {.sport = "Golf", .name = "Woods, Tiger", .year = 1997}},
      {&data::kCarName, "Abcdefghijklmnopqrstu", "21 characters, NAME holds 20", {}},
      {&data::kCarBrand,
       "\xE2\x82\xAC",
       "\xE2\x82\xAC cannot be stored: the card's character set has no such character",
       {}},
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
    // Just the end of the path is compared, because what stands before it depends on how the build
    // names its source files.
    EXPECT_TRUE(std::string(fits.origin().file_name()).ends_with("transfer/card_text.cpp")) << what;
    EXPECT_EQ(card.bytes, before.record().bytes) << what;
  }
}

TEST(CardText, ATextCutShortIsToldByTheLengthItWasReadWith) {
  // The length is passed in by itself, with no text to count, so the message must repeat the 2000
  // it was given.
  const base::Outcome cut = too_long_for(data::kCarName, 2000);
  EXPECT_EQ(cut.code(), kValueDoesNotFit);
  EXPECT_EQ(cut.text(), "2000 characters, NAME holds 20");
  // The outcome's origin is the place that called too_long_for, here this test, whereas the
  // refusals in the test above originate in card_text.cpp.
  EXPECT_TRUE(std::string(cut.origin().file_name()).ends_with("transfer/card_text_test.cpp"));
}

TEST(CardText, ATextIsComposedSoThatALetterAndItsAccentsAreOne) {
  struct Case {
    std::string_view given, composed;
  };
  // Both sides are UTF-8 bytes. In the row with two marks the acute is typed before the dot below,
  // yet canonical order puts the dot first: e and U+0323 become U+1EB9, and the acute stays a
  // separate mark because no single character holds all three.
  const Case cases[] = {
      {"Rene\xCC\x81", "Ren\xC3\xA9"},                // e and U+0301: é
      {"Mu\xCC\x88ller", "M\xC3\xBCller"},            // u and U+0308: ü
      {"A\xCC\x8A", "\xC3\x85"},                      // A and U+030A: Å
      {"\xE2\x84\xAB", "\xC3\x85"},                   // the angstrom sign is Å
      {"Ren\xC3\xA9", "Ren\xC3\xA9"},                 // composed already
      {"q\xCC\x81", "q\xCC\x81"},                     // no q with an acute
      {"e\xCC\x81\xCC\xA3", "\xE1\xBA\xB9\xCC\x81"},  // the dot below first, then what holds it: U+1EB9
      {"", ""},
      {"Golf", "Golf"},
  };
  for (const Case& c : cases) EXPECT_EQ(composed_text(c.given), c.composed) << c.given;
  // The glyph of every byte stays as it is, so that an export imports again
  // exactly.
  for (int b = 0; b < 256; ++b) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end; the cast narrows just the argument.
    const std::string_view glyph = gs::terminal::cp437_utf8(static_cast<std::uint8_t>(b));
    EXPECT_EQ(composed_text(glyph), glyph) << "byte " << b;
  }
}

TEST(CardText, ACharacterTheCodePageLacksHasItsNearestFormOrNone) {
  struct Case {
    std::string_view character;
    // An empty string and std::nullopt are different answers: the first says that nothing is left
    // once the marks are gone, the second that there is no nearest form at all.
    std::optional<std::string> nearest;  // code-page-437 bytes
  };
  // Which mark survives depends on the letters the code page has, not on the order of the marks: ǘ
  // loses its outer acute and stays ü, while ắ loses its inner breve and stays á. The strokes of ø
  // and ł are not combining marks, so there is nothing to take off and no nearest form.
  const Case cases[] = {
      {"\xC5\xA1", "s"},                 // š
      {"\xC5\xA0", "S"},                 // Š
      {"\xC4\x8D", "c"},                 // č
      {"\xC7\x98", "\x81"},              // ǘ: ü, its diaeresis kept
      {"\xE1\xBA\xAF", "\xA0"},          // ắ: á, its acute kept
      {"\xE1\xBA\xB9\xCC\x81", "\x82"},  // ẹ́: é
      {"q\xCC\x81", "q"},                // q with an acute
      {"\xCC\x81", ""},                  // an acute on no letter
      {"\xE2\x80\x9C", "\""},
      {"\xE2\x80\x9D", "\""},  // “ ”
      {"\xE2\x80\x98", "'"},
      {"\xE2\x80\x99", "'"},  // ‘ ’
      {"\xE2\x80\x93", "-"},
      {"\xE2\x80\x94", "-"},           // – —
      {"\xE2\x80\xA6", "..."},         // …
      {"\xE2\x82\xAC", std::nullopt},  // €
      {"\xC3\xB8", std::nullopt},      // ø
      {"\xC5\x82", std::nullopt},      // ł
      {"\xE2\x80\x8B", std::nullopt},  // a zero-width space
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_cp437(c.character), c.nearest) << c.character;
}

TEST(CardText, ATextIsComposedThenRefusedOrTransliteratedForACharacterTheCodePageLacks) {
  struct Case {
    std::string_view text;
    // With kRefused a character that has a nearest form still stops the text, under
    // kNearestLetterExists; with kNearest it is replaced and the text goes on.
    Unmatched unmatched;
    std::string_view stored;          // code-page-437 bytes, when taken
    std::optional<std::string> told;  // the text as stored, when a character was replaced
    int code;                         // 0 when taken
    std::string_view reason;
  };
  // The length is judged twice. 17 letters and an ellipsis become 20 characters and fit; 18
  // letters become 21 and are refused for what the replacement makes of them; 21 letters and an
  // ellipsis are already 22 as typed and are told so. A literal is split after \x9C because the B
  // of Big would otherwise be read as another hex digit.
  const Case cases[] = {
      {"Rene\xCC\x81 Robert", Unmatched::kRefused, "Ren\x82 Robert", std::nullopt, 0, ""},
      {"Rene\xCC\x81 Robert", Unmatched::kNearest, "Ren\x82 Robert", std::nullopt, 0, ""},
      {"Pavel Bure\xC5\xA1", Unmatched::kRefused, "", std::nullopt, kNearestLetterExists,
       "\xC5\xA1 cannot be stored: the card's character set has no such letter"},
      {"Pavel Bure\xC5\xA1", Unmatched::kNearest, "Pavel Bures", "Pavel Bures", 0, ""},
      {"\xE2\x80\x9C"
       "Big\xE2\x80\x9D \xE2\x80\x94 Ed",
       Unmatched::kRefused, "", std::nullopt, kNearestLetterExists,
       "\xE2\x80\x9C cannot be stored: the card's character set has no such character"},
      {"\xE2\x80\x9C"
       "Big\xE2\x80\x9D \xE2\x80\x94 Ed",
       Unmatched::kNearest, "\"Big\" - Ed", "\"Big\" - Ed", 0, ""},
      {"D\xC3\xBC\xC5\xA1 Ann\xE2\x80\xA6", Unmatched::kNearest, "D\x81s Ann...", "D\xC3\xBCs Ann...", 0, ""},
      {"Abcdefghijklmnopq\xE2\x80\xA6", Unmatched::kNearest, "Abcdefghijklmnopq...", "Abcdefghijklmnopq...", 0, ""},
      {"Abcdefghijklmnopqr\xE2\x80\xA6", Unmatched::kNearest, "", std::nullopt, kValueDoesNotFit,
       "\xE2\x80\xA6 stored as ... makes 21 characters, NAME holds 20"},
      {"Abcdefghijklmnopqrstu\xE2\x80\xA6", Unmatched::kNearest, "", std::nullopt, kValueDoesNotFit,
       "22 characters, NAME holds 20"},  // as typed
      {"Bj\xC3\xB8rn", Unmatched::kNearest, "", std::nullopt, kValueDoesNotFit,
       "\xC3\xB8 cannot be stored: the card's character set has no such letter"},
      {"Ann\xE2\x80\x8B", Unmatched::kRefused, "", std::nullopt, kValueDoesNotFit,
       "U+200B cannot be stored: the card's character set has no such character"},
      {"Jaq\xCC\x81", Unmatched::kRefused, "", std::nullopt, kNearestLetterExists,
       "q\xCC\x81 cannot be stored: the card's character set has no such letter"},
  };
  for (const Case& c : cases) {
    data::CardRecord card = TestCard{.name = "Before"}.record();
    // Seeded with a text that no row expects, so a taken row with nothing replaced passes only if
    // the call itself resets it to std::nullopt.
    std::optional<std::string> told = "not told";
    const base::Outcome fits = set_field_from_csv(card, data::kCarName, c.text, c.unmatched, &told);
    const std::string what = std::string(c.text) + (c.unmatched == Unmatched::kNearest ? " transliterated" : "");
    if (c.code == 0) {
      EXPECT_TRUE(fits.ok()) << what << ": " << fits.text();
      // The field is padded with blanks to its 20 bytes. `stored` must not be longer than that, or
      // the unsigned subtraction would wrap; the longest row is exactly 20 and gets no blanks.
      EXPECT_EQ(card.text(data::kCarName), std::string(c.stored) + std::string(20 - c.stored.size(), ' ')) << what;
      EXPECT_EQ(told, c.told) << what;
      continue;
    }
    EXPECT_EQ(fits.code(), c.code) << what;
    EXPECT_EQ(fits.text(), c.reason) << what;
    // The 6 letters of Before and 14 blanks fill the field as it was before the refusal.
    EXPECT_EQ(card.text(data::kCarName), "Before" + std::string(14, ' ')) << what;
  }
}

}  // namespace
}  // namespace gs::transfer
