// Find in any field: the text a list looks for, and the prompt row where it
// is typed.
//
// A card has the text when one of its seven fields holds it anywhere,
// capitals and small letters alike: a to z, and the accented small letters
// of code page 437 with their capitals (ç Ç, ü Ü, é É, ä Ä, å Å, æ Æ, ö Ö,
// ñ Ñ), which the keys leave as they are (terminal::cp437_capital); the text
// fields as stored without their trailing blanks, the year and the value as
// a list row shows them (zzz9, zz9.99) without the blanks around them.
//
// The prompt takes the whole of the window's locator row inside the box
// while it is open ("FIND:", the typed text, then a word of how the search
// went), and the row is put back cell for cell when it closes.
#pragma once

#include <string>
#include <string_view>

#include "browse/browse_variants.h"
#include "storage/card_record.h"

namespace gs::browse {

// The prompt's row takes these window columns: the cells inside the box that it
// covers, "FIND:", the typed text (as wide as the widest field) and the
// word after it, centred together as "LOCATE:" is.
inline constexpr std::string_view kFindTextLabel = "FIND:";
inline constexpr std::string_view kSearchingText = "SEARCHING...";
inline constexpr std::string_view kNotFoundText = "NOT FOUND";
inline constexpr int kFindLimit = 20;  // characters of text, the width of CAR:NAME
inline constexpr int kFindWordWidth = static_cast<int>(kSearchingText.size());
inline constexpr int kPromptFirstColumn = 2;
inline constexpr int kPromptLastColumn = kWindowColumns - 1;
inline constexpr int kPromptWidth = kPromptLastColumn - kPromptFirstColumn + 1;
inline constexpr int kFindLabelColumn = screen::center_lead(kWindowColumns, static_cast<int>(kFindTextLabel.size()) +
                                                                                1 + kFindLimit + 1 + kFindWordWidth) +
                                        1;
inline constexpr int kFindFieldColumn = kFindLabelColumn + static_cast<int>(kFindTextLabel.size()) + 1;
inline constexpr int kFindWordColumn = kFindFieldColumn + kFindLimit + 1;
static_assert(kFindLimit == data::kCarName.width, "the text is as wide as the widest field");
static_assert(kNotFoundText.size() <= kSearchingText.size());
static_assert(kFindLabelColumn >= kPromptFirstColumn && kFindWordColumn + kFindWordWidth - 1 <= kPromptLastColumn,
              "the prompt lies inside the box");

// Cards a search reads in the key's order before it reads the rest of the
// file in the order of the record numbers (fewer pages for a long search).
inline constexpr int kFindCardsInOrder = 2048;

// A CardFinder tells whether cards hold a text, as find looks for it.
class CardFinder {
 public:
  // Takes the text as typed; it is folded here.
  explicit CardFinder(std::string_view text);
  // True when one of the card's seven fields holds the text; an empty text
  // is in every card.
  bool matches(const data::CardRecord& card) const;

 private:
  std::string folded_;
  bool may_be_number_ = false;  // only digits, points, minus signs, blanks or asterisks
};

}  // namespace gs::browse
