#include "terminal/terminal_console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/program_end.h"
#include "terminal/key_codes.h"
#include "terminal/keyboard_modes.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminal_view.h"
#include "terminal/tty.h"

namespace gs::terminal {

namespace {

namespace sig = terminal_signals;

constexpr int kKeyCtrlZ = key_ctrl('Z');  // 602: suspends, never a key for the program

// This is the console whose terminal the clean-up and the signals give back.
TerminalConsole* g_active = nullptr;

// Every way out of the program (the normal end, end_program, the orderly
// stop) runs the clean-ups: the terminal is given back there.
void release_at_end(void* console) { static_cast<TerminalConsole*>(console)->release(); }

// These give the terminal back, in this order:
//   kMouseOff           no more mouse reports (when they were asked for);
//   kKeyboardModesOff   kitty flags popped, modifyOtherKeys reset, numeric
//                       keypad again;
//   terminal_release    SGR 0 (default colours), default cursor shape,
//                       autowrap on, cursor shown, and the cursor moved to
//                       display row 25, column 1 for the shell's prompt.
// Nothing is cleared: the last screen stays on the terminal.
std::string release_bytes(bool mouse) {
  std::string bytes(mouse ? kMouseOff : "");
  bytes += kKeyboardModesOff;
  bytes += terminal_release(Origin{});
  return bytes;
}

// BEL: asks the terminal for its bell.
constexpr std::string_view kBell = "\a";

}  // namespace

base::Result<std::unique_ptr<TerminalConsole>> TerminalConsole::open() { return open(Options{}); }

base::Result<std::unique_ptr<TerminalConsole>> TerminalConsole::open(const Options& options) {
  if (g_active) return base::Outcome::failure(EBUSY, "the terminal is already in use");
  const char* term = options.term ? options.term : std::getenv("TERM");
  if (!tty::cursor_addressable(term)) {
    return base::Outcome::failure(ENOTSUP,
                                  std::string("the terminal (TERM=") + (term ? term : "") +
                                      ") cannot move its cursor; run the program in one that can, such as xterm");
  }
  int fd = options.fd;
  base::FileDescriptor owned;
  if (fd < 0) {
    owned.reset(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!owned) {
      const int error_number = errno;
      return base::Outcome::failure(error_number,
                                    std::string("cannot open the terminal /dev/tty: ") + std::strerror(error_number));
    }
    fd = owned.get();
  }
  termios cooked{};
  if (::tcgetattr(fd, &cooked) != 0) {
    const int error_number = errno;
    return base::Outcome::failure(error_number, std::string("not a terminal: ") + std::strerror(error_number));
  }
  if (!sig::install()) {
    const int error_number = errno;
    return base::Outcome::failure(error_number,
                                  std::string("cannot watch for signals: ") + std::strerror(error_number));
  }

  const char* colorterm = options.colorterm ? options.colorterm : std::getenv("COLORTERM");
  TerminalCapabilities caps;
  caps.colours = tty::colour_depth_for(term ? term : "", colorterm ? colorterm : "", tty::terminfo_colours(term));
  caps.charset = options.charset ? *options.charset : tty::locale_charset();
  KeyDecoderOptions keys;
  // A terminal set up to send 0x08 for Backspace says so in its erase character.
  keys.backspace_byte = cooked.c_cc[VERASE] == 0x08 ? 0x08 : 0x7F;
  keys.flavour = flavour_for_term(term ? term : "");

  std::string esc_notice;
  const std::chrono::milliseconds esc_wait = esc_wait_from(
      options.escdelay ? options.escdelay : std::getenv("ESCDELAY"), &esc_notice);
  // The notice is said while the terminal is still the shell's, so that it
  // stays readable.
  if (!esc_notice.empty()) std::fprintf(stderr, "grandstand: %s\n", esc_notice.c_str());

  const bool mouse = mouse_wanted(term ? term : "", options.mouse ? options.mouse : std::getenv("GRANDSTAND_MOUSE"));

  std::unique_ptr<TerminalConsole> console(
      new TerminalConsole(fd, std::move(owned), cooked, caps, keys, esc_wait, mouse));
  g_active = console.get();
  console->clean_up_ = base::add_clean_up(release_at_end, console.get());
  console->take();
  return console;
}

TerminalConsole::TerminalConsole(int fd, base::FileDescriptor owned_fd, const termios& cooked,
                                 TerminalCapabilities caps, KeyDecoderOptions decoder_options,
                                 std::chrono::milliseconds esc_wait, bool mouse)
    : fd_(fd),
      owned_fd_(std::move(owned_fd)),
      cooked_(cooked),
      raw_(cooked),
      writer_(caps, Origin{}),
      decoder_(decoder_options),
      esc_wait_(esc_wait),
      mouse_(mouse) {}

std::chrono::milliseconds TerminalConsole::esc_wait_from(const char* escdelay, std::string* notice) {
  if (!escdelay || !*escdelay) return kEscWait;
  long long ms = 0;
  bool too_long = false;
  for (const char* p = escdelay; *p; ++p) {
    if (*p < '0' || *p > '9') return kEscWait;
    ms = ms * 10 + (*p - '0');
    if (ms > kEscWaitMax.count()) too_long = true, ms = kEscWaitMax.count();
  }
  if (too_long && notice)
    *notice = std::string("ESCDELAY=") + escdelay + " is more than " + std::to_string(kEscWaitMax.count()) +
              " milliseconds; " + std::to_string(kEscWaitMax.count()) + " is used";
  return std::chrono::milliseconds(ms);
}

TerminalConsole::~TerminalConsole() {
  base::remove_clean_up(clean_up_);
  release();
  sig::uninstall();
  if (g_active == this) g_active = nullptr;
}

void TerminalConsole::take() {
  raw_ = tty::raw_mode(cooked_);
  // The signals are armed before the settings change, so that a signal from
  // here on gives the terminal back.
  sig::arm(fd_, cooked_, release_bytes(mouse_));
  while (::tcsetattr(fd_, TCSANOW, &raw_) != 0 && errno == EINTR) {
  }
  taken_ = true;
  std::string start(kTerminalStart);  // autowrap off, cursor hidden
  start += kKeyboardModesOn;          // application keypad, modifyOtherKeys 2, kitty disambiguation
  if (mouse_) start += kMouseOn;      // button and drag reports, SGR encoding
  tty::write_all(fd_, start);
  writer_.invalidate();
  notice_shown_ = false;
}

void TerminalConsole::give_back() {
  if (!taken_) return;
  sig::Hold hold;  // no emergency restore in the middle of this one
  sig::disarm();
  tty::write_all(fd_, release_bytes(mouse_));
  while (::tcsetattr(fd_, TCSANOW, &cooked_) != 0 && errno == EINTR) {
  }
  taken_ = false;
}

void TerminalConsole::release() {
  if (released_) return;
  give_back();
  released_ = true;
}

void TerminalConsole::suspend() {
  if (released_ || !sig::stopping_allowed()) return;
  give_back();
  sig::stop_process_group();
  // The program goes on: the SIGCONT that let the program go on is this resume;
  // a resize while stopped is covered by the full redraw.
  sig::take_events();
  resume();
}

void TerminalConsole::resume() {
  if (released_) return;
  if (!taken_) {
    // The shell may have changed the terminal's settings while the program
    // was stopped: those are the ones to give back from now on.
    termios now{};
    if (::tcgetattr(fd_, &now) == 0) cooked_ = now;
  }
  take();  // raw mode and the start requests again; the writer draws everything
}

bool TerminalConsole::handle_events() {
  bool any = false;
  for (;;) {
    const sig::Events e = sig::take_events();
    if (!e.resized && !e.continued && !e.stop) return any;
    any = true;
    if (e.stop) {
      suspend();
    } else if (e.continued) {
      // The program was stopped by someone else (SIGSTOP) without the terminal
      // given back: whatever ran meanwhile may have changed it.
      resume();
    }
    if (e.resized) writer_.invalidate();
  }
}

void TerminalConsole::draw() {
  if (!have_frame_ || !taken_) return;
  wait_for_room();
  if (taken_) send_frame(last_cursor_.visible ? last_cursor_.row : 0);
}

void TerminalConsole::send_frame(int cursor_row) {
  // On a terminal one row short the view follows the bottom row: a move is
  // one scroll, sent with the update in the same bytes.
  std::string out;
  writer_.set_view(writer_.view_first(), view_rows_for(terminal_rows_));
  writer_.move_view(out, view_first_row(last_frame_, cursor_row, terminal_rows_));
  writer_.update_into(out, last_frame_, last_cursor_);
  // A failed write means the terminal is gone; SIGHUP or the next read ends
  // the program.
  if (!out.empty()) tty::write_all(fd_, out);
}

void TerminalConsole::wait_for_room() {
  for (;;) {
    int rows = 0, columns = 0;
    const bool known = tty::window_size(fd_, rows, columns);
    // One row short is room enough (a view), once the terminal was asked to
    // grow and did not.
    if (!known || (rows >= kDisplayRows && columns >= kDisplayColumns) ||
        (resize_asked_ && room_for_view(rows, columns))) {
      if (notice_shown_) {
        notice_shown_ = false;
        writer_.invalidate();
      }
      terminal_rows_ = known ? rows : kDisplayRows;
      return;
    }
    if (!resize_asked_) {
      // The terminal is asked once: a terminal that can grow does so, and a
      // user who made it smaller later is not overruled.
      resize_asked_ = true;
      tty::write_all(fd_, kResizeRequest);  // XTWINOPS 8: make the text area 25 rows x 80 columns
      wait(false, kResizeWait);
      handle_events();
      continue;
    }
    if (!notice_shown_ || rows != notice_rows_ || columns != notice_columns_) {
      // The terminal is cleared, the cursor hidden, and the size needed and the
      // way out named in the middle.
      tty::write_all(fd_, too_small_notice(rows, columns));
      notice_shown_ = true;
      notice_rows_ = rows;
      notice_columns_ = columns;
      writer_.invalidate();
    }
    // Keys typed now are answered here, not kept for the screen the user
    // cannot see; the keys read first, so that one typed before a resize
    // is still one typed at the notice.
    if (wait(true, key_timeout())) read_available();
    settle_if_due();
    answer_notice_keys();
    handle_events();
    if (!taken_) return;
  }
}

void TerminalConsole::answer_notice_keys() {
  while (const std::optional<int> key = decoder_.next_key()) {
    if (*key == kKeyEsc || *key == kKeyCtrlBreak) {
      // While the Program Halt window waits the end is the orderly stop's.
      base::end_program(base::stopping() ? base::kFatalExitCode : 0);
    }
    if (*key == kKeyCtrlZ) {
      suspend();                                         // taken again on going on: the notice is shown anew
    } else if (*key != kKeyNone && *key != kKeyMouse) {  // a click on the notice does nothing
      beep();
    }
  }
}

std::chrono::milliseconds TerminalConsole::key_timeout() const {
  if (!decoder_.pending()) return std::chrono::milliseconds(-1);
  const auto left = esc_wait_ - (std::chrono::steady_clock::now() - last_byte_);
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(left));
}

bool TerminalConsole::wait(bool keys, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{sig::wake_fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
  const int limit = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  const int r = ::poll(fds, keys ? 2 : 1, limit);
  if (r <= 0) return false;  // the time is up, or a signal came (looked at by the caller)
  return keys && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void TerminalConsole::read_available() {
  unsigned char buffer[4096];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(buffer, static_cast<std::size_t>(n));
      last_byte_ = std::chrono::steady_clock::now();
      if (static_cast<std::size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    terminal_gone();  // end of file or an error: the terminal has hung up
  }
}

void TerminalConsole::settle_if_due() {
  if (decoder_.pending() && std::chrono::steady_clock::now() - last_byte_ >= esc_wait_) decoder_.timeout();
}

int TerminalConsole::take_decoded(bool remove) {
  for (;;) {
    const std::optional<int> key = decoder_.peek_key();
    if (!key) return 0;
    // Reports that were not asked for are not the program's.
    if (*key == kKeyCtrlZ || *key == kKeyNone || (*key == kKeyMouse && !mouse_)) {
      decoder_.next_key();
      if (*key == kKeyCtrlZ) {
        suspend();
        draw();
      }
      continue;
    }
    if (remove) {
      decoder_.next_key();
      if (*key == kKeyMouse) take_mouse();
    }
    return *key;
  }
}

void TerminalConsole::take_mouse() {
  MouseEvent e = decoder_.last_mouse();
  // The display stands at the terminal's top-left corner, its view (on a
  // terminal one row short) from view_first().
  e.row += writer_.view_first() - 1;
  if (!Frame::contains(e.row, e.column)) e.row = e.column = 0;
  if (e.action == MouseAction::press && !e.wheel()) {
    const MouseEvent& p = last_press_;
    e.double_click = !p.double_click && p.button == e.button && p.row == e.row && p.column == e.column &&
                     last_byte_ - last_press_time_ <= kDoubleClickWait;
    last_press_ = e;
    last_press_time_ = last_byte_;
  }
  last_mouse_ = e;
}

void TerminalConsole::terminal_gone() {
  release();
  // During an orderly stop the program still ends as a fatal error does.
  base::end_program(base::stopping() ? base::kFatalExitCode : 1);
}

void TerminalConsole::remember(const Frame& display, const CursorState& cursor) {
  last_frame_ = display;
  last_cursor_ = cursor.visible ? CursorRequest::shown_at(cursor.row, cursor.column,
                                                          cursor.insert ? CursorShape::insert : CursorShape::overwrite)
                                : CursorRequest::hidden();
  have_frame_ = true;
}

void TerminalConsole::show(const Frame& display, const CursorState& cursor) {
  if (released_) return;
  remember(display, cursor);
  handle_events();
  draw();
}

void TerminalConsole::finish(const Frame& display, const CursorState& cursor) {
  if (released_ || !taken_) return;
  remember(display, cursor);
  if (sig::take_events().resized) writer_.invalidate();
  int rows = 0, columns = 0;
  const bool known = tty::window_size(fd_, rows, columns);
  if (known && !room_for_view(rows, columns)) return;
  if (notice_shown_) writer_.invalidate();
  terminal_rows_ = known ? rows : kDisplayRows;
  // The view is sent as it is, with the cursor where the release leaves it.
  send_frame(kEndCursorRow);
}

int TerminalConsole::read_key() {
  if (released_) return kKeyEsc;  // no keyboard is left to wait on: see keyboard()
  last_peek_look_.reset();        // the next peek looks at the terminal at once
  for (;;) {
    if (handle_events()) draw();
    if (const int key = take_decoded(true)) return key;
    settle_if_due();
    if (const int key = take_decoded(true)) return key;
    if (wait(true, key_timeout())) read_available();
  }
}

int TerminalConsole::peek_key() {
  if (released_) return 0;
  // Between looks the answer is what the decoder holds: a clock read, no
  // system call.
  const auto now = std::chrono::steady_clock::now();
  if (last_peek_look_ && now - *last_peek_look_ < kPeekInterval) return take_decoded(false);
  last_peek_look_ = now;
  if (handle_events()) draw();
  read_available();
  settle_if_due();
  return take_decoded(false);
}

void TerminalConsole::beep() {
  if (released_ || !taken_) return;
  tty::write_all(fd_, kBell);
}

}  // namespace gs::terminal
