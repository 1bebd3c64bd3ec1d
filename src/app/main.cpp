// The program: the run time on the user's terminal, then the program body,
// whose return value is the exit code.
//
// Every way out leaves the last display on the terminal: the normal end
// presents it before main returns, and std::exit (Esc in a stop box, the
// orderly stop) presents it from the exit handler below, before the
// terminal console's own exit handler gives the terminal back.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/card1.h"
#include "app/command_line.h"
#include "screen/halt_window.h"
#include "screen/menu_field.h"
#include "screen/runtime.h"
#include "screen/terminal_console.h"

namespace {

// Lives until the program ends, whichever way it ends.
gs::screen::TerminalConsole* g_console = nullptr;

// The display as it stands, drawn without waiting (a way out must not hang).
void present_final() {
  if (g_console) g_console->finish(gs::screen::RT().display, gs::screen::RT().cursor);
}

}  // namespace

int main(int argc, char** argv) {
  // A subcommand runs without the screen and ends the program.
  if (argc > 1)
    if (const auto code = gs::app::run_command_line(argc, argv)) return *code;
  std::string error;
  std::unique_ptr<gs::screen::TerminalConsole> console = gs::screen::TerminalConsole::open(error);
  if (!console) {
    std::fprintf(stderr, "grandstand: %s\n", error.c_str());
    return 1;
  }
  g_console = console.get();
  // The run time's state is made here, before the exit handler is
  // registered, so that it still exists when the handler runs.
  gs::screen::reset_runtime(g_console);
  gs::screen::install_menu_field();
  gs::screen::install_halt_window();
  std::atexit(present_final);

  const int code = gs::app::CARD1();
  present_final();
  g_console = nullptr;
  return code;  // the console gives the terminal back as it goes
}
