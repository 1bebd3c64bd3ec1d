// The terminal console on a pseudo-terminal: the raw mode and its undoing,
// the exact bytes sent at start, for a frame and at the end, keys through
// the decoder (with the lone-Esc wait), peeking, the too-small notice and
// the redraw after a resize, and the terminal given back by std::exit and by
// signals (in a child process, so that this one lives on).
#include "terminal/terminal_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/outcomes.h"
#include "support/program_end.h"
#include "terminal/ansi_writer.h"
#include "terminal/key_codes.h"
#include "terminal/keyboard_modes.h"
#include "terminal/tty.h"

namespace gs::terminal {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose far end (what a terminal emulator would read) is
// collected by a thread of its own.  A test that forks starts the thread
// after the fork: a child of a process with threads may find a lock (the
// allocator's) held for ever.
class Pty {
 public:
  enum class Start { now, later };
  explicit Pty(int rows = 25, int columns = 80, Start start = Start::now) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
    resize(rows, columns);
    if (start == Start::now) start_collecting();
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    ::close(slave_);
    ::close(master_);
  }
  void start_collecting() {
    reader_ = std::thread([this] { collect(); });
  }

  int slave() const { return slave_; }
  void resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Bytes as the terminal's keyboard sends them.
  void type(std::string_view bytes) const { ASSERT_TRUE(try_type(bytes)) << "the terminal took only some of the keys"; }
  // The same, for a thread that must not assert: false when the terminal
  // did not take every byte.
  [[nodiscard]] bool try_type(std::string_view bytes) const {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  termios settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }
  // Waits (at most 10 s) until the output holds `what` at or after `from`.
  bool wait_output(std::string_view what, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    return grew_.wait_for(lock, 10s, [&] { return output_.find(what, from) != std::string::npos; });
  }
  // Waits until the output ends with `what`.
  bool wait_output_end(std::string_view what) {
    std::unique_lock lock(mutex_);
    return grew_.wait_for(lock, 10s, [&] { return std::string_view(output_).ends_with(what); });
  }

 private:
  void collect() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      grew_.notify_all();
    }
  }

  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable grew_;
  std::string output_;
};

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What a user played by a helper thread looked for and did not see.  The
// helper never asserts: it notes what it missed and goes on, each of its
// waits bounded, so that it always comes to the step that lets the console
// return; the test's own thread checks the notes once the helper is done.
class Unseen {
 public:
  // Notes `what` unless it was `seen`.
  void check(bool seen, std::string_view what) {
    if (seen) return;
    if (!list_.empty()) list_ += "; ";
    list_ += what;
  }
  bool none() const { return list_.empty(); }
  const std::string& list() const { return list_; }

 private:
  std::string list_;
};

// Whether the thread `tid` of this process is blocked in poll(2), as the
// kernel tells it in /proc: a console that waits there looks at neither the
// terminal's size nor its keys until a byte or a signal wakes it.
bool blocked_in_poll(pid_t tid) {
  std::ifstream syscall_file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  if (!(syscall_file >> number)) return false;  // "running": in no system call
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// Waits (at most 10 s) until the thread `tid` is blocked in poll(2).
bool wait_blocked_in_poll(pid_t tid) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!blocked_in_poll(tid)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Whether the program's side of the terminal holds no byte that is yet to
// be read.
bool all_read(int slave) {
  int waiting = -1;
  return ::ioctl(slave, FIONREAD, &waiting) == 0 && waiting == 0;
}

// Waits (at most 10 s) until the console on the thread `tid` has read every
// byte typed and waits in poll(2) for more: whatever it does with the bytes
// read, it has done.
bool wait_all_read_and_waiting(int slave, pid_t tid) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!all_read(slave) || !blocked_in_poll(tid)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Tells the console on the thread `console` that the terminal's size
// changed, as the terminal tells a program of one thread: the signal goes
// to that thread, which holds it off while it takes what the signals said.
// Sent to the process, it could reach a helper thread of the test in the
// middle of that taking, and the resize would be lost.
void tell_resized(pthread_t console) { ::pthread_kill(console, SIGWINCH); }

// The console on the pty as a UTF-8 xterm with 256 colours and the usual
// Esc wait, whatever the environment of the test says.
TerminalConsole::Options options_for(const Pty& pty, const char* term = "xterm-256color", const char* escdelay = "") {
  return {.fd = pty.slave(), .term = term, .colorterm = "", .escdelay = escdelay, .charset = Charset::utf8};
}

std::unique_ptr<TerminalConsole> open_on(const Pty& pty) {
  auto opened = TerminalConsole::open(options_for(pty));
  EXPECT_TRUE(gs::testing::succeeded(opened));
  return opened ? std::move(opened).value() : nullptr;
}

// What the console sends to take the terminal and to give it back: with the
// mouse (an xterm asks for its reports), or without it (GRANDSTAND_MOUSE=0,
// or a terminal that does not speak the mouse protocol).
std::string start_bytes(bool mouse = true) {
  return std::string(kTerminalStart) + std::string(kKeyboardModesOn) + std::string(mouse ? kMouseOn : "");
}
std::string release_bytes(bool mouse = true) {
  return std::string(mouse ? kMouseOff : "") + std::string(kKeyboardModesOff) + terminal_release(Origin{});
}

Frame sample_frame() {
  Frame f{Cell{' ', 0x1F}};
  const std::string_view text = "GRANDSTAND FILER";
  for (std::size_t i = 0; i < text.size(); ++i)
    f.at(2, 33 + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), 0x3F};
  f.at(25, 80) = Cell{0xDB, 0x4E};
  return f;
}

// What a writer that has drawn nothing yet sends for the frame.
std::string full_draw(const TerminalConsole& console, const Frame& frame, const CursorRequest& cursor = {}) {
  AnsiWriter writer(TerminalCapabilities{console.colours()});
  return writer.update(frame, cursor);
}

// The same for the children below, whose console (TERM xterm-256color) draws
// 16 colours.
std::string sixteen_colour_draw(const Frame& frame) {
  AnsiWriter writer(TerminalCapabilities{ColourDepth::sixteen});
  return writer.update(frame, {});
}

// ---------------------------------------------------------------------------

TEST(TerminalColours, EnvironmentAndTerminfoDecide) {
  using tty::colour_depth_for;
  EXPECT_EQ(colour_depth_for("xterm", "truecolor", 8), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth_for("xterm-256color", "", 256), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth_for("xterm-16color", "", 16), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth_for("xterm", "", 8), ColourDepth::eight);
  EXPECT_EQ(colour_depth_for("linux", "", 8), ColourDepth::eight);
  // No terminfo entry: the name.
  EXPECT_EQ(colour_depth_for("foo-256color", "", -1), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth_for("xterm-kitty", "", -1), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth_for("vt100", "", -1), ColourDepth::eight);
  EXPECT_EQ(colour_depth_for("", "", -1), ColourDepth::eight);
  // An entry without colours, or with fewer than eight: none.
  EXPECT_EQ(colour_depth_for("vt100", "", 0), ColourDepth::none);
  EXPECT_EQ(colour_depth_for("mono", "", 2), ColourDepth::none);
}

TEST(TerminalTerminfo, TellsColoursAndCursorAddressing) {
  struct Case {
    const char* term;
    int colours;
    bool addressable;
  };
  const Case cases[] = {
      {"xterm-256color", 256, true},
      {"xterm", 8, true},
      {"vt100", 0, true},              // no colours: highlights in reverse video
      {"dumb", 0, false},              // cannot address the cursor
      {"no-such-terminal", -1, true},  // unknown: taken to be ANSI
      {"", -1, true},
      {nullptr, -1, true},
  };
  for (const Case& c : cases) {
    const char* name = c.term ? c.term : "(unset)";
    EXPECT_EQ(tty::terminfo_colours(c.term), c.colours) << name;
    EXPECT_EQ(tty::cursor_addressable(c.term), c.addressable) << name;
  }
}

// Sets the locale variables for one case and puts them back afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (std::size_t i = 0; i < 3; ++i) {
      const char* now = std::getenv(kNames[i]);
      saved_[i] = now ? std::optional<std::string>(now) : std::nullopt;
    }
    set(0, lc_all);
    set(1, lc_ctype);
    set(2, lang);
  }
  ~LocaleEnvironment() {
    for (std::size_t i = 0; i < 3; ++i) set(i, saved_[i] ? saved_[i]->c_str() : nullptr);
  }

 private:
  static void set(std::size_t i, const char* value) {
    if (value) {
      ::setenv(kNames[i], value, 1);
    } else {
      ::unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved_[3];
};

TEST(TerminalLocale, TheCharacterSetComesFromTheLocaleTheEnvironmentNames) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    Charset charset;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", Charset::utf8},
      {nullptr, nullptr, "C", Charset::ascii},
      {nullptr, nullptr, "POSIX", Charset::ascii},
      {nullptr, nullptr, nullptr, Charset::ascii},       // no locale named: POSIX
      {"C", nullptr, "C.UTF-8", Charset::ascii},         // LC_ALL decides
      {nullptr, "C.UTF-8", "C", Charset::utf8},          // then LC_CTYPE
      {"", "", "C.UTF-8", Charset::utf8},                // empty ones do not count
      {nullptr, nullptr, "xx_YY.UTF-8", Charset::utf8},  // not installed: its name
      {nullptr, nullptr, "xx_YY.utf8", Charset::utf8},
      {nullptr, nullptr, "xx_YY.ISO-8859-1", Charset::ascii},
  };
  for (const Case& c : cases) {
    LocaleEnvironment env(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(tty::locale_charset(), c.charset)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(TerminalEscDelay, EscdelayIsMillisecondsUpToTenSecondsAndALongerOneIsCutAndSaidSo) {
  struct Case {
    const char* value;
    int ms;
    const char* notice;  // the line that says the value was cut; "" for none
  };
  const Case cases[] = {
      {nullptr, 50, ""},
      {"", 50, ""},
      {"200", 200, ""},
      {"0", 0, ""},
      {"10000", 10000, ""},
      {"10001", 10000, "ESCDELAY=10001 is more than 10000 milliseconds; 10000 is used"},
      {"99999", 10000, "ESCDELAY=99999 is more than 10000 milliseconds; 10000 is used"},
      {"99999999999999999999", 10000, "ESCDELAY=99999999999999999999 is more than 10000 milliseconds; 10000 is used"},
      {"20ms", 50, ""},
      {"99999ms", 50, ""},
      {"-5", 50, ""},
      {" 200", 50, ""},
  };
  for (const Case& c : cases) {
    std::string notice;
    EXPECT_EQ(TerminalConsole::esc_wait_from(c.value, &notice).count(), c.ms) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(notice, c.notice) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(TerminalConsole::esc_wait_from(c.value).count(), c.ms) << "without a notice asked for";
  }
}

// Standard error on the same terminal, as when the program is started from a
// shell: the line about a cut ESCDELAY comes before the terminal is taken.
TEST(TerminalEscDelay, ALongerOneIsSaidOnStandardErrorBeforeTheTerminalIsTaken) {
  Pty pty;
  const std::string release = release_bytes();
  std::fflush(stderr);
  const int saved = ::dup(2);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(pty.slave(), 2), 2);
  std::string error;
  std::chrono::milliseconds wait{};
  {
    auto console = TerminalConsole::open(options_for(pty, "xterm-256color", "99999"));
    if (console) wait = (*console)->esc_wait();
    error = console.text();
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(wait, TerminalConsole::kEscWaitMax);
  ASSERT_TRUE(pty.wait_output_end(release));
  // The line as the cooked terminal shows it (LF sent as CR LF), then the start requests.
  EXPECT_EQ(pty.output(),
            "grandstand: ESCDELAY=99999 is more than 10000 milliseconds; 10000 is used\r\n" + start_bytes() + release);
}

TEST(TerminalRawMode, KeysArriveAsBytes) {
  Pty pty;
  const termios cooked = pty.settings();
  const termios raw = tty::raw_mode(cooked);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST(TerminalConsole, TakesTheTerminalAndGivesItBackAsItWas) {
  Pty pty;
  const termios before = pty.settings();
  ASSERT_TRUE(before.c_lflag & ICANON);
  const Frame frame = sample_frame();
  std::string drawn;
  {
    auto console = open_on(pty);
    ASSERT_TRUE(console);
    const termios during = pty.settings();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    console->show(frame, {});
    drawn = full_draw(*console, frame);
  }
  EXPECT_TRUE(same_settings(pty.settings(), before));
  ASSERT_TRUE(pty.wait_output_end(release_bytes()));
  // The start requests, the frame, the undoing: nothing else, nothing cleared at the end.
  EXPECT_EQ(pty.output(), start_bytes() + drawn + release_bytes());
}

TEST(TerminalConsole, SendsOnlyWhatChanged) {
  Pty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  Frame frame = sample_frame();
  console->show(frame, {});
  ASSERT_TRUE(pty.wait_output_end(start_bytes() + full_draw(*console, frame)));
  const std::size_t after_first = pty.output().size();
  console->show(frame, {});
  frame.at(10, 10) = Cell{'X', 0x1F};
  console->show(frame, CursorState{true, 10, 11, true});
  console->release();
  ASSERT_TRUE(pty.wait_output_end(release_bytes()));

  AnsiWriter writer(TerminalCapabilities{console->colours()});
  writer.update(sample_frame(), {});
  const std::string change = writer.update(frame, CursorRequest::shown_at(10, 11, CursorShape::insert));
  EXPECT_EQ(pty.output().substr(after_first), change + release_bytes());
}

TEST(TerminalConsole, OneAtATime) {
  Pty pty;
  auto first = open_on(pty);
  ASSERT_TRUE(first);
  const auto second = TerminalConsole::open(options_for(pty, "xterm"));
  EXPECT_FALSE(second);
  EXPECT_EQ(second.code(), EBUSY);
  EXPECT_EQ(second.text(), "the terminal is already in use");
}

TEST(TerminalConsole, ReadsKeysThroughTheDecoder) {
  Pty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  // In raw mode Enter (0D) and Ctrl-J (0A) differ, and Ctrl-C raises no signal.
  pty.type("a\x1b[A\r\n\x03\x1d");
  EXPECT_EQ(console->read_key(), 'a');
  EXPECT_EQ(console->read_key(), kKeyUp);
  EXPECT_EQ(console->read_key(), kKeyEnter);
  EXPECT_EQ(console->read_key(), kKeyCtrlEnter);
  EXPECT_EQ(console->read_key(), kKeyCtrlBreak);
  EXPECT_EQ(console->read_key(), kKeyCtrlEsc);
  // tmux's Ctrl-Enter with extended keys, and xterm's modifyOtherKeys form.
  pty.type("\x1b[13;5u\x1b[27;5;13~");
  EXPECT_EQ(console->read_key(), kKeyCtrlEnter);
  EXPECT_EQ(console->read_key(), kKeyCtrlEnter);
}

TEST(TerminalConsole, ALoneEscIsEscOnceTheWaitIsOver) {
  Pty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  pty.type("\x1b");
  EXPECT_EQ(console->read_key(), kKeyEsc);
  pty.type(
      "\x1b"
      "b");
  EXPECT_EQ(console->read_key(), key_alt('b'));
}

TEST(TerminalConsole, AnArrowSplitWithinEscdelayIsStillTheArrow) {
  // A slow link: Esc, then the rest of the Down arrow 100 ms after the
  // console read the Esc, more than the usual 50 ms but well within ESCDELAY.
  Pty pty;
  auto opened = TerminalConsole::open(options_for(pty, "xterm-256color", "5000"));
  ASSERT_TRUE(gs::testing::succeeded(opened));
  auto console = std::move(opened).value();
  EXPECT_EQ(console->esc_wait(), 5000ms);
  const pid_t console_thread = ::gettid();
  pty.type("\x1b");
  pollfd p{pty.slave(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the Esc never reached the program's side of the terminal";
  Unseen unseen;
  std::thread link([&] {
    unseen.check(wait_all_read_and_waiting(pty.slave(), console_thread), "the console waiting after the Esc");
    // The time between the two parts of the arrow is what is under test.
    std::this_thread::sleep_for(100ms);
    unseen.check(pty.try_type("[B"), "the rest of the arrow typed");
  });
  const int key = console->read_key();
  link.join();
  EXPECT_TRUE(unseen.none()) << unseen.list();
  EXPECT_EQ(key, kKeyDown);
}

TEST(TerminalConsole, RefusesATerminalThatCannotMoveItsCursor) {
  Pty pty;
  const termios before = pty.settings();
  const auto refused = TerminalConsole::open(options_for(pty, "dumb"));
  EXPECT_FALSE(refused);
  const std::string& error = refused.text();
  EXPECT_NE(error.find("TERM=dumb"), std::string::npos) << error;
  EXPECT_NE(error.find("cannot move its cursor"), std::string::npos) << error;
  EXPECT_TRUE(same_settings(pty.settings(), before));
  // Refused before anything was sent, and the next console may open.
  EXPECT_EQ(pty.output(), "");
  EXPECT_TRUE(open_on(pty));
}

TEST(TerminalConsole, WithoutUtf8AndColoursItSendsAsciiAndReverseVideo) {
  Pty pty;
  auto options = options_for(pty, "vt100");
  options.charset = Charset::ascii;
  auto opened = TerminalConsole::open(options);
  ASSERT_TRUE(gs::testing::succeeded(opened));
  auto console = std::move(opened).value();
  EXPECT_EQ(console->colours(), ColourDepth::none);
  EXPECT_EQ(console->charset(), Charset::ascii);
  Frame frame = sample_frame();
  // A box corner and line, a shade, an accented letter, on the highlight colour.
  const std::uint8_t glyphs[] = {0xC9, 0xCD, 0xB1, 0x82};
  for (int i = 0; i < 4; ++i) frame.at(5, 1 + i) = Cell{glyphs[i], 0x70};
  console->show(frame, {});
  console->release();
  ASSERT_TRUE(pty.wait_output_end(release_bytes(false)));  // a vt100 is not asked for the mouse
  const std::string out = pty.output();
  for (unsigned char b : out) ASSERT_LT(b, 0x80) << "a byte outside ASCII was sent";
  // CUP to row 5 (column 1 is the default), reverse video (SGR 0;7) for
  // black on light grey, then the closest ASCII.
  EXPECT_NE(out.find("\x1b[5H\x1b[0;7m+-#?"), std::string::npos);
}

// Mouse reports become kKeyMouse with their place on the display; a second
// press on the same cell in the same read is a double click.
TEST(TerminalConsoleMouse, ReportsAreKeysWithTheirPlace) {
  Pty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  EXPECT_TRUE(console->mouse());
  pty.type("\033[<0;12;7M\033[<0;12;7m\033[<0;12;7Mx\033[<65;3;4M");
  EXPECT_EQ(console->read_key(), kKeyMouse);
  EXPECT_EQ(console->last_mouse(), (MouseEvent{MouseButton::left, MouseAction::press, 7, 12, false}));
  EXPECT_EQ(console->read_key(), kKeyMouse);
  EXPECT_EQ(console->last_mouse().action, MouseAction::release);
  EXPECT_EQ(console->read_key(), kKeyMouse);
  EXPECT_EQ(console->last_mouse(), (MouseEvent{MouseButton::left, MouseAction::press, 7, 12, true}));
  EXPECT_EQ(console->read_key(), 'x');
  EXPECT_EQ(console->peek_key(), kKeyMouse);
  EXPECT_EQ(console->read_key(), kKeyMouse);
  EXPECT_EQ(console->last_mouse(), (MouseEvent{MouseButton::wheel_down, MouseAction::press, 4, 3, false}));
}

// On a terminal of 24 rows whose view shows display rows 2-25 (the bottom
// row holds something to see) a click on terminal row 1 is on display row 2.
TEST(TerminalConsoleMouse, AClickIsPlacedOnTheDisplayThroughTheView) {
  Pty pty(24, 80);
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  console->show(sample_frame(), {});  // its bottom row shows a block
  pty.type("\033[<0;5;1M\033[<0;80;24M\033[<0;81;24M");
  EXPECT_EQ(console->read_key(), kKeyMouse);
  EXPECT_EQ(console->last_mouse().row, 2);
  EXPECT_EQ(console->last_mouse().column, 5);
  EXPECT_EQ(console->read_key(), kKeyMouse);
  EXPECT_EQ(console->last_mouse().row, kDisplayRows);
  EXPECT_EQ(console->last_mouse().column, kDisplayColumns);
  EXPECT_EQ(console->read_key(), kKeyMouse);  // beyond the display's columns: no cell of it
  EXPECT_EQ(console->last_mouse().row, 0);
  EXPECT_EQ(console->last_mouse().column, 0);
}

// GRANDSTAND_MOUSE=0, or a terminal that does not speak the mouse protocol:
// the terminal is taken and given back in exactly the bytes it was without
// the mouse, and a report that comes anyway is no key.
TEST(TerminalConsoleMouse, LeftToTheTerminalTheBytesAreThoseWithoutIt) {
  for (const char* term : {"xterm-256color", "linux"}) {
    Pty pty;
    auto options = options_for(pty, term);
    options.mouse = "0";
    auto opened = TerminalConsole::open(options);
    ASSERT_TRUE(gs::testing::succeeded(opened));
    auto console = std::move(opened).value();
    EXPECT_FALSE(console->mouse()) << term;
    pty.type("\033[<0;12;7Mx");
    EXPECT_EQ(console->read_key(), 'x') << term;
    console->release();
    ASSERT_TRUE(pty.wait_output_end(release_bytes(false))) << term;
    EXPECT_EQ(pty.output(), start_bytes(false) + release_bytes(false)) << term;
  }
}

TEST(TerminalConsole, PeekLeavesTheKeyWaiting) {
  Pty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  EXPECT_EQ(console->peek_key(), 0);
  pty.type("x");
  int peeked = 0;
  for (int i = 0; i < 1000 && peeked == 0; ++i) {
    peeked = console->peek_key();
    if (peeked == 0) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(peeked, 'x');
  EXPECT_EQ(console->peek_key(), 'x');
  EXPECT_EQ(console->read_key(), 'x');
  EXPECT_EQ(console->peek_key(), 0);
}

TEST(TerminalConsole, PeekSeesKeysSentButNotYetRead) {
  Pty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  // A burst: every key after the first is seen waiting at the first look.
  pty.type("BA\x1b[B");
  EXPECT_EQ(console->read_key(), 'B');
  EXPECT_EQ(console->peek_key(), 'A');
  EXPECT_EQ(console->read_key(), 'A');
  EXPECT_EQ(console->peek_key(), kKeyDown);
  EXPECT_EQ(console->read_key(), kKeyDown);
  // Bytes that reach the terminal after a key was read: once they are in
  // its input, the first look sees them.
  pty.type("x");
  pollfd p{pty.slave(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  EXPECT_EQ(console->peek_key(), 'x');
}

TEST(TerminalConsole, CtrlZIsNeverAKey) {
  // With SIGTSTP ignored (as whoever started the program may have it) the
  // stop does not happen; Ctrl-Z is still taken away, in every form.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGTSTP, &ignore, &before), 0);
  {
    Pty pty;
    auto console = open_on(pty);
    ASSERT_TRUE(console);
    pty.type(
        "\x1a"
        "a"
        "\x1b[122;5u"
        "\x1b[27;5;122~"
        "b");
    EXPECT_EQ(console->read_key(), 'a');
    EXPECT_EQ(console->read_key(), 'b');
    pty.type("\x1a");
    pty.type("c");
    int peeked = 0;
    for (int i = 0; i < 1000 && peeked == 0; ++i) {
      peeked = console->peek_key();
      if (peeked == 0) std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(peeked, 'c');
  }
  ::sigaction(SIGTSTP, &before, nullptr);
}

TEST(TerminalConsole, BeepIsTheBell) {
  Pty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  console->beep();
  EXPECT_TRUE(pty.wait_output_end("\a"));
  console->release();
  console->beep();
  console->show(sample_frame(), {});
  ASSERT_TRUE(pty.wait_output_end(release_bytes()));
  EXPECT_EQ(console->peek_key(), 0);
}

TEST(TerminalConsole, TooSmallAsksToGrowThenShowsTheNoticeUntilLargeEnough) {
  Pty pty(20, 70);
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  const pid_t console_thread = ::gettid();
  const pthread_t console_pthread = ::pthread_self();
  const Frame frame = sample_frame();
  const std::string drawn = full_draw(*console, frame);
  const std::string notice = too_small_notice(20, 70);
  // The user makes the terminal large enough once the notice is up.  The
  // console, having sent the notice, waits for a key or a signal before it
  // looks at the size again: it finds the new size only after the signal
  // that tells of it, and draws the display once.
  Unseen unseen;
  std::thread user([&] {
    unseen.check(pty.wait_output(notice), "the notice for 70 x 20");
    pty.resize(25, 80);
    tell_resized(console_pthread);
  });
  console->show(frame, {});  // returns once the display could be drawn
  user.join();
  EXPECT_TRUE(unseen.none()) << unseen.list();
  ASSERT_TRUE(pty.wait_output_end(drawn));
  EXPECT_EQ(pty.output(), start_bytes() + std::string(kResizeRequest) + notice + drawn);

  // Too small again: the notice for the new size, no second resize request.
  // A key typed at the notice is dropped with a beep; the next key after
  // the resize is read.  Having beeped, the console looks at the size once
  // more before it waits again: the user makes the terminal large only
  // once it waits, so that the signal is the one way it learns the size.
  const std::size_t mark = pty.output().size();
  const std::string notice2 = too_small_notice(24, 79);
  std::thread again([&] {
    pty.resize(24, 79);
    tell_resized(console_pthread);
    unseen.check(pty.wait_output(notice2, mark), "the notice for 79 x 24");
    unseen.check(pty.try_type("k"), "k typed");
    unseen.check(pty.wait_output(notice2 + "\a", mark), "the beep for the key typed at the notice");
    unseen.check(wait_blocked_in_poll(console_thread), "the console waiting after the beep");
    pty.resize(30, 100);
    tell_resized(console_pthread);
    unseen.check(pty.wait_output(drawn, mark), "the display drawn at 100 x 30");
    unseen.check(pty.try_type("m"), "m typed");
  });
  const int key = console->read_key();
  again.join();
  EXPECT_TRUE(unseen.none()) << unseen.list();
  EXPECT_EQ(key, 'm');
  EXPECT_EQ(pty.output().substr(mark), notice2 + "\a" + drawn);
}

TEST(TerminalConsole, AtTheNoticeEscAndCtrlCEndTheProgram) {
  struct Case {
    std::string_view key;
    const char* what;
  };
  const Case cases[] = {{"\x1b", "Esc"}, {"\x03", "Ctrl-C"}};
  for (const Case& c : cases) {
    Pty pty(23, 80);
    const termios before = pty.settings();
    auto console = open_on(pty);
    ASSERT_TRUE(console);
    const std::string notice = too_small_notice(23, 80);
    Unseen unseen;
    std::thread user([&] {
      unseen.check(pty.wait_output(notice), "the notice for 80 x 23");
      unseen.check(pty.try_type("x"), "x typed");  // dropped
      unseen.check(pty.wait_output(notice + "\a"), "the beep for the key typed at the notice");
      unseen.check(pty.try_type(c.key), "the key that ends the program typed");
    });
    const int code = gs::testing::program_end_code([&] { console->show(sample_frame(), {}); });
    user.join();
    EXPECT_TRUE(unseen.none()) << c.what << ": " << unseen.list();
    EXPECT_EQ(code, 0) << c.what;
    ASSERT_TRUE(pty.wait_output_end(release_bytes())) << c.what;
    // Nothing drawn under the notice, and the terminal given back.
    EXPECT_EQ(pty.output(), start_bytes() + std::string(kResizeRequest) + notice + "\a" + release_bytes()) << c.what;
    EXPECT_TRUE(same_settings(pty.settings(), before)) << c.what;
  }
}

TEST(TerminalConsole, AResizeDrawsEverythingAgain) {
  Pty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  const Frame frame = sample_frame();
  const CursorState cursor{true, 5, 7, false};
  console->show(frame, cursor);
  const std::string full = full_draw(*console, frame, CursorRequest::shown_at(5, 7, CursorShape::overwrite));
  ASSERT_TRUE(pty.wait_output(full));
  const std::size_t mark = pty.output().size();
  const pthread_t console_pthread = ::pthread_self();
  Unseen unseen;
  std::thread user([&] {
    tell_resized(console_pthread);
    unseen.check(pty.wait_output(full, mark), "the display drawn again");
    unseen.check(pty.try_type("z"), "z typed");
  });
  const int key = console->read_key();
  user.join();
  EXPECT_TRUE(unseen.none()) << unseen.list();
  EXPECT_EQ(key, 'z');
  EXPECT_EQ(pty.output().substr(mark), full);
}

// ---- Ways out that end the process: in a child. ----------------------------

// A forked child starts as the program does from a plain shell: every signal
// at its default action and none blocked.  The runner of the tests may
// ignore some (nohup ignores SIGHUP, a shell's background job SIGINT and
// SIGQUIT) or block some, and a signal ignored at the program's start stays
// ignored (terminal_signals.h): inherited, it would keep the child from
// ending by the signal under test.
void child_signals_as_at_a_plain_start() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    ::sigaction(s, &dfl, nullptr);  // fails harmlessly for the signals the C library keeps
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// How long the parent waits for its child to get going or to end.
constexpr auto kChildDeadline = 5s;

// A forked child of a test, never waited on without a deadline: past
// kChildDeadline it is killed (SIGKILL) and reaped, and so it is when the
// test leaves early (a failed ASSERT) with the child still running.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) kill_and_reap();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The child's wait status once it has ended within kChildDeadline;
  // nullopt when it had not, and was killed.
  std::optional<int> wait() {
    const auto give_up = std::chrono::steady_clock::now() + kChildDeadline;
    while (pid_ > 0) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      if (done < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= give_up) break;
      std::this_thread::sleep_for(5ms);
    }
    if (pid_ > 0) kill_and_reap();
    return std::nullopt;
  }

 private:
  void kill_and_reap() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  pid_t pid_;
};

// Whether `fd` has a byte (or its end) to read within kChildDeadline.
bool readable_in_time(int fd) {
  pollfd p{fd, POLLIN, 0};
  const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kChildDeadline).count());
  int n;
  while ((n = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

TEST(TerminalConsoleEnd, StdExitGivesTheTerminalBack) {
  Pty pty(25, 80, Pty::Start::later);
  const termios before = pty.settings();
  const pid_t pid = ::fork();
  if (pid == 0) {
    child_signals_as_at_a_plain_start();
    // Held, as the program holds its console, past std::exit.
    static std::unique_ptr<TerminalConsole> console;
    auto opened = TerminalConsole::open(options_for(pty));
    if (!opened) ::_exit(3);
    console = std::move(opened).value();
    console->show(sample_frame(), {});
    std::exit(0);
  }
  ASSERT_GT(pid, 0);
  Child child(pid);
  pty.start_collecting();
  const std::optional<int> status = child.wait();
  ASSERT_TRUE(status) << "the child did not end within " << kChildDeadline.count() << " s of std::exit: killed";
  ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  ASSERT_TRUE(pty.wait_output_end(release_bytes()));
  EXPECT_EQ(pty.output(), start_bytes() + sixteen_colour_draw(sample_frame()) + release_bytes());
  EXPECT_TRUE(same_settings(pty.settings(), before));
}

void no_core_dumps() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// The child opens the console, shows a frame, says so, and waits to be ended.
pid_t child_waiting(Pty& pty, int& ready_fd) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    child_signals_as_at_a_plain_start();
    no_core_dumps();
    ::close(ready[0]);
    auto opened = TerminalConsole::open(options_for(pty));
    if (!opened) ::_exit(3);
    auto console = std::move(opened).value();
    console->show(sample_frame(), {});
    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  if (pid < 0) {
    ::close(ready[0]);
    return -1;
  }
  pty.start_collecting();
  ready_fd = ready[0];
  return pid;
}

class TerminalConsoleSignalEnd : public ::testing::TestWithParam<int> {};

TEST_P(TerminalConsoleSignalEnd, GivesTheTerminalBackAndEndsByTheSignal) {
  const int signal_number = GetParam();
  Pty pty(25, 80, Pty::Start::later);
  const termios before = pty.settings();
  int ready = -1;
  const pid_t pid = child_waiting(pty, ready);
  ASSERT_GT(pid, 0);
  Child child(pid);
  char note = 0;
  const bool going = readable_in_time(ready) && ::read(ready, &note, 1) == 1;
  ::close(ready);
  ASSERT_TRUE(going) << "the child did not get going within " << kChildDeadline.count() << " s";
  ::kill(pid, signal_number);
  const std::optional<int> status = child.wait();
  ASSERT_TRUE(status) << "the child did not end within " << kChildDeadline.count() << " s of SIG"
                      << sigabbrev_np(signal_number) << ": killed";
  ASSERT_TRUE(pty.wait_output_end(release_bytes()));
  EXPECT_EQ(pty.output(), start_bytes() + sixteen_colour_draw(sample_frame()) + release_bytes());
  EXPECT_TRUE(same_settings(pty.settings(), before));
  if (signal_number == SIGSEGV || signal_number == SIGABRT) {
    // A sanitizer's handler, when there is one, ends the program its own way.
    EXPECT_FALSE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  } else {
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    EXPECT_EQ(WTERMSIG(*status), signal_number);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalConsoleSignalEnd,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace gs::terminal
