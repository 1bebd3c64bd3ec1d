// Whether a command that read every card met every card: the rows of the
// card table, whatever their numbers, and the count of its cards that the
// file keeps with every write, the collection's own record of how many it
// holds.  A read that met fewer is damage to tell, never a result to give.
#pragma once

#include <cstdint>
#include <cstdio>

#include "data/card_file.h"

namespace gs::transfer {

// After a read of every card of the open card file `file` that gave `read`
// cards: true when that is every card the card table holds and every card
// the file counts; else the shortfall is told on `err` ("grandstand:
// CARD.DAT: the file holds 58 cards, 57 could be read; card 0 could not be
// read; run grandstand check", or "...: the card table holds 9 cards, the
// file counts 10: 1 card is missing; ...") and false is returned.
bool every_card_met(data::CardFile& file, std::int64_t read, std::FILE* err);

}  // namespace gs::transfer
