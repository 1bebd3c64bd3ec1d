// UPD_CARD: the card update form (add, change or delete one card).
#pragma once

#include "screen/screen_def.h"

namespace gs::form {

// Adds, changes or deletes the card in the record buffer, as ACTION_CODE
// asks (1, 2, 3); ACTION_CODE is 0 afterwards when the write was done.
void UPD_CARD();
// Writes the record buffer by ACTION_CODE: ADD, PUT of the current card,
// DELETE of the current card.  False for a code that asks for no write.
bool write_card();

// Gives the form's screen, for those who check its layout.
const screen::ScreenDef& update_screen();

}  // namespace gs::form
