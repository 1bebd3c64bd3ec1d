// The display's cells: writing text and colours, saving and restoring
// rectangles, the forced colour, BLANK, SHOW and the cursor.
#include "screen/runtime.h"

namespace gs::screen {

std::uint8_t reverse_of(std::uint8_t a) {
  return static_cast<std::uint8_t>(((a & 0x07) << 4) | ((a >> 4) & 0x07) | (a & terminal::ATTR_BLINK));
}

std::uint8_t out_attr(std::uint8_t attr) { return RT().forced() ? RT().forced_attr() : attr; }

void put_text(int row, int column, std::string_view text, std::uint8_t attr) {
  terminal::Frame& d = RT().display();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (!terminal::Frame::contains(row, c)) continue;
    const auto ch = static_cast<std::uint8_t>(text[i]);
    if (ch == 0) continue;  // a cell left as it is
    d.at(row, c) = terminal::Cell{ch, attr};
  }
}

void set_attr(int row, int column, int width, std::uint8_t attr) {
  terminal::Frame& d = RT().display();
  for (int c = column; c < column + width; ++c)
    if (terminal::Frame::contains(row, c)) d.at(row, c).attr = attr;
}

std::vector<terminal::Cell> save_rect(int top, int left, int rows, int columns) {
  std::vector<terminal::Cell> cells;
  cells.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (int r = top; r < top + rows; ++r)
    for (int c = left; c < left + columns; ++c)
      cells.push_back(terminal::Frame::contains(r, c) ? RT().display().at(r, c) : terminal::Cell{});
  return cells;
}

void restore_rect(int top, int left, int rows, int columns, const std::vector<terminal::Cell>& cells) {
  std::size_t i = 0;
  for (int r = top; r < top + rows; ++r)
    for (int c = left; c < left + columns; ++c, ++i)
      if (terminal::Frame::contains(r, c) && i < cells.size()) RT().display().at(r, c) = cells[i];
}

void present() {
  if (RT().console()) RT().console()->show(RT().display(), RT().cursor());
}

void HIDE_CURSOR() { RT().cursor().visible = false; }

void SETCURSOR(int row, int column, bool insert) { RT().cursor() = {true, row, column, insert}; }

void FORCE_COLOURS(int foreground, int background) {
  RT().force(static_cast<std::uint8_t>((foreground & 15) | ((foreground & 16) << 3) | ((background & 7) << 4)));
}

void END_FORCED_COLOURS() { RT().unforce(); }

void BLANK() { BLANK(1, 1, terminal::DISPLAY_ROWS, terminal::DISPLAY_COLUMNS); }

void BLANK(int row, int column, int rows, int columns) {
  terminal::Frame& d = RT().display();
  for (int r = row; r < row + rows; ++r)
    for (int c = column; c < column + columns; ++c)
      if (terminal::Frame::contains(r, c)) d.at(r, c) = terminal::Cell{' ', out_attr(d.at(r, c).attr)};
  RT().set_last_position({row, column, columns});
}

void SHOW(int row, int column, std::string_view text) {
  terminal::Frame& d = RT().display();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (terminal::Frame::contains(row, c))
      d.at(row, c) = terminal::Cell{static_cast<std::uint8_t>(text[i]), out_attr(d.at(row, c).attr)};
  }
  RT().set_last_position({row, column, static_cast<int>(text.size())});
}

}  // namespace gs::screen
