// The procedure-local state of a browse comes in one set for each of the seven,
// kept from one call to the next like every procedure's local data, and set
// afresh where a call needs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "browse/browse_variants.h"
#include "browse/page_table.h"

namespace gs::browse {

struct BrowseState {
  PageTable PAGE_TABLE;        // the cards of the visible page, in key order
  PageRow ROW;                 // the row buffer: the row being loaded or shown
  std::uint8_t BAR_ROW = 1;    // the highlighted list row, the list field's index
  std::uint8_t LIST_TOP = 0;   // display row and column of the first list row
  std::uint8_t LIST_LEFT = 0;
  std::string LOCATOR;         // the typed search text, shown after "LOCATE:"
  std::int32_t LOCATOR_LENGTH = 0;
  std::uint8_t FOUND = 0;      // NEXT_ROW / PREVIOUS_ROW added a card
  std::int32_t TARGET_POINTER = 0;  // the card SHOW_PAGE puts the bar on; 0 none
  std::int32_t SAVED_ACTION = 0;    // ACTION_CODE as found on entry
  std::int32_t LIST_OPEN = 0;       // 0 once an empty list stayed empty after the add
};

// Holds the state of SHO_SPORT ... SHO_VALUE, in the order of VARIANTS.
inline std::array<BrowseState, VARIANTS.size()> STATES{};

// Holds the text that find looked for last, in any of the seven lists: F3 and
// Ctrl-G look for it again.  Kept for as long as the program runs.
inline std::string LAST_FIND_TEXT;

}  // namespace gs::browse
