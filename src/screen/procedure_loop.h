// The loop that every interactive procedure (the two menus, the seven
// browses, the update form) runs on its open screen, written once: each
// procedure gives only its reactions.
#pragma once

namespace gs::screen {

// ProcedureReactions say what one procedure does at the points of the loop.
class ProcedureReactions {
 public:
  virtual ~ProcedureReactions() = default;

  // At the top of every pass, before the alert table is set and accept_field runs.
  virtual void before_accept() {}
  // Alerts the keys that the procedure takes besides Ctrl-Esc and
  // Ctrl-Enter, after those two and before accept_field runs; none unless it says.
  virtual void alert_keys() {}
  // After accept_field, when the key was not Ctrl-Esc, before Ctrl-Enter is
  // answered.
  virtual void after_accept() {}
  // Tells whether the field takes Ctrl-Enter as a key of its own (handed to
  // field_completed) instead of the screen being completed.
  virtual bool keeps_ctrl_enter(int /*field*/) const { return false; }
  // Takes the field just completed (accepted_field) and the key that completed it
  // (last_key_code); true leaves the loop.
  virtual bool field_completed(int field, int key) = 0;
};

// Runs one pass after another until the procedure leaves: the alert table
// emptied, Ctrl-Esc and Ctrl-Enter alerted (and the procedure's own
// alert_keys), accept_field run until a field is
// completed; then Ctrl-Esc leaves, Ctrl-Enter completes the screen (every
// field's content into its variable, then the fields from the one just
// completed on completed without keys), and any other key goes to
// field_completed with the field just completed.
void run_procedure_loop(ProcedureReactions& procedure);

}  // namespace gs::screen
