// Preloaded into the program by the end-to-end tests (LD_PRELOAD): as the
// program gives the terminal back (a tcsetattr that turns line editing,
// ICANON, on again), the signal that GS_SIGNAL_AT_GIVE_BACK names ("INT" or
// "QUIT") is sent to the program right after the settings are in force, as
// a Ctrl-C or Ctrl-\ typed at that moment would send it, and the file that
// GS_SIGNAL_SENT_NOTE names is made, so that a test knows the signal came.
// Once only; every other tcsetattr goes through as it is.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool g_sent = false;

int signal_named(const char* name) {
  if (name && std::strcmp(name, "INT") == 0) return SIGINT;
  if (name && std::strcmp(name, "QUIT") == 0) return SIGQUIT;
  return 0;
}

}  // namespace

extern "C" int tcsetattr(int fd, int actions, const struct termios* settings) {
  using Call = int (*)(int, int, const struct termios*);
  static const Call real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "tcsetattr"));
  const int rc = real(fd, actions, settings);
  const int sig = signal_named(std::getenv("GS_SIGNAL_AT_GIVE_BACK"));
  if (rc == 0 && sig != 0 && !g_sent && (settings->c_lflag & ICANON)) {
    g_sent = true;
    if (const char* note = std::getenv("GS_SIGNAL_SENT_NOTE")) {
      const int saved = errno;
      const int n = ::open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (n >= 0) ::close(n);
      errno = saved;
    }
    ::kill(::getpid(), sig);
  }
  return rc;
}
