// The pass that every interactive procedure (the two menus, the seven
// browses, the update form) runs at the top of its loop, and its answer to
// Ctrl-Enter.
#pragma once

namespace gs::shared {

// Empties the alert table, alerts Ctrl-Esc and Ctrl-Enter, and runs the
// entry loop until a field is completed; FIELD and KEYCODE then tell which
// field and which key.
void ACCEPT_PASS();

// Ctrl-Enter: every field's content goes into its variable (UPDATE), and the
// screen is completed from the field just completed on, without keys.
void COMPLETE_THE_SCREEN();

}  // namespace gs::shared
