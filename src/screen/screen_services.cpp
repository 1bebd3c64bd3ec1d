#include "screen/screen_services.h"

#include "screen/runtime.h"

namespace gs::screen {

FieldPosition field_position(int field) {
  const OpenScreen* s = runtime().top();
  if (!s || field < 1 || field > s->field_count()) return {};
  const Item& it = s->field(field);
  if (it.kind != ItemKind::Point) return {s->display_row(it), s->display_column(it), 1};
  const int n = s->occurrences(it);
  const int index = it.point.row_index ? *it.point.row_index : 0;
  const int k = index >= 1 && index <= n ? index : 1;
  return {s->display_row(it, k), s->display_column(it, k), it.point.bar_rows < 1 ? 1 : it.point.bar_rows};
}

void scroll_rectangle(int row, int column, int rows, int columns, int n) {
  if (n == 0 || n > terminal::kDisplayRows || n < -terminal::kDisplayRows) n = 1;
  // Only the part of the rectangle that lies on the display is taken.
  const int top = row < 1 ? 1 : row;
  const int bottom = row + rows - 1 > terminal::kDisplayRows ? terminal::kDisplayRows : row + rows - 1;
  const int left = column < 1 ? 1 : column;
  const int right = column + columns - 1 > terminal::kDisplayColumns ? terminal::kDisplayColumns : column + columns - 1;
  if (top > bottom || left > right) return;
  terminal::Frame& d = runtime().display();
  const int height = bottom - top + 1;
  const int lines = n > 0 ? n : -n;
  // Up, row r takes row r + n, from the top down; down, from the bottom up.
  for (int i = 0; i < height; ++i) {
    const int r = n > 0 ? top + i : bottom - i;
    const int from = n > 0 ? r + lines : r - lines;
    const bool inside = from >= top && from <= bottom;
    for (int c = left; c <= right; ++c)
      d.at(r, c) = inside ? d.at(from, c) : terminal::Cell{' ', out_attr(d.at(r, c).attr)};
  }
}

}  // namespace gs::screen
