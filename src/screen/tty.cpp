#include "screen/tty.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace gs::screen::tty {

termios raw_mode(const termios& cooked) {
  termios t = cooked;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                      IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

bool window_size(int fd, int& rows, int& columns) {
  winsize ws{};
  int r;
  do {
    r = ::ioctl(fd, TIOCGWINSZ, &ws);
  } while (r < 0 && errno == EINTR);
  if (r < 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

bool write_all(int fd, const char* bytes, std::size_t n) {
  const int saved_errno = errno;  // a signal handler calls this too
  bool ok = true;
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w > 0) {
      bytes += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      ok = false;
      break;
    }
  }
  errno = saved_errno;
  return ok;
}

ColourDepth colour_depth_for(std::string_view term, std::string_view colorterm, int terminfo_colours) {
  if (!colorterm.empty()) return ColourDepth::sixteen;
  if (terminfo_colours >= 16) return ColourDepth::sixteen;
  if (terminfo_colours >= 0) return ColourDepth::eight;
  for (std::string_view mark : {"256color", "16color", "direct"})
    if (term.find(mark) != std::string_view::npos) return ColourDepth::sixteen;
  for (std::string_view name : {"xterm-kitty", "alacritty", "foot", "wezterm"})
    if (term.starts_with(name)) return ColourDepth::sixteen;
  return ColourDepth::eight;
}

}  // namespace gs::screen::tty

// The terminfo query stands last and alone: <term.h> defines a macro for
// every capability name (lines, columns, tab ...), which must not reach any
// other code.
#ifdef GS_HAVE_TERMINFO
#include <term.h>

int gs::screen::tty::terminfo_colours(const char* term) {
  if (term == nullptr || *term == '\0') return -1;
  int status = 0;
  // The entry is only read: no output goes anywhere (fd 2 is named for the
  // size query setupterm makes, and its error messages are turned off by
  // passing &status).
  if (setupterm(term, 2, &status) != 0) return -1;  // 0 is terminfo's OK
  const int n = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  cur_term = nullptr;
  return n >= 0 ? n : -1;
}
#else
int gs::screen::tty::terminfo_colours(const char*) { return -1; }
#endif
