// This file tells where things stand on the display: the occurrences of
// repeated items and the window placement rule.
#include "screen/runtime.h"

namespace gs::screen {

int OpenScreen::occurrences(const Item& it) const {
  if (it.repeat < 0) return 1;
  const RepeatSpec& r = item(it.repeat).repeat_spec;
  return r.down * (r.across > 0 ? r.across : 1);
}

int OpenScreen::display_row(const Item& it, int k) const {
  int row = top + it.row - 1;
  if (it.repeat >= 0) {
    const RepeatSpec& r = item(it.repeat).repeat_spec;
    row += r.row_step * ((k - 1) % r.down);
  }
  return row;
}

int OpenScreen::display_column(const Item& it, int k) const {
  int column = left + it.column - 1;
  if (it.repeat >= 0) {
    const RepeatSpec& r = item(it.repeat).repeat_spec;
    column += r.column_step * ((k - 1) / r.down);
  }
  return column;
}

// Places the window below the last display position when it fits there, else
// above it, else centred; beside it to the right when it fits, else ending at
// its first column, else centred.
void place_window(int h, int w, const DisplayPosition& last, int& top, int& left) {
  const int R = last.row;
  const int C = last.column < 1 ? 1 : last.column > terminal::kDisplayColumns ? terminal::kDisplayColumns : last.column;
  const int W = last.width;
  if (terminal::kDisplayRows - (R + 1) + 1 >= h)
    top = R + 1;
  else if (h <= R - 1)
    top = R - h;
  else
    top = (terminal::kDisplayRows - h) / 2 + 1;
  if (terminal::kDisplayColumns - (C + W) + 1 >= w)
    left = C + W;
  else if (w <= C)
    left = C - w + 1;
  else
    left = (terminal::kDisplayColumns - w) / 2 + 1;
}

}  // namespace gs::screen
