// The program runs the run time on the user's terminal, then the program body,
// whose return value is the exit code.
//
// Every way out leaves the last display on the terminal: the clean-up
// registered here draws the display as it stands, before the terminal
// console's own clean-up (registered earlier, so run later) gives the
// terminal back.  run_program() runs both on the normal end, on end_program
// and on the orderly stop alike.  Once those clean-ups begin, the program
// is ending: Ctrl-C and Ctrl-\ typed after the terminal is given back no
// longer end it, so that it ends with the exit code it was ending with.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/printer_setting.h"
#include "app/program_body.h"
#include "base/program_end.h"
#include "screen/halt_window.h"
#include "screen/menu_field.h"
#include "screen/runtime.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_signals.h"

namespace {

// Draws the display as it stands, without waiting (a way out must not hang).
void present_final(void* console) {
  static_cast<gs::terminal::TerminalConsole*>(console)->finish(gs::screen::runtime().display(),
                                                               gs::screen::runtime().cursor());
}

// Runs before the terminal is given back (registered after the console's
// own clean-up).
void hold_interrupts(void*) { gs::terminal::terminal_signals::hold_interrupts_to_the_end(); }

}  // namespace

int main(int argc, char** argv) {
  // A subcommand runs without the screen and ends the program; the options
  // (and GRANDSTAND_DIR, with no argument at all) are settled first.
  if (const auto code = gs::app::run_command_line(argc, argv)) return *code;
  // A reader that goes away from the printer (a FIFO's, the print service's
  // socket) makes the write to it fail (EPIPE): a write fault of the device,
  // which the Printer Error window asks about, never the program's end.
  (void)std::signal(SIGPIPE, SIG_IGN);  // a valid signal and action: it cannot fail
  // The reports print where --printer says, else GRANDSTAND_PRINTER, else to
  // the default printer.
  const gs::base::Result<gs::printer::Destination> destination = gs::app::printer_destination(
      gs::app::printer_option());
  if (!destination) {
    std::fprintf(stderr, "grandstand: %s\n", destination.text().c_str());
    return 1;
  }
  gs::printer::set_destination(*destination);
  gs::base::Result<std::unique_ptr<gs::terminal::TerminalConsole>> opened = gs::terminal::TerminalConsole::open();
  if (!opened) {
    std::fprintf(stderr, "grandstand: %s\n", opened.text().c_str());
    return 1;
  }
  std::unique_ptr<gs::terminal::TerminalConsole> console = std::move(opened).value();
  gs::screen::reset_runtime(console.get());
  gs::screen::install_field_kinds();
  gs::screen::install_halt_window();
  gs::base::add_clean_up(hold_interrupts, nullptr);
  gs::base::add_clean_up(present_final, console.get());
  return gs::base::run_program(gs::app::run_catalogue);
}
