// The 80 x 25 text display is made of cells: a code-page-437 character byte and a
// colour attribute byte per cell, rows and columns numbered from 1.
//
// The attribute byte: bits 0-3 the foreground colour (0-15), bits 4-6 the
// background colour (0-7), bit 7 blink.  Colour numbers are in PC order:
// 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8-15 the bright versions of 0-7 (8 dark grey ... 14 yellow, 15 white).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace gs::terminal {

inline constexpr int kDisplayRows = 25;
inline constexpr int kDisplayColumns = 80;

inline constexpr std::uint8_t kAttrBlink = 0x80;
// Light grey on black: the colour of a display that nothing has drawn on.
inline constexpr std::uint8_t kAttrDefault = 0x07;

// Gives the parts of an attribute byte: the foreground colour (0-15), the
// background colour (0-7), and whether it blinks.
constexpr int attr_foreground(std::uint8_t attr) { return attr & 0x0F; }
constexpr int attr_background(std::uint8_t attr) { return (attr >> 4) & 0x07; }
constexpr bool attr_blinks(std::uint8_t attr) { return (attr & kAttrBlink) != 0; }

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kAttrDefault;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// A Frame is one whole display: what the screen model hands to the terminal writer.
class Frame {
 public:
  // Makes every cell blank in kAttrDefault, or every cell `fill`.
  Frame() = default;
  explicit Frame(Cell fill) { cells_.fill(fill); }

  // Tells whether the display has a cell at row, column (1-based).
  static constexpr bool contains(int row, int column) {
    return row >= 1 && row <= kDisplayRows && column >= 1 && column <= kDisplayColumns;
  }

  // Gives the cell at row, column: 1-based, as the display numbers its rows and
  // columns, and within the display (checked in debug builds).
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  // Gives the 80 cells of one row, column 1 first.
  const Cell* row(int row) const { return &cells_[index(row, 1)]; }

  // Every cell becomes `cell`.
  void fill(Cell cell) { cells_.fill(cell); }

  friend bool operator==(const Frame&, const Frame&) = default;

 private:
  static constexpr std::size_t index(int row, int column) {
    assert(contains(row, column));
    return static_cast<std::size_t>(row - 1) * kDisplayColumns + static_cast<std::size_t>(column - 1);
  }

  std::array<Cell, static_cast<std::size_t>(kDisplayRows) * kDisplayColumns> cells_{};
};

}  // namespace gs::terminal
