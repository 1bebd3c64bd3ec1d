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

// The number of digits append_number writes for n >= 0.
inline std::size_t number_length(int n) {
  std::size_t len = 1;
  while (n >= 10) {
    n /= 10;
    ++len;
  }
  return len;
}

// CUP "ESC [ row ; column H", or "ESC [ row H" for column 1 (the default):
// the cursor to a terminal row and column.
inline void append_position(std::string& out, int row, int column) {
  out += "\x1b[";  // CSI: starts the CUP sequence
  append_number(out, row);
  if (column != 1) {
    out.push_back(';');
    append_number(out, column);
  }
  out.push_back('H');
}

}  // namespace gs::terminal::ansi
