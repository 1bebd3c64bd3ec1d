#include "screen/stop_box.h"

#include <string>

#include "base/program_end.h"
#include "screen/box.h"
#include "terminal/key_codes.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "screen/picture.h"
#include "screen/runtime.h"

namespace gs::screen {

namespace {

constexpr int BOX_TOP = 10, BOX_LEFT = 16, BOX_ROWS = 7, BOX_COLUMNS = 50;
constexpr std::uint8_t BOX_COLOUR = 0x4F;  // white on red
constexpr std::string_view PROMPT = "Press Esc to quit program, Enter to continue";

// The key that a click on a word of the prompt row answers with: Esc or
// Enter, as the word says; 0 for any other report.
int clicked_answer(int prompt_row) {
  const std::string word = clicked_word(prompt_row, BOX_LEFT, 1, BOX_COLUMNS);
  return word == "Esc" ? terminal::KEY_ESC : word == "Enter" ? terminal::KEY_ENTER : 0;
}

// Draws the box with `line` on its message row and waits for the answer.
void stop_box(const std::string& line) {
  Runtime& rt = runtime();
  const auto saved = save_rect(BOX_TOP, BOX_LEFT, BOX_ROWS, BOX_COLUMNS);
  const terminal::CursorState cursor = rt.cursor();
  rt.cursor().visible = false;
  draw_frame(DOUBLE_LINES, BOX_TOP, BOX_LEFT, BOX_ROWS, BOX_COLUMNS, BOX_COLOUR);
  put_text(BOX_TOP + 1, BOX_LEFT + 1, centred_text("Program Stop " + std::string(RUNTIME_VERSION), BOX_COLUMNS - 2),
           BOX_COLOUR);
  put_text(BOX_TOP + 3, BOX_LEFT + 2, centred_text(line, 46), BOX_COLOUR);
  put_text(BOX_TOP + 5, BOX_LEFT + 2, centred_text(PROMPT, 46), BOX_COLOUR);
  for (;;) {
    present();
    int key = rt.console()->read_key();
    if (key == terminal::KEY_MOUSE) key = clicked_answer(BOX_TOP + 5);
    if (key == terminal::KEY_ESC || key == terminal::KEY_CTRL_ESC || key == terminal::KEY_CTRL_Q) base::end_program(0);
    if (key == terminal::KEY_ENTER || key == terminal::KEY_CTRL_ENTER) break;
  }
  restore_rect(BOX_TOP, BOX_LEFT, BOX_ROWS, BOX_COLUMNS, saved);
  rt.cursor() = cursor;
}

}  // namespace

void show_stop_message(std::string_view message) {
  std::string quoted = "'" + std::string(message) + "'";
  stop_box(quoted.substr(0, 46));
}

void ctrl_break_box() { stop_box("Ctrl-Break"); }

int read_window_key() {
  for (;;) {
    present();
    const int key = runtime().console()->read_key();
    if (key != terminal::KEY_CTRL_BREAK) return key;
    ctrl_break_box();
  }
}

}  // namespace gs::screen
