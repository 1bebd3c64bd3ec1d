// Double-line boxes of code page 437: the one routine that forms their
// lines, the text items that frame a procedure's window, and the frame that
// the run time's own windows (help, the stop box, the Program Halt window)
// draw around themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "screen/screen_def.h"

namespace gs::screen {

// Code page 437's box characters, double and single lines.
struct BoxCharacters {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical, left_tee, right_tee;
};
inline constexpr BoxCharacters kDoubleLines{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA', '\xCC', '\xB9'};
inline constexpr BoxCharacters kSingleLines{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3', '\xC3', '\xB4'};

enum class BoxLine : std::uint8_t { Top, Divider, Side, Bottom };

// Forms one line of a box `columns` wide into out[0 .. columns - 1]: corners
// or tees at its ends and horizontal lines between them, or for a side line
// the vertical lines with `inside` between them (code 0 leaves the window's
// cells untouched, a blank clears them).
constexpr void form_box_line(const BoxCharacters& box, BoxLine line, char* out, int columns, char inside = '\0') {
  char first = box.vertical, fill = inside, last = box.vertical;
  switch (line) {
    case BoxLine::Top: first = box.top_left, fill = box.horizontal, last = box.top_right; break;
    case BoxLine::Divider: first = box.left_tee, fill = box.horizontal, last = box.right_tee; break;
    case BoxLine::Bottom: first = box.bottom_left, fill = box.horizontal, last = box.bottom_right; break;
    case BoxLine::Side: break;
  }
  for (int c = 0; c < columns; ++c) out[c] = c == 0 ? first : c == columns - 1 ? last : fill;
}

// BoxLines holds the four lines of a box of kColumns, formed once, at compile time.
template <int kColumns>
struct BoxLines {
  std::array<char, kColumns> top{}, divider{}, side{}, bottom{};
  constexpr BoxLines() {
    form_box_line(kDoubleLines, BoxLine::Top, top.data(), kColumns);
    form_box_line(kDoubleLines, BoxLine::Divider, divider.data(), kColumns);
    form_box_line(kDoubleLines, BoxLine::Side, side.data(), kColumns);
    form_box_line(kDoubleLines, BoxLine::Bottom, bottom.data(), kColumns);
  }
};
template <int kColumns>
inline constexpr BoxLines<kColumns> kBoxLines{};

// Gives the text items of a double-line box around a window of kRows x kColumns:
// the top and bottom lines, a divider (tees and a line) on each row listed
// in kDividers, and side lines on the other rows that leave the cells between
// them as they are.
template <int kRows, int kColumns, int... kDividers>
constexpr std::array<Item, kRows> double_box(ItemColour colour) {
  const BoxLines<kColumns>& lines = kBoxLines<kColumns>;
  auto view = [](const std::array<char, kColumns>& a) { return std::string_view(a.data(), a.size()); };
  std::array<Item, kRows> items{};
  for (int r = 1; r <= kRows; ++r) {
    const bool divider = ((r == kDividers) || ...);
    const auto& line = r == 1 ? lines.top : r == kRows ? lines.bottom : divider ? lines.divider : lines.side;
    items[static_cast<std::size_t>(r - 1)] = text_item(r, 1, view(line), colour);
  }
  return items;
}

// Draws a frame with blanks inside at a place on the display, in one
// attribute, and its title (between blanks) centred on the top line: the
// run time's own windows.
void draw_frame(const BoxCharacters& box, int top, int left, int rows, int columns, std::uint8_t attr,
                std::string_view title = {});

}  // namespace gs::screen
