#include "screen/halt_window.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/program_end.h"
#include "screen/box.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "terminal/headless_console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

constexpr int kTop = 8, kLeft = 11, kRows = 9, kColumns = 60;
constexpr int kTextRows = kRows - 4;    // the frame, a blank and the prompt row
constexpr std::uint8_t kColour = 0x4F;  // white on red

constexpr std::size_t kTextWidth = kColumns - 4;  // the frame and a blank either side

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
    if (!line.empty() && line.size() + 1 + word.size() > kTextWidth) {
      lines.push_back(std::move(line));
      line.clear();
    }
    // A word longer than a line starts one of its own and goes on onto the next.
    while (word.size() > kTextWidth) {
      lines.emplace_back(word.substr(0, kTextWidth));
      word.remove_prefix(kTextWidth);
    }
    if (!line.empty()) line.push_back(' ');
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
}

// Gives the report's lines: the words, the fault (its code and text, once),
// then the detail, each wrapped to the window's width.
std::vector<std::string> report_lines(const base::FatalReport& r) {
  std::vector<std::string> lines;
  append_wrapped(lines, r.words);
  append_wrapped(lines, base::fault_line(r));
  append_wrapped(lines, r.detail);
  return lines;
}

void frame() { draw_frame(kDoubleLines, kTop, kLeft, kRows, kColumns, kColour, "Program Halt"); }

// Shows the report a window-full at a time, each ended by a key.
void present_halt(const base::FatalReport& report) {
  Runtime& rt = runtime();
  if (!rt.console()) return;
  rt.unforce();
  rt.cursor().visible = false;
  const auto lines = report_lines(report);
  for (std::size_t first = 0; first < lines.size(); first += kTextRows) {
    frame();
    for (int i = 0; i < kTextRows && first + static_cast<std::size_t>(i) < lines.size(); ++i)
      put_text(kTop + 1 + i, kLeft + 2, lines[first + static_cast<std::size_t>(i)], kColour);
    put_text(kTop + kRows - 2, kLeft + 1, centred_text("Press any key to continue", kColumns - 2), kColour);
    present();
    if (!rt.console()->keyboard()) return;  // no keyboard left to wait on: go on ending
    try {
      // A key goes on; the mouse is not a key here.
      while (rt.console()->read_key() == terminal::kKeyMouse) {
      }
    } catch (const terminal::KeysExhausted&) {
      return;  // a test's key script has run out: go on ending, as without a keyboard
    }
  }
}

}  // namespace

void install_halt_window() { base::set_halt_presenter(present_halt); }

}  // namespace gs::screen
