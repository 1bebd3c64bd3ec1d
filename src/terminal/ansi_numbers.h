// The decimal parameters of the escape sequences that the terminal writer
// sends (CUP, DECSTBM, SGR ...), written without the heap, and the cursor
// position in its shortest form; shared by the writer and its scroll.
#pragma once

#include <cstddef>
#include <string>

namespace gs::terminal::ansi {

// Appends n (0 for anything below 1) in decimal.
inline void append_number(std::string& out, int n) {
  char digits[12];
  int len = 0;
  if (n <= 0) {
    out.push_back('0');
    return;
  }
  while (n > 0) {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  while (len > 0) out.push_back(digits[--len]);
}

// Gives the number of digits append_number writes for n >= 0.
inline std::size_t number_length(int n) {
  std::size_t len = 1;
  while (n >= 10) {
    n /= 10;
    ++len;
  }
  return len;
}

// PositionForm says how append_position writes column 1: left out (the default column of CUP),
// or written as any other column.
enum class PositionForm { shortest, full };

// CUP "ESC [ row ; column H" (both 1-based terminal positions), the cursor
// to a terminal row and column; in the shortest form, "ESC [ row H" for
// column 1.
inline void append_position(std::string& out, int row, int column, PositionForm form = PositionForm::shortest) {
  out += "\x1b[";  // CSI: starts the CUP sequence
  append_number(out, row);
  if (column != 1 || form == PositionForm::full) {
    out.push_back(';');
    append_number(out, column);
  }
  out.push_back('H');
}

// Gives the number of bytes append_position writes for row and column >= 1 in the
// shortest form.
inline std::size_t position_length(int row, int column) {
  return column == 1 ? 3 + number_length(row) : 4 + number_length(row) + number_length(column);
}

}  // namespace gs::terminal::ansi
