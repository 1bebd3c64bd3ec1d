// The menu field shows the menu items that follow it on the screen, one of them
// highlighted; the cursor keys and letters move the highlight and Enter
// chooses.  The field's variable (menu_value, 32 characters) holds the text
// of the item chosen last, and its next visit highlights that item again.
#pragma once

#include <vector>

#include "screen/runtime.h"

namespace gs::screen {

inline constexpr int kMenuValueWidth = 32;

// MenuNeighbours holds the neighbours of every item of a menu, worked out from the layout: the
// item above, below, left and right (indexes into the item list, -1 none).
struct MenuNeighbours {
  int above = -1, below = -1, left = -1, right = -1;
};

struct MenuItemPlace {
  int row = 0, column = 0, width = 0;
};

// Gives the neighbours by this rule: above (below) the item in the nearest higher (lower)
// row whose columns overlap, the nearer column among several; else among
// all items that way the one of smallest (drow * 80 div 25)^2 + dcolumn^2;
// else, with the required flag, wrapping to the far end among the
// overlapping items.  Left and right: the nearest items on the same row,
// wrapping at the row's ends.
std::vector<MenuNeighbours> menu_neighbours(const std::vector<MenuItemPlace>& items, bool required);

class MenuFieldHandler final : public FieldHandler {
 public:
  FieldResult visit(const FieldVisit& visit) override;
};

}  // namespace gs::screen
