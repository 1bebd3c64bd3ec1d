// Keys as the fields and ASK read them, PEEK_KEY, help and the beep.
#include "screen/help.h"
#include "terminal/key_codes.h"
#include "screen/terminal_vocabulary.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"

namespace gs::screen {

// Reads a key as every field and ASK read one: Ctrl-Break shows its stop
// box, F1 and Shift-F1 show help when there is a topic, and the read waits
// on; any other key becomes the last key.
FieldKey read_field_key() {
  Runtime& rt = RT();
  for (;;) {
    const int code = read_window_key();  // Ctrl-Break shows its box there
    if (code <= 0) continue;
    rt.set_last_key(code);
    if ((code == KEY_F1 || code == KEY_SHIFT_F1) && !rt.current_topic().empty()) {
      show_help(rt.current_topic());
      continue;
    }
    return {code, is_alerted(code)};
  }
}

void ASK() { read_field_key(); }

int PEEK_KEY() {
  Runtime& rt = RT();
  for (;;) {
    const int code = rt.console()->peek_key();
    if (code != KEY_CTRL_BREAK) return code;
    rt.console()->read_key();  // take the Ctrl-Break away and show its box
    ctrl_break_box();
  }
}

void BEEP() {
  if (RT().console()) RT().console()->beep();
}

void HELP(std::string_view file) {
  if (!file.empty()) RT().set_help_file(std::string(file));
}

void HELP(std::string_view file, std::string_view topic) {
  HELP(file);
  RT().set_default_topic(std::string(topic.substr(0, 8)));
}

}  // namespace gs::screen
