/*
 * Defines the program's record buffer, then the card file constructed with it.
 */
#include "data/card_globals.h"

namespace gs::data {

CardRecord card_buffer;
CardFile card_file{card_buffer, "CARD.DAT"};

}  // namespace gs::data
