// This file holds the keys as the fields and wait_for_key read them, peek_key,
// help and the beep.
#include "screen/help.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

// Reads a key as every field and wait_for_key read one: Ctrl-Break shows its stop
// box, F1 and Shift-F1 show help when there is a topic, and the read waits
// on; any other key becomes the last key.
FieldKey read_field_key() {
  Runtime& rt = runtime();
  for (;;) {
    const int code = read_window_key();  // Ctrl-Break shows its box there
    if (code <= 0) continue;
    if (code == terminal::kKeyMouse) return {code, false};
    rt.set_last_key(code);
    if ((code == terminal::kKeyF1 || code == terminal::kKeyShiftF1) && !rt.current_topic().empty()) {
      show_help(rt.current_topic());
      continue;
    }
    return {code, is_alerted(code)};
  }
}

void wait_for_key() { read_field_key(); }

terminal::MouseEvent last_mouse() { return runtime().console()->last_mouse(); }

void take_as_key(int code) { runtime().set_last_key(code); }

namespace {
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

std::string word_at(int row, int column) {
  if (!terminal::Frame::contains(row, column)) return "";
  const terminal::Frame& d = runtime().display();
  auto at = [&](int c) { return static_cast<char>(d.at(row, c).ch); };
  if (!letter(at(column))) return "";
  int first = column, last = column;
  while (first > 1 && letter(at(first - 1))) --first;
  while (last < terminal::kDisplayColumns && letter(at(last + 1))) ++last;
  std::string word;
  for (int c = first; c <= last; ++c) word.push_back(at(c));
  return word;
}

std::string clicked_word(int top, int left, int rows, int columns) {
  const terminal::MouseEvent e = last_mouse();
  if (!e.single_click() || !inside(e.row, e.column, top, left, rows, columns)) return "";
  return word_at(e.row, e.column);
}

bool inside(int row, int column, int top, int left, int rows, int columns) {
  return row >= top && row < top + rows && column >= left && column < left + columns;
}

int peek_key() {
  Runtime& rt = runtime();
  if (rt.kept_key() != 0) return rt.kept_key();
  for (;;) {
    const int code = rt.console()->peek_key();
    if (code != terminal::kKeyCtrlBreak) return code;
    rt.console()->read_key();  // take the Ctrl-Break away and show its box
    ctrl_break_box();
  }
}

void put_key_back(int code) { runtime().keep_key(code); }

void beep() {
  if (runtime().console()) runtime().console()->beep();
}

void set_help(std::string_view file) {
  if (!file.empty()) runtime().set_help_file(std::string(file));
}

void set_help(std::string_view file, std::string_view topic) {
  set_help(file);
  runtime().set_default_topic(std::string(topic.substr(0, 8)));
}

}  // namespace gs::screen
