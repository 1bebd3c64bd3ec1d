// A test-only terminal emulator that replays what the terminal writer
// sends, and the cell that a display cell should become on it: for the
// tests that check the terminal cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/ansi_writer.h"
#include "terminal/cells.h"
#include "terminal/cp437.h"

namespace gs::terminal {

// ---------------------------------------------------------------------------
// A test-only terminal: just what the writer may send (CUP, CUU, CUD, CUF,
// CUB, SGR, ED 2, DECAWM, DECTCEM, DECSCUSR, DECSTBM with IND and RI, and
// UTF-8 text).  Anything else is recorded as a failure, as is every control
// byte outside an escape sequence.

struct VtCell {
  char32_t cp = U'#';
  int fg = -1;  // ANSI colour 0-15, -1 the terminal's default
  int bg = -1;  // ANSI colour 0-7, -1 the terminal's default
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  friend bool operator==(const VtCell&, const VtCell&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const VtCell& c) {
  return os << "U+" << std::hex << std::uint32_t{c.cp} << std::dec << " fg " << c.fg << " bg " << c.bg
            << (c.bold ? " bold" : "") << (c.blink ? " blink" : "") << (c.reverse ? " reverse" : "");
}

class Vt {
 public:
  Vt(int rows, int columns) : rows_(rows), columns_(columns), grid_(static_cast<std::size_t>(rows * columns)) {
    margin_bottom_ = rows;
    scramble(1);
  }

  // Leaves the screen and the modes in a state that the writer cannot
  // know: stale cells, odd colours, a cursor somewhere.
  void scramble(unsigned seed) {
    std::mt19937 rng(seed);
    for (auto& c : grid_) {
      c.cp = U'A' + static_cast<char32_t>(rng() % 26);
      c.fg = static_cast<int>(rng() % 16);
      c.bg = static_cast<int>(rng() % 8);
      c.bold = rng() % 2;
      c.blink = rng() % 2;
      c.reverse = rng() % 2;
    }
    pen_ = {U' ', 3, 5, true, true, true};
    row_ = static_cast<int>(rng() % static_cast<unsigned>(rows_)) + 1;
    column_ = static_cast<int>(rng() % static_cast<unsigned>(columns_)) + 1;
    cursor_visible_ = true;
    cursor_style_ = 1;
    autowrap_ = true;
    past_end_ = false;
  }

  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i);
      } else if (b < 0x20 || b == 0x7F) {
        ADD_FAILURE() << "control byte " << int{b} << " at offset " << i;
        ++i;
      } else {
        i = text(bytes, i);
      }
    }
  }

  const VtCell& at(int row, int column) const {
    return grid_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }
  bool autowrap() const { return autowrap_; }
  // Glyphs written with the cursor already past the last column: on a real
  // terminal each would either scroll or wrap (autowrap on) or overwrite.
  int edge_writes() const { return edge_writes_; }
  std::string line_text(int row) const {
    std::string s;
    for (int c = 1; c <= columns_; ++c) append_utf8(s, at(row, c).cp);
    return s;
  }

 private:
  std::size_t escape(std::string_view b, std::size_t i) {
    if (i + 1 < b.size() && (b[i + 1] == 'D' || b[i + 1] == 'M')) {
      index(b[i + 1] == 'D' ? 1 : -1);
      return i + 2;
    }
    if (i + 1 >= b.size() || b[i + 1] != '[') {
      ADD_FAILURE() << "ESC not followed by [ at offset " << i;
      return i + 1;
    }
    std::size_t j = i + 2;
    bool private_mode = false;
    if (j < b.size() && b[j] == '?') {
      private_mode = true;
      ++j;
    }
    std::vector<int> params;
    std::string current;
    std::string intermediates;
    while (j < b.size()) {
      const char ch = b[j];
      if (ch >= '0' && ch <= '9') {
        current.push_back(ch);
      } else if (ch == ';') {
        params.push_back(current.empty() ? -1 : std::stoi(current));
        current.clear();
      } else if (ch >= 0x20 && ch <= 0x2F) {
        intermediates.push_back(ch);
      } else {
        break;
      }
      ++j;
    }
    if (j >= b.size()) {
      ADD_FAILURE() << "unterminated escape sequence at offset " << i;
      return j;
    }
    params.push_back(current.empty() ? -1 : std::stoi(current));
    const char final = b[j];
    auto param = [&](std::size_t k, int dflt) { return k < params.size() && params[k] >= 0 ? params[k] : dflt; };
    if (private_mode && (final == 'h' || final == 'l') && intermediates.empty()) {
      const bool on = final == 'h';
      for (std::size_t k = 0; k < params.size(); ++k) {
        if (params[k] == 7) {
          autowrap_ = on;
        } else if (params[k] == 25) {
          cursor_visible_ = on;
        } else {
          ADD_FAILURE() << "unknown private mode " << params[k];
        }
      }
    } else if (private_mode) {
      ADD_FAILURE() << "unknown private sequence ending " << final;
    } else if (final == 'q' && intermediates == " ") {
      cursor_style_ = param(0, 0);
    } else if (!intermediates.empty()) {
      ADD_FAILURE() << "unknown sequence with intermediates ending " << final;
    } else if (final == 'H') {
      row_ = std::clamp(param(0, 1), 1, rows_);
      column_ = std::clamp(param(1, 1), 1, columns_);
      past_end_ = false;
    } else if (final == 'A' || final == 'B') {
      // CUU / CUD: inside the scroll region they stop at its margins.
      const int n = std::max(param(0, 1), 1);
      const bool inside = row_ >= margin_top_ && row_ <= margin_bottom_;
      if (final == 'A') {
        row_ = std::max(row_ - n, inside ? margin_top_ : 1);
      } else {
        row_ = std::min(row_ + n, inside ? margin_bottom_ : rows_);
      }
      past_end_ = false;
    } else if (final == 'C' || final == 'D') {
      // CUF / CUB: along the row, stopping at its ends.
      const int n = std::max(param(0, 1), 1);
      column_ = std::clamp(final == 'C' ? column_ + n : column_ - n, 1, columns_);
      past_end_ = false;
    } else if (final == 'J' && param(0, 0) == 2) {
      for (auto& c : grid_) c = VtCell{U' ', -1, pen_.bg, false, false, false};
    } else if (final == 'm') {
      sgr(params);
    } else if (final == 'r') {
      margin_top_ = std::clamp(param(0, 1), 1, rows_);
      margin_bottom_ = std::clamp(param(1, rows_), 1, rows_);
      if (margin_top_ >= margin_bottom_) ADD_FAILURE() << "scroll region " << margin_top_ << "-" << margin_bottom_;
      row_ = column_ = 1;
      past_end_ = false;
    } else {
      ADD_FAILURE() << "unknown sequence ending " << final;
    }
    return j + 1;
  }

  // IND (+1) and RI (-1): the cursor a line down (up); at the region's
  // bottom (top) margin the region scrolls instead, and the line it leaves
  // is blank, in colours no display cell is ever drawn in (reverse video
  // with colours), which no writer may take for granted.
  void index(int dir) {
    past_end_ = false;
    const int edge = dir > 0 ? margin_bottom_ : margin_top_;
    if (row_ != edge) {
      row_ = std::clamp(row_ + dir, 1, rows_);
      return;
    }
    ++scrolls_;
    const int from = dir > 0 ? margin_top_ : margin_bottom_;
    for (int r = from; r != edge; r += dir)
      for (int c = 1; c <= columns_; ++c) cell(r, c) = cell(r + dir, c);
    for (int c = 1; c <= columns_; ++c) cell(edge, c) = VtCell{U' ', 3, 5, true, true, true};
  }
  VtCell& cell(int row, int column) { return grid_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))]; }

 public:
  // Scrolls of a region made so far, and the region now set.
  int scrolls() const { return scrolls_; }
  bool whole_screen_region() const { return margin_top_ == 1 && margin_bottom_ == rows_; }

 private:
  void sgr(const std::vector<int>& params) {
    for (int p : params) {
      if (p <= 0) {
        pen_ = VtCell{U' ', -1, -1, false, false, false};
      } else if (p == 1 || p == 22) {
        pen_.bold = p == 1;
      } else if (p == 5 || p == 25) {
        pen_.blink = p == 5;
      } else if (p == 7 || p == 27) {
        pen_.reverse = p == 7;
      } else if (p >= 30 && p <= 37) {
        pen_.fg = p - 30;
      } else if (p >= 90 && p <= 97) {
        pen_.fg = p - 90 + 8;
      } else if (p >= 40 && p <= 47) {
        pen_.bg = p - 40;
      } else {
        ADD_FAILURE() << "unknown SGR " << p;
      }
    }
  }

  std::size_t text(std::string_view b, std::size_t i) {
    const auto lead = static_cast<unsigned char>(b[i]);
    std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > b.size()) {
      ADD_FAILURE() << "bad UTF-8 at offset " << i;
      return i + 1;
    }
    char32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto cont = static_cast<unsigned char>(b[i + k]);
      if ((cont & 0xC0) != 0x80) {
        ADD_FAILURE() << "bad UTF-8 continuation at offset " << i + k;
        return i + k;
      }
      cp = (cp << 6) | (cont & 0x3F);
    }
    put(cp);
    return i + len;
  }

  void put(char32_t cp) {
    if (past_end_) {
      ++edge_writes_;
      if (autowrap_) {
        column_ = 1;
        if (row_ < rows_) ++row_;  // (a real terminal would scroll here)
      }
      past_end_ = false;
    }
    VtCell& c = grid_[static_cast<std::size_t>((row_ - 1) * columns_ + (column_ - 1))];
    c = pen_;
    c.cp = cp;
    if (column_ < columns_) {
      ++column_;
    } else {
      past_end_ = true;
    }
  }

  int rows_;
  int columns_;
  std::vector<VtCell> grid_;
  VtCell pen_;
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = true;
  int cursor_style_ = 0;
  bool autowrap_ = true;
  bool past_end_ = false;
  int edge_writes_ = 0;
  int margin_top_ = 1;
  int margin_bottom_ = 25;
  int scrolls_ = 0;
};

// PC colour number to ANSI colour number, written out.
inline constexpr int kAnsiOfPc[8] = {0 /*black*/, 4 /*blue*/,    2 /*green*/, 6 /*cyan*/,
                                     1 /*red*/,   5 /*magenta*/, 3 /*brown*/, 7 /*grey*/};

inline VtCell expected_cell(Cell cell, ColourDepth colours, Charset charset = Charset::utf8) {
  const int fg = attr_foreground(cell.attr);
  VtCell v;
  v.cp = charset == Charset::utf8 ? cp437_to_unicode(cell.ch) : static_cast<char32_t>(cp437_ascii(cell.ch));
  v.bg = kAnsiOfPc[attr_background(cell.attr)];
  v.blink = attr_blinks(cell.attr);
  if (colours == ColourDepth::none) {
    // No colours: the terminal's own, bold for bright, reverse video for a
    // light-grey background.
    v.fg = v.bg = -1;
    v.bold = fg >= 8;
    v.reverse = attr_background(cell.attr) == 7;
  } else if (colours == ColourDepth::sixteen) {
    v.fg = kAnsiOfPc[fg & 7] + (fg >= 8 ? 8 : 0);
  } else {
    v.fg = kAnsiOfPc[fg & 7];
    v.bold = fg >= 8;
  }
  return v;
}

}  // namespace gs::terminal
