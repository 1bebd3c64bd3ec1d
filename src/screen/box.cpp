#include "screen/box.h"

#include <algorithm>
#include <deque>
#include <string>

namespace gs::screen {

namespace {

// Items hold their text by view: the box lines live here for the program's life.
std::string_view keep(std::string text) {
  static std::deque<std::string> lines;
  lines.push_back(std::move(text));
  return lines.back();
}

}  // namespace

void add_double_box(std::vector<Item>& items, int rows, int columns, std::initializer_list<int> dividers,
                    ItemColour colour) {
  const auto inner = static_cast<std::size_t>(columns - 2);
  const std::string_view top = keep("\xC9" + std::string(inner, '\xCD') + "\xBB");
  const std::string_view divider = keep("\xCC" + std::string(inner, '\xCD') + "\xB9");
  const std::string_view side = keep("\xBA" + std::string(inner, '\0') + "\xBA");
  const std::string_view bottom = keep("\xC8" + std::string(inner, '\xCD') + "\xBC");
  items.push_back(text_item(1, 1, top, colour));
  for (int r = 2; r < rows; ++r) {
    const bool is_divider = std::find(dividers.begin(), dividers.end(), r) != dividers.end();
    items.push_back(text_item(r, 1, is_divider ? divider : side, colour));
  }
  items.push_back(text_item(rows, 1, bottom, colour));
}

}  // namespace gs::screen
