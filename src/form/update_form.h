// update_card: the card update form (add, change or delete one card).
#pragma once

#include <cstdint>
#include <string>

#include "screen/screen_def.h"

namespace gs::form {

// The browse's request to update_card: 1 add, 2 change, 3 delete; 0 after a
// completed write, unchanged when the form is abandoned.
extern std::int16_t action_code;
inline constexpr std::int16_t kAddAction = 1, kChangeAction = 2, kDeleteAction = 3;
// The update form's message line, kFormMessageWidth characters, kept
// between calls.
inline constexpr int kFormMessageWidth = 30;
extern std::string form_message;

// Adds, changes or deletes the card in the record buffer, as action_code
// asks (1, 2, 3); action_code is 0 afterwards when the write was done.
void update_card();
// Writes the record buffer by action_code: ADD, PUT of the current card,
// DELETE of the current card.  False for a code that asks for no write.
bool write_card();

// Gives the form's screen, for those who check its layout.
const screen::ScreenDef& update_screen();

}  // namespace gs::form
