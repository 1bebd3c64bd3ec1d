// The terminal console's peek as a long report uses it, once per band: the
// terminal is looked at no more often than kPeekInterval, and a key typed
// during the report is seen by the first peek once kPeekInterval has passed
// since it reached the terminal, whatever the number of bands meanwhile.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/outcomes.h"
#include "terminal/key_codes.h"
#include "terminal/terminal_console.h"

namespace gs::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal of 25 x 80; what the console sends is small enough to
// wait in the terminal's buffer unread.
class PeekPty {
 public:
  PeekPty() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  ~PeekPty() {
    ::close(slave_);
    ::close(master_);
  }
  PeekPty(const PeekPty&) = delete;
  PeekPty& operator=(const PeekPty&) = delete;
  int slave() const { return slave_; }
  // Bytes as the keyboard sends them; true once they wait in the program's
  // side of the terminal.
  bool type(std::string_view bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
    pollfd p{slave_, POLLIN, 0};
    return ::poll(&p, 1, 10000) == 1;
  }

 private:
  int master_ = -1, slave_ = -1;
};

std::unique_ptr<TerminalConsole> open_on(const PeekPty& pty) {
  auto opened = TerminalConsole::open(
      {.fd = pty.slave(), .term = "xterm-256color", .colorterm = "", .escdelay = "", .charset = Charset::utf8});
  EXPECT_TRUE(gs::testing::succeeded(opened));
  return opened ? std::move(opened).value() : nullptr;
}

struct BandCase {
  const char* bytes;
  int key;
};

// Bands that peek as fast as they can: no peek that starts kPeekInterval or
// more after the key reached the terminal misses it, and it stays waiting
// for the read that takes it.
TEST(TerminalConsolePeek, AKeyTypedDuringTheBandsIsSeenWithinTheInterval) {
  const BandCase cases[] = {{"x", 'x'}, {"\x1b[B", kKeyDown}, {"\r", kKeyEnter}};
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    PeekPty pty;
    auto console = open_on(pty);
    ASSERT_TRUE(console);
    // The report's first bands: nothing typed.
    for (int band = 0; band < 1000; ++band) ASSERT_EQ(console->peek_key(), 0);
    ASSERT_TRUE(pty.type(c.bytes));
    const Clock::time_point arrived = Clock::now();
    const Clock::time_point deadline = arrived + std::chrono::seconds(10);
    int seen = 0;
    long bands = 0;
    while (seen == 0 && Clock::now() < deadline) {
      const Clock::time_point band_start = Clock::now();
      seen = console->peek_key();
      ++bands;
      if (seen == 0) {
        ASSERT_LT(band_start, arrived + TerminalConsole::kPeekInterval)
            << "a peek after the interval missed the key, at band " << bands;
      }
    }
    EXPECT_EQ(seen, c.key);
    EXPECT_EQ(console->peek_key(), c.key);
    EXPECT_EQ(console->read_key(), c.key);
  }
}

// Once the interval has passed since the last look, a single peek looks.
TEST(TerminalConsolePeek, OnePeekAfterTheIntervalLooks) {
  PeekPty pty;
  auto console = open_on(pty);
  ASSERT_TRUE(console);
  EXPECT_EQ(console->peek_key(), 0);
  ASSERT_TRUE(pty.type("q"));
  const Clock::time_point typed = Clock::now();
  while (Clock::now() - typed < TerminalConsole::kPeekInterval) {
  }
  EXPECT_EQ(console->peek_key(), 'q');
  EXPECT_EQ(console->read_key(), 'q');
  // After a read the next peek looks at once (the locator's typing ahead).
  ASSERT_TRUE(pty.type("r"));
  EXPECT_EQ(console->peek_key(), 'r');
}

}  // namespace
}  // namespace gs::terminal
