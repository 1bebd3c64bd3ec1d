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
  PageTable page_table;       // the cards of the visible page, in key order
  PageRow row_buffer;         // the row buffer: the row being loaded or shown
  std::uint8_t bar_row = 1;   // the highlighted list row, the list field's index
  std::uint8_t list_top = 0;  // display row and column of the first list row
  std::uint8_t list_left = 0;
  std::string locator;  // the typed search text, shown after "LOCATE:"
  std::int32_t locator_length = 0;
  std::uint8_t row_added = 0;     // next_row / previous_row added a card
  std::int32_t target_card = 0;   // the card show_page puts the bar on; 0 none
  std::int32_t saved_action = 0;  // action_code as found on entry
  std::int32_t list_open = 0;     // 0 once an empty list stayed empty after the add
};

// Holds the state of browse_by_sport ... browse_by_value, in the order of kVariants.
inline std::array<BrowseState, kVariants.size()> STATES{};

// Holds the text that find looked for last, in any of the seven lists: F3 and
// Ctrl-G look for it again.  Kept for as long as the program runs.
inline std::string last_find_text;

}  // namespace gs::browse
