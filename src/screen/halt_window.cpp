#include "screen/halt_window.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_end.h"
#include "screen/box.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

constexpr int TOP = 8, LEFT = 11, ROWS = 9, COLUMNS = 60;
constexpr int TEXT_ROWS = ROWS - 4;  // the frame, a blank and the prompt row
constexpr std::uint8_t COLOUR = 0x4F;  // white on red

constexpr std::size_t TEXT_WIDTH = COLUMNS - 4;  // the frame and a blank either side

// Appends `text` to `lines`, wrapped at blanks to the window's width (a
// word longer than the width is cut where the line ends).
void append_wrapped(std::vector<std::string>& lines, std::string_view text) {
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    pos = end;
    if (!line.empty() && line.size() + 1 + word.size() > TEXT_WIDTH) {
      lines.push_back(std::move(line));
      line.clear();
    }
    // A word longer than a line starts one of its own and goes on onto the next.
    while (word.size() > TEXT_WIDTH) {
      lines.emplace_back(word.substr(0, TEXT_WIDTH));
      word.remove_prefix(TEXT_WIDTH);
    }
    if (!line.empty()) line.push_back(' ');
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
}

// The report's lines: the words, the fault (its code and text, once), then
// the detail, each wrapped to the window's width.
std::vector<std::string> report_lines(const base::FatalReport& r) {
  std::vector<std::string> lines;
  append_wrapped(lines, r.words);
  append_wrapped(lines, base::fault_line(r));
  append_wrapped(lines, r.detail);
  return lines;
}

void frame() { draw_frame(DOUBLE_LINES, TOP, LEFT, ROWS, COLUMNS, COLOUR, "Program Halt"); }

// Shows the report a window-full at a time, each ended by a key.
void present_halt(const base::FatalReport& report) {
  Runtime& rt = runtime();
  if (!rt.console()) return;
  rt.unforce();
  rt.cursor().visible = false;
  const auto lines = report_lines(report);
  for (std::size_t first = 0; first < lines.size(); first += TEXT_ROWS) {
    frame();
    for (int i = 0; i < TEXT_ROWS && first + static_cast<std::size_t>(i) < lines.size(); ++i)
      put_text(TOP + 1 + i, LEFT + 2, lines[first + static_cast<std::size_t>(i)], COLOUR);
    put_text(TOP + ROWS - 2, LEFT + 1, centred_text("Press any key to continue", COLUMNS - 2), COLOUR);
    present();
    try {
      // A key goes on; the mouse is not a key here.
      while (rt.console()->read_key() == terminal::KEY_MOUSE) {
      }
    } catch (const std::runtime_error&) {
      return;  // no keyboard left to wait on: go on ending
    }
  }
}

}  // namespace

void install_halt_window() { base::set_halt_presenter(present_halt); }

}  // namespace gs::screen
