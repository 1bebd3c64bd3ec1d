// The headless console takes keys from a script and leaves the display, the cursor and the
// beeps open to inspection.  Every procedure runs on it as on the terminal.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::terminal {

// Thrown by read_key when the script has no key left: the run ends there.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the key script is exhausted") {}
};

class HeadlessConsole final : public Console {
 public:
  // Appends keys (codes) to the script.
  void type(std::initializer_list<int> codes) { keys.insert(keys.end(), codes); }
  // Appends a mouse report to the script: kKeyMouse, and the report that
  // last_mouse() gives once read_key() has taken it.
  void mouse(const MouseEvent& event) {
    keys.push_back(kKeyMouse);
    mice.push_back(event);
  }
  // Presses the left button at a display row and column.
  void click(int row, int column, bool double_click = false) {
    mouse({MouseButton::left, MouseAction::press, row, column, double_click});
  }
  // Turns the wheel a notch (down: towards the user) at a display row and column.
  void wheel(bool down, int row, int column) {
    mouse({down ? MouseButton::wheel_down : MouseButton::wheel_up, MouseAction::press, row, column, false});
  }

  // Keeps the display and the cursor (and the frame in `history` when
  // keep_history), and counts the shows.
  void show(const Frame& display, const CursorState& cursor_state) override {
    shown = display;
    cursor = cursor_state;
    ++shows;
    if (keep_history) history.push_back(display);
  }
  // Calls on_wait, then takes the script's next key; throws KeysExhausted
  // when none is left.
  int read_key() override {
    if (on_wait) on_wait();
    if (keys.empty()) throw KeysExhausted();
    const int k = keys.front();
    keys.pop_front();
    if (k == kKeyMouse && !mice.empty()) {
      last_mouse_ = mice.front();
      mice.pop_front();
    }
    return k;
  }
  // Gives the script's next key, left in it; 0 when none is left.
  int peek_key() override { return keys.empty() ? 0 : keys.front(); }
  // Counts the beep.
  void beep() override { ++beeps; }
  MouseEvent last_mouse() const override { return last_mouse_; }

  std::deque<int> keys;
  std::deque<MouseEvent> mice;  // the reports of the kKeyMouse keys in `keys`, in order
  Frame shown;                  // what the last show() put on the display
  CursorState cursor;
  int shows = 0;
  int beeps = 0;
  std::function<void()> on_wait;  // called at every wait for a key
  bool keep_history = false;      // keep every frame shown, in order
  std::vector<Frame> history;

 private:
  MouseEvent last_mouse_{};
};

}  // namespace gs::terminal
