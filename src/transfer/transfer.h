// A collection goes in and out as CSV: every card one row under the header
// SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE, in UTF-8.  This is the face the
// subcommands `grandstand import` and `grandstand export` use; the work is
// done by the pieces it includes:
//
//   card_text.h      a card's row, and a field's text back into the card
//   csv.h            the one writer of every cell, and the rows' reader
//   import.h         the rows into the card file as one batch
//   progress.h       how far an import has got, as a bar on a terminal
//   export.h         the card file out as rows
//   external_sort.h  the cards in a key's order, in bounded memory
//   totals.h         the number of cards and their value, overall and by group
#pragma once

#include <cstdio>

#include "data/card_file.h"
#include "transfer/card_text.h"
#include "transfer/export.h"
#include "transfer/external_sort.h"
#include "transfer/import.h"
#include "transfer/progress.h"
#include "transfer/totals.h"

namespace gs::transfer {

// Opens the card file for a transfer as start-up does: a missing index is
// rebuilt first; a missing file is created when `create` is set.  On a
// refusal writes "grandstand: CARD: " and what start-up's stop box says
// (the file's reason(): "ACCESS DENIED: JOURNAL IS A FIFO") to `err` and
// returns false.  `for_writing` refuses a file open for reading only.
bool open_for_transfer(data::CardFile& file, bool create, bool for_writing, std::FILE* err);

}  // namespace gs::transfer
