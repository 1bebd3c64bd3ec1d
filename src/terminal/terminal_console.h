// The terminal console puts the display and the keyboard on the user's terminal.
//
// It opens /dev/tty (or a terminal it is given), puts it in raw mode, asks
// for the keyboard modes of keyboard_modes.h and draws the display at the
// terminal's top-left corner through the ANSI writer, which sends only what
// changed: in colour as terminfo allows (none: highlights in reverse video),
// in UTF-8 glyphs when the locale's character set is UTF-8 and in their
// closest ASCII otherwise.  A terminal that cannot move its cursor
// (TERM=dumb) is refused.  Keys are read through the key decoder; a lone Esc
// counts once ESCDELAY milliseconds (50 unless the environment says) pass
// without another byte, as in curses programs.  Ctrl-Z never reaches the
// program: it stops it, giving the terminal back, and the display is drawn
// again in full when it goes on.  A resize draws the display again in full;
// a terminal smaller than 80 x 25 is first asked to grow.  One of 80 x 24
// that stays so shows a view of 24 display rows (terminal_view.h), which
// moves by a scroll of the terminal to keep the bottom row in view while it
// holds something the user must see.  A smaller one shows a notice until it
// is large enough.  While the notice shows, Esc and Ctrl-C end the program
// (exit code 0), Ctrl-Z stops it, and any other key is dropped with a beep:
// nothing typed at the notice reaches the screen underneath.
//
// On a terminal that speaks xterm's mouse protocol (mouse.h) the console asks
// for mouse reports, unless GRANDSTAND_MOUSE=0 leaves the mouse to the
// terminal; read_key() gives each report as kKeyMouse, and last_mouse() says
// where it was on the display.  The reports are turned off with the keyboard
// modes, on every way out and for as long as Ctrl-Z has the program stopped.
//
// The terminal is given back as it was (its settings, the keyboard modes, the
// colours and the cursor, which stands at display row 25, column 1 so that
// the shell's prompt follows on the bottom line under the last screen; on
// a terminal of 24 rows the last screen is drawn with the view on rows
// 2-25, so that the bottom line is display row 25 there as well) on
// every way out: release(), the destructor, the end of the program (a clean-up
// of the ground floor), the signals that end the program and the crash signals.
//
// One terminal console can be open at a time (the signals are the process's).
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/file_descriptor.h"
#include "base/outcome.h"
#include "terminal/ansi_writer.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_decoder.h"

namespace gs::terminal {

class TerminalConsole final : public Console {
 public:
  struct Options {
    // Names a terminal that is already open, to use instead of /dev/tty (it stays
    // the caller's: it is not closed).  -1: open /dev/tty.
    int fd = -1;
    // TERM and COLORTERM as the environment gives them, unless set here.
    const char* term = nullptr;
    const char* colorterm = nullptr;
    // ESCDELAY as the environment gives it, unless set here.
    const char* escdelay = nullptr;
    // The locale's character set is used, unless one is set here.
    std::optional<Charset> charset;
    // GRANDSTAND_MOUSE as the environment gives it, unless set here.
    const char* mouse = nullptr;
  };

  // Gives the console on the terminal; the fault, its text saying why, when there
  // is no terminal to open (or another terminal console is open).
  static base::Result<std::unique_ptr<TerminalConsole>> open();
  static base::Result<std::unique_ptr<TerminalConsole>> open(const Options& options);

  // Gives the terminal back (release()).
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Sends what changed on the display and the cursor (after a resize or a
  // stop everything), first waiting with the notice while the terminal is
  // too small.
  void show(const Frame& display, const CursorState& cursor) override;
  // Waits for the next key the decoder reads (a lone Esc once the Esc wait
  // passes), dealing with resizes and stops meanwhile; Ctrl-Z never comes
  // back as a key.
  int read_key() override;
  // Gives the next key, if the terminal has already sent it, left waiting; 0 when
  // none has come.  The terminal itself (its bytes, the signals) is looked
  // at by the first peek after a read_key() and then at most once every
  // kPeekInterval: a report that peeks at every band pays a clock read per
  // band, not the system calls, and a key typed meanwhile is seen at the
  // first peek once kPeekInterval has passed since the last look.
  int peek_key() override;
  // Sends the terminal's bell (BEL).
  void beep() override;
  // Gives the report of the last kKeyMouse read, its place in display cells (row
  // and column 0 when it was outside the display).
  MouseEvent last_mouse() const override { return last_mouse_; }
  // Tells whether the console asked the terminal for mouse reports.
  bool mouse() const { return mouse_; }
  // A second press of a button on the same cell this soon makes a double click.
  static constexpr std::chrono::milliseconds kDoubleClickWait{400};

  // Shows the last display of the run, without waiting: on a terminal too
  // small for it the notice stays; on one of 24 rows the view shows the
  // bottom row, where the cursor is left.  For the way out, where nothing
  // may hang.
  void finish(const Frame& display, const CursorState& cursor);

  // Gives the terminal back now.  Later calls do nothing; afterwards show(),
  // finish() and beep() send nothing, keyboard() is false, peek_key() gives 0
  // and read_key() gives kKeyEsc at once (there is no keyboard left to wait
  // on).
  void release();
  // Tells whether keys can still be read: false once the terminal is given back.
  bool keyboard() const override { return !released_; }

  // Gives the colours the display is drawn in, as terminfo and the environment
  // told at open.
  ColourDepth colours() const { return writer_.capabilities().colours; }
  // Gives the terminal's file descriptor.
  int fd() const { return fd_; }

  // The decoder may hold the start of a sequence this long for more bytes,
  // unless ESCDELAY says otherwise.
  static constexpr std::chrono::milliseconds kEscWait{50};
  // Gives the wait that an ESCDELAY value asks for: a whole number of milliseconds
  // up to kEscWaitMax, and kEscWaitMax for a larger one; kEscWait when it is
  // missing or not such a number.  A larger one also sets `notice`, when
  // given, to the line that says so ("ESCDELAY=99999 is more than ..."); open()
  // writes that line on standard error before it takes the terminal.
  static std::chrono::milliseconds esc_wait_from(const char* escdelay, std::string* notice = nullptr);
  static constexpr std::chrono::milliseconds kEscWaitMax{10000};
  // Gives the Esc wait in force, from ESCDELAY at open.
  std::chrono::milliseconds esc_wait() const { return esc_wait_; }
  // Gives the character set the glyphs are sent in.
  Charset charset() const { return writer_.capabilities().charset; }
  // A peek answers from what was read before for this long at most, without looking
  // at the terminal again (see peek_key()).
  static constexpr std::chrono::microseconds kPeekInterval{1000};
  // A terminal asked to grow is given this long before the notice shows.
  static constexpr std::chrono::milliseconds kResizeWait{300};

 private:
  TerminalConsole(int fd, base::FileDescriptor owned_fd, const termios& cooked, TerminalCapabilities caps,
                  KeyDecoderOptions decoder_options, std::chrono::milliseconds esc_wait, bool mouse);

  // Raw mode and the start requests; the emergency restore armed.
  void take();
  // Settings, keyboard modes, colours and cursor as they were.
  void give_back();
  // Ctrl-Z and SIGTSTP: give the terminal back, stop, take it again.
  void suspend();
  // After a stop: take the terminal again and draw everything anew.
  void resume();

  // Deals with the signals noted since the last look; true when any came.
  bool handle_events();
  // Draws the last frame shown (what changed, or all after invalidate()),
  // first waiting, keys left unread, while the terminal is too small.
  void draw();
  // Keeps the display and the cursor as the next draw() is to show them.
  void remember(const Frame& display, const CursorState& cursor);
  // Sends the last frame shown, the view (on a terminal one row short)
  // placed for the cursor on `cursor_row` (0: hidden).
  void send_frame(int cursor_row);
  // Returns at once when the terminal is large enough (or its size cannot
  // be told); otherwise asks it once to grow, then shows the notice and
  // answers the keys typed at it until it is large enough.
  void wait_for_room();
  // Waits for the terminal's bytes (when `keys`) or a signal, at most
  // `timeout` (negative: no limit).  True when the terminal has bytes.
  bool wait(bool keys, std::chrono::milliseconds timeout);
  // Reads what the terminal has without blocking and feeds the decoder.
  void read_available();
  // Gives the next decoded key, Ctrl-Z dealt with here; 0 when none.
  int take_decoded(bool remove);
  // Takes the decoder's last report as last_mouse() gives it: in display cells,
  // and marked when it is the second press of a double click.
  void take_mouse();
  // Settles a sequence start left alone for the Esc wait.
  void settle_if_due();
  // Tells how long a poll may wait: no limit, or what is left of the Esc wait
  // while the decoder holds the start of a sequence.
  std::chrono::milliseconds key_timeout() const;
  // Answers the keys typed while the notice shows: Esc and Ctrl-C end the program,
  // Ctrl-Z stops it, the others are dropped with a beep.
  void answer_notice_keys();
  // The terminal has hung up: gives it back and ends the program.
  [[noreturn]] void terminal_gone();

  int fd_;
  // The terminal's descriptor when the console opened it itself: closed
  // once the console is gone, after the terminal has been given back.
  base::FileDescriptor owned_fd_;
  termios cooked_;  // the terminal's settings to give back
  termios raw_;
  bool taken_ = false;
  bool released_ = false;
  int clean_up_ = 0;  // the clean-up that gives the terminal back at the end
  AnsiWriter writer_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_byte_{};
  // When peek_key() last looked at the terminal; none since the last
  // read_key() when unset.
  std::optional<std::chrono::steady_clock::time_point> last_peek_look_;
  std::chrono::milliseconds esc_wait_;

  Frame last_frame_;
  CursorRequest last_cursor_;
  bool have_frame_ = false;
  bool resize_asked_ = false;
  bool notice_shown_ = false;
  int notice_rows_ = 0, notice_columns_ = 0;
  int terminal_rows_ = kDisplayRows;  // the terminal's rows at the last look

  bool mouse_ = false;
  MouseEvent last_mouse_{};
  MouseEvent last_press_{};  // the last press, for the double click
  std::chrono::steady_clock::time_point last_press_time_{};
};

}  // namespace gs::terminal
