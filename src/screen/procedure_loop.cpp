#include "screen/procedure_loop.h"

#include "screen/runtime.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

// The alert table holds Ctrl-Esc and Ctrl-Enter, and the procedure's own
// keys if it has any, and the entry loop runs until a field is completed.
void accept_pass(ProcedureReactions& procedure) {
  screen::clear_alerts();
  screen::alert_key(terminal::kKeyCtrlEsc);
  screen::alert_key(terminal::kKeyCtrlEnter);
  procedure.alert_keys();
  screen::accept_field();
}

// Ctrl-Enter puts every field's content into its variable and completes the
// screen from the field just completed on, without keys.
void complete_the_screen() {
  screen::update_variables();
  screen::select_field(screen::kThisField);
  screen::select_complete_mode();
}

}  // namespace

void run_procedure_loop(ProcedureReactions& procedure) {
  for (;;) {
    procedure.before_accept();
    accept_pass(procedure);
    const int key = screen::last_key_code();
    if (key == terminal::kKeyCtrlEsc) return;
    procedure.after_accept();
    const int field = screen::accepted_field();
    if (key == terminal::kKeyCtrlEnter && !procedure.keeps_ctrl_enter(field)) {
      complete_the_screen();
      continue;
    }
    if (procedure.field_completed(field, key)) return;
  }
}

}  // namespace gs::screen
