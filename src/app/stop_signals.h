// Three signals ask a subcommand to stop: SIGINT (Ctrl-C), SIGTERM and
// SIGHUP.  While a StopSignals lives, each is taken as a request, noted and
// nothing more: the work asks requested() where it can stop in order (an
// import between its rows, before its commit) and stops there, undoing what
// it did.  Once the work has told what became of it and closed its files,
// end() puts the signals' actions back and, when one came, raises it again,
// so that the program ends as that signal ends it (the shell that started it
// sees an interrupted command).  A signal that was ignored when the program
// started stays ignored.
#pragma once

#include <signal.h>

#include <cstddef>

namespace gs::app {

class StopSignals {
 public:
  StopSignals();
  // Puts the actions back, without raising anything (a stop of the program
  // unwinding through here).
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Tells whether one of the signals has come since the StopSignals was made.
  static bool requested();

  // Puts the actions back; when a signal came, flushes the standard streams
  // and raises it, which ends the program (unless its action before was a
  // handler of someone else's, which then runs).
  void end();

 private:
  void restore();

  static constexpr std::size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[kCount] {};
  bool installed_[kCount]{};  // previous_ holds the action to put back
};

}  // namespace gs::app
