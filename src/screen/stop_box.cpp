/*
 * Draws a modal box over the display and blocks until a key or click ends the program or
 * continues. Both ways of showing it hand one line to the same routine, which saves the covered
 * cells and cursor, loops on the console, and puts both back on continuing. The window key reader
 * uses that box for Ctrl-Break and runs a pending one-shot call once a key arrives.
 */
#include "screen/stop_box.h"

#include <string>

#include "base/program_end.h"
#include "screen/box.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

constexpr int kBoxTop = 10, kBoxLeft = 16, kBoxRows = 7, kBoxColumns = 50;
constexpr std::uint8_t kBoxColour = 0x4F;  // white on red
constexpr std::string_view kPrompt = "Press Esc to quit program, Enter to continue";

// Gives the key that a click on a word of the prompt row answers with: Esc or
// Enter, as the word says; 0 for any other report.
int clicked_answer(int prompt_row) {
  const std::string word = clicked_word(prompt_row, kBoxLeft, 1, kBoxColumns);
  return word == "Esc" ? terminal::kKeyEsc : word == "Enter" ? terminal::kKeyEnter : 0;
}

// Draws the box with `line` on its message row and waits for the answer.
void stop_box(const std::string& line) {
  Runtime& rt = runtime();
  const auto saved = save_rect(kBoxTop, kBoxLeft, kBoxRows, kBoxColumns);
  const terminal::CursorState cursor = rt.cursor();
  rt.cursor().visible = false;
  draw_frame(kDoubleLines, kBoxTop, kBoxLeft, kBoxRows, kBoxColumns, kBoxColour);
  put_text(kBoxTop + 1, kBoxLeft + 1, centred_text("Program Stop " + std::string(kRuntimeVersion), kBoxColumns - 2),
           kBoxColour);
  put_text(kBoxTop + 3, kBoxLeft + 2, centred_text(line, 46), kBoxColour);
  put_text(kBoxTop + 5, kBoxLeft + 2, centred_text(kPrompt, 46), kBoxColour);
  for (;;) {
    present();
    int key = rt.console()->read_key();
    // A click elsewhere gives 0, which counts as no answer, so the box is presented again and
    // waits.
    if (key == terminal::kKeyMouse) key = clicked_answer(kBoxTop + 5);
    if (key == terminal::kKeyEsc || key == terminal::kKeyCtrlEsc || key == terminal::kKeyCtrlQ) base::end_program(0);
    if (key == terminal::kKeyEnter || key == terminal::kKeyCtrlEnter) break;
  }
  restore_rect(kBoxTop, kBoxLeft, kBoxRows, kBoxColumns, saved);
  rt.cursor() = cursor;
}

}  // namespace

void show_stop_message(std::string_view message) {
  std::string quoted = "'" + std::string(message) + "'";
  // A message of 44 characters fits with both quotes; one of 45 makes 47, so the cut drops the
  // closing quote.
  stop_box(quoted.substr(0, 46));
}

void ctrl_break_box() { stop_box("Ctrl-Break"); }

namespace {
void (*g_at_next_key)() = nullptr;
}  // namespace

void call_at_next_key(void (*call)()) { g_at_next_key = call; }

void (*next_key_call())() { return g_at_next_key; }

int read_window_key() {
  // A kept key returns at once, without presenting the display or using up the pending call.
  if (const int kept = runtime().take_kept_key(); kept != 0) return kept;
  for (;;) {
    present();
    const int key = runtime().console()->read_key();
    if (void (*const call)() = g_at_next_key) {
      // Cleared before the call, so that it runs once and may itself register another for the
      // following key.
      g_at_next_key = nullptr;
      call();
    }
    if (key != terminal::kKeyCtrlBreak) return key;
    ctrl_break_box();
  }
}

}  // namespace gs::screen
