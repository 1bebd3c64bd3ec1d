// The global data that the procedures share.  The record buffer (CAR) is
// the card file's, in data/card_globals.h.
#pragma once

#include <cstdint>
#include <string>

namespace gs::shared {

// Holds the browse's request to UPD_CARD: 1 add, 2 change, 3 delete; 0 after a
// completed write, unchanged when the form is abandoned.
extern std::int16_t ACTION_CODE;
inline constexpr std::int16_t ADD_ACTION = 1, CHANGE_ACTION = 2, DELETE_ACTION = 3;
// Holds the update form's message line, 30 characters, kept between calls.
extern std::string FORM_MESSAGE;
// Holds the page counter of the report being printed.
extern std::int16_t PAGE_NUMBER;

inline constexpr int FORM_MESSAGE_WIDTH = 30;

}  // namespace gs::shared
