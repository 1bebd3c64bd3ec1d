#include "reports/device_error_prompt.h"

#include <string>

#include "screen/box.h"
#include "terminal/key_codes.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"

namespace gs::reports {

namespace {

constexpr int TOP = 9, LEFT = 16, ROWS = 8, COLUMNS = 50;
constexpr std::uint8_t COLOUR = 0x4F;  // white on red, as the stop box

}  // namespace

DeviceAnswer device_error_prompt(std::string_view error) {
  using namespace gs::screen;
  Runtime& rt = RT();
  const auto saved = save_rect(TOP, LEFT, ROWS, COLUMNS);
  const CursorState cursor = rt.cursor();
  rt.cursor().visible = false;
  draw_frame(DOUBLE_LINES, TOP, LEFT, ROWS, COLUMNS, COLOUR);
  put_text(TOP + 1, LEFT + 1, CENTER("Printer Error", COLUMNS - 2), COLOUR);
  // The error on up to three rows, cut at the window's width.
  constexpr std::size_t WIDTH = COLUMNS - 4;
  for (std::size_t row = 0; row < 3 && row * WIDTH < error.size(); ++row)
    put_text(TOP + 2 + static_cast<int>(row), LEFT + 2, error.substr(row * WIDTH, WIDTH), COLOUR);
  put_text(TOP + 5, LEFT + 2, CENTER("Abort, Retry, Ignore, Fail?", COLUMNS - 4), COLOUR);
  put_text(TOP + 6, LEFT + 2, CENTER("Esc: stop printing this report", COLUMNS - 4), COLOUR);
  DeviceAnswer answer = DeviceAnswer::EndReport;
  for (bool answered = false; !answered;) {
    const int key = read_window_key();  // Ctrl-Break shows its box there
    answered = true;
    switch (key) {
      case 'A': case 'a': answer = DeviceAnswer::Abort; break;
      case 'R': case 'r': answer = DeviceAnswer::Retry; break;
      case 'I': case 'i': answer = DeviceAnswer::Ignore; break;
      case 'F': case 'f': answer = DeviceAnswer::Fail; break;
      case KEY_ESC: case KEY_CTRL_ESC: answer = DeviceAnswer::EndReport; break;
      default: BEEP(); answered = false; break;
    }
  }
  restore_rect(TOP, LEFT, ROWS, COLUMNS, saved);
  rt.cursor() = cursor;
  present();
  return answer;
}

}  // namespace gs::reports
