// The console gives the run time what it needs of a display and a keyboard.  The
// terminal is one console, the headless console of the tests another; every
// procedure runs unchanged on either.
#pragma once

#include "terminal/cells.h"
#include "terminal/mouse.h"

namespace gs::terminal {

struct CursorState {
  bool visible = false;
  int row = 1;  // display row and column
  int column = 1;
  bool insert = false;  // the insert shape rather than the overwrite one
  bool operator==(const CursorState&) const = default;
};

class Console {
 public:
  virtual ~Console() = default;
  // Shows the display as it now stands, and the cursor.  The run time calls
  // it before every wait for a key.
  virtual void show(const Frame& display, const CursorState& cursor) = 0;
  // Tells whether there is a keyboard to wait on: false once the console has
  // given its terminal back, when read_key() would wait for nothing.
  virtual bool keyboard() const { return true; }
  // Waits for the next key and takes it: its key code, never 0.
  virtual int read_key() = 0;
  // Gives the code of the next key waiting, which stays waiting; 0 when none is.
  virtual int peek_key() = 0;
  // Sounds the short beep.
  virtual void beep() = 0;
  // Gives the report of the last kKeyMouse that read_key() returned, its place in
  // display cells; a console without a mouse never returns kKeyMouse.
  virtual MouseEvent last_mouse() const { return {}; }
};

}  // namespace gs::terminal
