// This file holds the display's cells: writing text and colours, saving and
// restoring rectangles, the forced colour, blank_display, show_text and the
// cursor.
#include "screen/runtime.h"

namespace gs::screen {

// Swaps the three-bit foreground and background colours and keeps blink; the bright bit 0x08 is
// dropped, so 0x1F becomes 0x71.
std::uint8_t reverse_of(std::uint8_t a) {
  return static_cast<std::uint8_t>(((a & 0x07) << 4) | ((a >> 4) & 0x07) | (a & terminal::kAttrBlink));
}

// A forced colour replaces the whole attribute. blank_display and show_text go through here;
// put_text and set_attr use the attribute they are given.
std::uint8_t out_attr(std::uint8_t attr) { return runtime().forced() ? runtime().forced_attr() : attr; }

void put_text(int row, int column, std::string_view text, std::uint8_t attr) {
  terminal::Frame& d = runtime().display();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    // Clips cell by cell, so text that starts left of the display still shows its remainder.
    if (!terminal::Frame::contains(row, c)) continue;
    const auto ch = static_cast<std::uint8_t>(text[i]);
    // The side lines of double_box hold code 0 between their ends and rely on this to keep the
    // window's contents.
    if (ch == 0) continue;  // a cell left as it is
    d.at(row, c) = terminal::Cell{ch, attr};
  }
}

void set_attr(int row, int column, int width, std::uint8_t attr) {
  terminal::Frame& d = runtime().display();
  for (int c = column; c < column + width; ++c)
    if (terminal::Frame::contains(row, c)) d.at(row, c).attr = attr;
}

std::vector<terminal::Cell> save_rect(int top, int left, int rows, int columns) {
  std::vector<terminal::Cell> cells;
  cells.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  // Goes row by row and stores a default cell for each place off the display, so that indexes
  // match those in restore_rect.
  for (int r = top; r < top + rows; ++r)
    for (int c = left; c < left + columns; ++c)
      cells.push_back(terminal::Frame::contains(r, c) ? runtime().display().at(r, c) : terminal::Cell{});
  return cells;
}

// Expects the rectangle given to save_rect: the index advances even for places off the display.
// Places beyond the end of a shorter vector stay unchanged.
void restore_rect(int top, int left, int rows, int columns, const std::vector<terminal::Cell>& cells) {
  std::size_t i = 0;
  for (int r = top; r < top + rows; ++r)
    for (int c = left; c < left + columns; ++c, ++i)
      if (terminal::Frame::contains(r, c) && i < cells.size()) runtime().display().at(r, c) = cells[i];
}

void present() {
  if (runtime().console()) runtime().console()->show(runtime().display(), runtime().cursor());
}

void hide_cursor() { runtime().cursor().visible = false; }

void set_cursor(int row, int column, bool insert) { runtime().cursor() = {true, row, column, insert}; }

void force_colours(int foreground, int background) {
  // Foreground bit 16 moves to bit 0x80 and the background to bits 4 to 6: foreground 30 on
  // background 1 gives 0x9E.
  runtime().force(static_cast<std::uint8_t>((foreground & 15) | ((foreground & 16) << 3) | ((background & 7) << 4)));
}

void end_forced_colours() { runtime().unforce(); }

void blank_display() { blank_display(1, 1, terminal::kDisplayRows, terminal::kDisplayColumns); }

void blank_display(int row, int column, int rows, int columns) {
  terminal::Frame& d = runtime().display();
  // Each cell keeps its own colours unless a colour is forced.
  for (int r = row; r < row + rows; ++r)
    for (int c = column; c < column + columns; ++c)
      if (terminal::Frame::contains(r, c)) d.at(r, c) = terminal::Cell{' ', out_attr(d.at(r, c).attr)};
  runtime().set_last_position({row, column, columns});
}

// Unlike put_text, it takes the colours from the cells already there and writes code 0 as a
// character.
void show_text(int row, int column, std::string_view text) {
  terminal::Frame& d = runtime().display();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (terminal::Frame::contains(row, c))
      d.at(row, c) = terminal::Cell{static_cast<std::uint8_t>(text[i]), out_attr(d.at(row, c).attr)};
  }
  // Records the full text length, even when part of it was clipped.
  runtime().set_last_position({row, column, static_cast<int>(text.size())});
}

}  // namespace gs::screen
