#include "terminal/tty.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace gs::terminal::tty {

termios raw_mode(const termios& cooked) {
  termios t = cooked;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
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
  if (terminfo_colours >= 8) return ColourDepth::eight;
  if (terminfo_colours >= 0) return ColourDepth::none;
  for (std::string_view mark : {"256color", "16color", "direct"})
    if (term.find(mark) != std::string_view::npos) return ColourDepth::sixteen;
  for (std::string_view name : {"xterm-kitty", "alacritty", "foot", "wezterm"})
    if (term.starts_with(name)) return ColourDepth::sixteen;
  return ColourDepth::eight;
}

Charset locale_charset() {
  // The environment's locale for characters is looked up without changing the
  // program's own (which stays "C" for everything it formats).
  if (const locale_t named = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, named), "UTF-8") == 0;
    ::freelocale(named);
    return utf8 ? Charset::utf8 : Charset::ascii;
  }
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name && *name) break;
  }
  if (!name) return Charset::ascii;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const bool utf8 = lower.find(".utf-8") != std::string::npos || lower.find(".utf8") != std::string::npos;
  return utf8 ? Charset::utf8 : Charset::ascii;
}

}  // namespace gs::terminal::tty

// The terminfo query stands last and alone: <term.h> defines a macro for
// every capability name (lines, columns, tab ...), which must not reach any
// other code.
#ifdef GS_HAVE_TERMINFO
#include <term.h>

#include <algorithm>

namespace {

// Reads the terminfo entry of `term` for `ask`; false when there is none.
// The entry is only read: no output goes anywhere (fd 2 is named for the
// size query setupterm makes, and its error messages are turned off by
// passing &status).
template <typename Ask>
bool with_terminfo(const char* term, Ask ask) {
  if (term == nullptr || *term == '\0') return false;
  int status = 0;
  if (setupterm(term, 2, &status) != 0) return false;  // 0 is terminfo's OK
  ask();
  del_curterm(cur_term);
  cur_term = nullptr;
  return true;
}

}  // namespace

int gs::terminal::tty::terminfo_colours(const char* term) {
  int n = -1;
  // tigetnum gives -1 for a capability the entry lacks: no colours.
  if (!with_terminfo(term, [&] { n = std::max(0, tigetnum(const_cast<char*>("colors"))); })) return -1;
  return n;
}

bool gs::terminal::tty::cursor_addressable(const char* term) {
  bool cup = true;
  // tigetstr gives nullptr (or -1 cast) for a string the entry lacks.
  const bool found = with_terminfo(term, [&] {
    const char* s = tigetstr(const_cast<char*>("cup"));
    cup = s != nullptr && s != reinterpret_cast<char*>(-1);
  });
  if (found) return cup;
  return term == nullptr || std::string_view(term) != "dumb";
}
#else
int gs::terminal::tty::terminfo_colours(const char*) { return -1; }

bool gs::terminal::tty::cursor_addressable(const char* term) {
  return term == nullptr || std::string_view(term) != "dumb";
}
#endif
