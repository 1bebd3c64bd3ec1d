// Find in any field: the text a list looks for, and the prompt row where it
// is typed.
//
// A card has the text when one of its seven fields holds it anywhere:
// letter case folded as the keys fold it (a to z as capitals), the text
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
inline constexpr std::string_view FIND_TEXT_LABEL = "FIND:";
inline constexpr std::string_view SEARCHING_TEXT = "SEARCHING...";
inline constexpr std::string_view NOT_FOUND_TEXT = "NOT FOUND";
inline constexpr int FIND_LIMIT = 20;  // characters of text, the width of CAR:NAME
inline constexpr int FIND_WORD_WIDTH = static_cast<int>(SEARCHING_TEXT.size());
inline constexpr int PROMPT_FIRST_COLUMN = 2;
inline constexpr int PROMPT_LAST_COLUMN = WINDOW_COLUMNS - 1;
inline constexpr int PROMPT_WIDTH = PROMPT_LAST_COLUMN - PROMPT_FIRST_COLUMN + 1;
inline constexpr int FIND_LABEL_COLUMN =
    screen::center_lead(WINDOW_COLUMNS, static_cast<int>(FIND_TEXT_LABEL.size()) + 1 + FIND_LIMIT + 1 + FIND_WORD_WIDTH) + 1;
inline constexpr int FIND_FIELD_COLUMN = FIND_LABEL_COLUMN + static_cast<int>(FIND_TEXT_LABEL.size()) + 1;
inline constexpr int FIND_WORD_COLUMN = FIND_FIELD_COLUMN + FIND_LIMIT + 1;
static_assert(FIND_LIMIT == data::CAR_NAME.width, "the text is as wide as the widest field");
static_assert(NOT_FOUND_TEXT.size() <= SEARCHING_TEXT.size());
static_assert(FIND_LABEL_COLUMN >= PROMPT_FIRST_COLUMN && FIND_WORD_COLUMN + FIND_WORD_WIDTH - 1 <= PROMPT_LAST_COLUMN,
              "the prompt lies inside the box");

// Cards a search reads in the key's order before it reads the rest of the
// file in the order of the record numbers (fewer pages for a long search).
inline constexpr int FIND_CARDS_IN_ORDER = 2048;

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
