// Boxes of code page 437's double lines, as the text items of a screen.
#pragma once

#include <initializer_list>
#include <vector>

#include "screen/screen_def.h"

namespace gs::screen {

// Adds the text items of a double-line box around a window of rows x
// columns: corners, horizontal lines on the first and last rows, a divider
// (tees and a line) on each row of `dividers`, and side lines on the other
// rows whose inner cells are code 0, so that they leave the window as it is.
void add_double_box(std::vector<Item>& items, int rows, int columns, std::initializer_list<int> dividers,
                    ItemColour colour);

}  // namespace gs::screen
