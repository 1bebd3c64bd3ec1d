/*
 * Draws a framed window into the display row by row, each row formed in one reused buffer with
 * blanks inside that clear what was there.
 */
#include "screen/box.h"

#include <string>

#include "screen/runtime.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

void draw_frame(const BoxCharacters& box, int top, int left, int rows, int columns, std::uint8_t attr,
                std::string_view title) {
  char line[terminal::kDisplayColumns];
  // Keeps form_box_line within the buffer.
  if (columns > terminal::kDisplayColumns) columns = terminal::kDisplayColumns;
  const auto n = static_cast<std::size_t>(columns);
  for (int r = 0; r < rows; ++r) {
    const BoxLine kind = r == 0 ? BoxLine::Top : r == rows - 1 ? BoxLine::Bottom : BoxLine::Side;
    form_box_line(box, kind, line, columns, ' ');
    put_text(top + r, left, std::string_view(line, n), attr);
  }
  if (title.empty()) return;
  // Leaves room for both corners and the title's two blanks: 20 columns cut a title to 16
  // characters.
  const auto room = static_cast<std::size_t>(columns > 4 ? columns - 4 : 0);
  const std::string t = " " + std::string(title.substr(0, room)) + " ";
  put_text(top, left + (columns - static_cast<int>(t.size())) / 2, t, attr);
}

}  // namespace gs::screen
