// The program ends here on every way out: the normal end, Esc in a stop
// box, the orderly stop after a fatal error, the terminal going away.
//
// This module is the ground floor: it depends on nothing of the program and
// every layer may use it.  It holds
//   - the fatal report and the orderly stop that shows it (through the halt
//     presenter that the screen layer installs), appends it to the error log
//     and ends the program with exit code 255;
//   - end_program, the end with a given exit code;
//   - the error log's path, set by start-up;
//   - the clean-ups that every layer registers (the terminal given back, a
//     print job finished): each runs once, newest first, on every way out.
//
// Neither stop calls std::exit from the frame that raises it.  After the
// clean-ups have run they throw ProgramEnd, which unwinds every procedure to
// run_program() in main, which returns the exit code.
#pragma once

#include <string>

namespace gs::base {

inline constexpr int kFatalExitCode = 255;

struct FatalReport {
  std::string words;   // "ERROR IN ADD"
  int code = 0;        // 0 for a fault that has no code (a printer's)
  std::string text;    // "DISK FULL"
  std::string detail;  // what more there is to say, in the program's words; may be empty
};

// Gives the fault as the report says it, once: the code and its text ("39 DISK
// FULL"), or the text alone for a fault that has no code.
std::string fault_line(const FatalReport& report);

// Thrown by end_program and orderly_stop once the clean-ups have run; caught
// by run_program().  Nothing else may catch it.
struct ProgramEnd {
  int code = 0;
};

// Shows the report to the user before the program ends; may wait for keys.
using HaltPresenter = void (*)(const FatalReport&);
void set_halt_presenter(HaltPresenter presenter);

// Names the file that receives fatal reports; "CARD.ERR" until start-up names the
// one beside the card file.
void set_error_log_path(std::string path);
const std::string& error_log_path();

// Appends the report, one line with a time stamp, to the error log.  The
// log is written only when it is a regular file (or not there yet, then
// made); it is opened without blocking, so that a FIFO or a device by its
// name never holds the program up.  Returns false when the log cannot be
// written, with `why` (when given) saying why: "a FIFO", "a directory", the
// system's error text.  The stop goes on regardless, and the orderly stop
// then writes the report to standard error as well.
bool append_error_log(const FatalReport& report, std::string* why = nullptr);

// A clean-up runs `run(context)` when the program ends.  add_clean_up returns a
// handle for remove_clean_up (0 when the table of clean-ups is full).  A
// clean-up must not wait for the user.
using CleanUpFn = void (*)(void* context);
int add_clean_up(CleanUpFn run, void* context);
void remove_clean_up(int handle);

// Runs every registered clean-up once, newest first, and forgets it.  A
// clean-up that raises a stop of its own does not stop the others.
void run_clean_ups();

// Ends the program with `code` (0 for a normal end or Esc in a stop box):
// the clean-ups, then ProgramEnd.  Never returns.
[[noreturn]] void end_program(int code);

// The orderly stop logs the report, shows it, runs the clean-ups and ends
// the program with exit code 255; a report the log could not take is
// written to standard error after the clean-ups ("grandstand: ERROR IN
// PRINT: x.prn: NO SUCH FILE OR DIRECTORY (...) [not in the error log
// CARD.ERR: a FIFO]").  A second fatal error while the first is being shown
// or cleaned up is logged and ends the program at once, the clean-ups that
// are left still run.  Never returns.
[[noreturn]] void orderly_stop(const FatalReport& report);

// Runs the program body and returns its exit code: its return value, or the
// code of the end_program / orderly_stop that ended it.  The clean-ups have
// run when it returns.  Each call starts with no stop in progress.
template <typename Body>
int run_program(Body&& body);

// True while an orderly stop is being shown or cleaned up.
bool stopping();

// ---- run_program ------------------------------------------------------------

// These keep the stop state around one run of the program body.
void begin_run();
void end_run();

template <typename Body>
int run_program(Body&& body) {
  begin_run();
  int code = 0;
  try {
    code = body();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  end_run();
  return code;
}

}  // namespace gs::base
