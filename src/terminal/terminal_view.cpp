#include "terminal/terminal_view.h"

#include <cstdint>

namespace gs::terminal {

namespace {

// These are the code-page-437 characters of a window's frame: the single and
// double box lines, corners and joins.
constexpr std::uint8_t kLinesFirst = 0xB3;  // single vertical line
constexpr std::uint8_t kLinesLast = 0xDA;   // single top-left corner

// Tells whether a cell shows nothing the user reads: a blank, or a piece of a
// frame.
constexpr bool frame_or_blank(std::uint8_t ch) {
  return ch == ' ' || ch == 0x00 || ch == 0xFF || (ch >= kLinesFirst && ch <= kLinesLast);
}

}  // namespace

bool bottom_row_needed(const Frame& display, int cursor_row) {
  if (cursor_row == kDisplayRows) return true;
  const Cell* row = display.row(kDisplayRows);
  for (int c = 0; c < kDisplayColumns; ++c)
    if (!frame_or_blank(row[c].ch)) return true;
  return false;
}

int view_first_row(const Frame& display, int cursor_row, int terminal_rows) {
  const int rows = view_rows_for(terminal_rows);
  if (rows >= kDisplayRows || !bottom_row_needed(display, cursor_row)) return 1;
  return kDisplayRows - rows + 1;
}

}  // namespace gs::terminal
