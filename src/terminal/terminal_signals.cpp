#include "terminal/terminal_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "terminal/tty.h"

#if defined(__SANITIZE_ADDRESS__)
#define GS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define GS_SANITIZED 1
#endif
#endif
#ifdef GS_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace gs::terminal::terminal_signals {

namespace {

constexpr int kEventSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};
// These signals end the program when they come from outside.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXCPU, SIGXFSZ};
// These signals tell of a program that has gone wrong.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

struct sigaction g_previous[NSIG];
bool g_ours[NSIG] = {};
bool g_ignored[NSIG] = {};
int g_pipe[2] = {-1, -1};
bool g_installed = false;

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_stop = 0;

// Holds the emergency restore's state, prepared by arm() with signals held off.
volatile sig_atomic_t g_armed = 0;
int g_fd = -1;
termios g_cooked{};
char g_bytes[256];
std::size_t g_length = 0;

// The handler runs on an alternate stack, so that a crash from a stack overflow
// still reaches the handler (unless something else, a sanitizer, set one up
// already).
alignas(16) char g_alt_stack[64 * 1024];
bool g_alt_stack_ours = false;

void wake() {
  const int saved = errno;
  if (g_pipe[1] >= 0) {
    const char note = 1;
    [[maybe_unused]] const ssize_t w = ::write(g_pipe[1], &note, 1);  // a full pipe wakes all the same
  }
  errno = saved;
}

void on_event(int sig) {
  if (sig == SIGWINCH) g_resized = 1;
  if (sig == SIGCONT) g_continued = 1;
  if (sig == SIGTSTP) g_stop = 1;
  wake();
}

void on_ending(int sig) {
  emergency_restore();
  // The signal ends the program as it would have without us: the action it had
  // before (normally the default one) is put back and the signal delivered at
  // once (SA_NODEFER).
  ::sigaction(sig, &g_previous[sig], nullptr);
  (void)::raise(sig);  // nothing is left to do when it is not delivered
}

void catch_signal(int sig, void (*handler)(int), int flags) {
  struct sigaction before {};
  if (::sigaction(sig, nullptr, &before) != 0) return;
  // A signal ignored by whoever started the program (nohup, a background job)
  // stays ignored.
  if (before.sa_handler == SIG_IGN && !(before.sa_flags & SA_SIGINFO)) {
    g_ignored[sig] = true;
    return;
  }
  struct sigaction ours {};
  ours.sa_handler = handler;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = flags;
  if (::sigaction(sig, &ours, nullptr) != 0) return;
  g_previous[sig] = before;
  g_ours[sig] = true;
}

void fill_held(sigset_t& set) {
  sigemptyset(&set);
  for (int s : kEventSignals) sigaddset(&set, s);
  for (int s : kEndingSignals) sigaddset(&set, s);
}

#ifdef GS_SANITIZED
// A sanitizer that finds an error reports it and ends the program itself,
// without a signal: give the terminal back first.
void on_sanitizer_death() { emergency_restore(); }
#endif

}  // namespace

bool install() {
  if (g_installed) return true;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t alt{};
    alt.ss_sp = g_alt_stack;
    alt.ss_size = sizeof g_alt_stack;
    g_alt_stack_ours = ::sigaltstack(&alt, nullptr) == 0;
  }
  for (int s : kEventSignals) catch_signal(s, on_event, SA_RESTART);
  for (int s : kEndingSignals) catch_signal(s, on_ending, SA_NODEFER | SA_RESTART);
  for (int s : kCrashSignals) catch_signal(s, on_ending, SA_NODEFER | SA_ONSTACK);
#ifdef GS_SANITIZED
  __sanitizer_set_death_callback(on_sanitizer_death);
#endif
  g_installed = true;
  return true;
}

void uninstall() {
  if (!g_installed) return;
  disarm();
#ifdef GS_SANITIZED
  __sanitizer_set_death_callback(nullptr);
#endif
  for (int s = 1; s < NSIG; ++s) {
    if (!g_ours[s]) continue;
    ::sigaction(s, &g_previous[s], nullptr);
    g_ours[s] = false;
  }
  std::fill(std::begin(g_ignored), std::end(g_ignored), false);
  if (g_alt_stack_ours) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    g_alt_stack_ours = false;
  }
  // The wake-up pipe's descriptors stay plain numbers in a static array,
  // closed here by hand: the signal handlers write to them, and a handler
  // may read nothing but such a number (no owner object is safe to touch
  // from there).
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_resized = 0;
  g_continued = 0;
  g_stop = 0;
  g_installed = false;
}

int wake_fd() { return g_pipe[0]; }

Events take_events() {
  Hold hold;
  char sink[64];
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], sink, sizeof sink) > 0) {
  }
  Events e;
  e.resized = g_resized != 0;
  e.continued = g_continued != 0;
  e.stop = g_stop != 0;
  g_resized = 0;
  g_continued = 0;
  g_stop = 0;
  return e;
}

void arm(int fd, const termios& cooked, std::string_view release_bytes) {
  Hold hold;
  g_armed = 0;
  g_fd = fd;
  g_cooked = cooked;
  g_length = std::min(release_bytes.size(), sizeof g_bytes);
  std::memcpy(g_bytes, release_bytes.data(), g_length);
  g_armed = 1;
}

void disarm() { g_armed = 0; }

void stop_process_group() {
  if (!stopping_allowed()) return;
  struct sigaction ours {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, &before);
  // The whole group is stopped, as the terminal would stop it: a pipeline stops
  // as one.
  ::kill(0, SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

bool stopping_allowed() { return !g_ignored[SIGTSTP]; }

void emergency_restore() {
  if (!g_armed) return;
  g_armed = 0;  // once, also when another signal comes in the middle
  const int saved = errno;
  tty::write_all(g_fd, g_bytes, g_length);
  ::tcsetattr(g_fd, TCSANOW, &g_cooked);
  errno = saved;
}

void hold_interrupts_to_the_end() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGQUIT);
  ::sigprocmask(SIG_BLOCK, &interrupts, nullptr);
}

Hold::Hold() {
  sigset_t held;
  fill_held(held);
  ::sigprocmask(SIG_BLOCK, &held, &saved_);
}

Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace gs::terminal::terminal_signals
