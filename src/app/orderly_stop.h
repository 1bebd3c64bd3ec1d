// The orderly stop: how the program ends after a fatal error.
//
// The report names the failing operation ("ERROR IN ADD" ...), the error code
// and its text.  The stop shows it (through the presenter that the screen
// layer installs: the "Program Halt" window), appends it to the error log
// beside the card file, runs the registered clean-up (the terminal is given
// back) and ends the program with exit code 255.
#pragma once

#include <string>

namespace gs::app {

struct FatalReport {
  std::string words;   // "ERROR IN ADD"
  int code = 0;
  std::string text;    // "DISK FULL"
  std::string detail;  // what the engine said, for the log only
};

// Shows the report to the user before the program ends; may wait for keys.
using HaltPresenter = void (*)(const FatalReport&);
void set_halt_presenter(HaltPresenter presenter);

// The file that receives fatal reports ("CARD.ERR" beside the card file).
void set_error_log_path(std::string path);
const std::string& error_log_path();

// Appends the report, in the log's line format, to the error log.  Returns
// false when the log cannot be written (the stop goes on regardless).
bool append_error_log(const FatalReport& report);

// Shows, logs and ends the program with exit code 255.  Never returns.
[[noreturn]] void ORDERLY_STOP(const FatalReport& report);

}  // namespace gs::app
