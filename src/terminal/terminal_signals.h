// The signals the terminal console answers, and the terminal's emergency
// restore.
//
// Two kinds of signal:
//   - events the console deals with in its own time: SIGWINCH (the terminal
//     was resized), SIGCONT (the program goes on after a stop) and SIGTSTP
//     (someone asked it to stop; Ctrl-Z itself arrives as a key).  Their
//     handlers only note the signal and wake the console through a
//     self-pipe, whose read end it polls together with the terminal;
//   - signals that end the program: SIGTERM, SIGHUP, SIGINT, SIGQUIT,
//     SIGXCPU, SIGXFSZ, and the crash signals SIGSEGV, SIGBUS, SIGFPE, SIGILL,
//     SIGABRT, SIGTRAP, SIGSYS.  Their handler gives the terminal back at once
//     with async-signal-safe calls only (a byte string prepared beforehand,
//     write, tcsetattr), puts back the action the signal had before (the
//     default one, normally) and raises the signal again, so the program ends
//     as that signal would have ended it.
// A signal that was ignored when the program started stays ignored.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace gs::terminal::terminal_signals {

// Installs every handler and the self-pipe.  False (with errno) when the pipe
// cannot be made.  One set at a time: install after uninstall.
bool install();
// Puts back the actions that were in force before install(), closes the pipe.
void uninstall();

// Gives the self-pipe's read end: readable when an event signal came.
int wake_fd();

struct Events {
  bool resized = false;    // SIGWINCH
  bool continued = false;  // SIGCONT
  bool stop = false;       // SIGTSTP
};
// Gives the events noted since the last call, which are then forgotten.
Events take_events();

// Arms the emergency restore with what it gives back: the terminal `fd`, its settings
// `cooked`, and `release_bytes` to write to it first (at most 255 bytes).
// Signals are held off while it changes.
void arm(int fd, const termios& cooked, std::string_view release_bytes);
// Nothing to give back (the terminal is already given back, or suspended).
void disarm();

// Stops the program's process group as Ctrl-Z does on a terminal in its own
// mode (SIGTSTP with its default action) and returns when it goes on
// (SIGCONT).  Nothing happens when SIGTSTP was ignored at start, or when the
// group is orphaned (no shell could let it go on), as the system decides.
void stop_process_group();
// Tells whether stopping makes sense: SIGTSTP was not ignored when the program started.
bool stopping_allowed();

// Gives the terminal back as armed, once; async-signal-safe.
void emergency_restore();

// Holds off SIGINT and SIGQUIT (Ctrl-C and Ctrl-\ on a terminal in its
// own mode) for the rest of the process: blocked, so that one that comes
// stays pending and goes with the process when it ends.  For a program
// that has begun to end: once the terminal is given back, those keys would
// otherwise end it by the signal instead of with the exit code it was
// ending with.  Nothing here takes the block away again (uninstall keeps
// it); not to be called while a Hold lives, whose end would.
void hold_interrupts_to_the_end();

// Holds off every signal handled here while it lives (so that the program's
// own giving-back and an emergency restore never run at the same time).
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  sigset_t saved_;  // the mask before
};

}  // namespace gs::terminal::terminal_signals
