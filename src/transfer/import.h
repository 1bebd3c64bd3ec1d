// The card file in from CSV, every row one card.
//
// Import takes the header's names in any letter case and order, ignores
// columns that name no field (telling so once) and leaves a missing field
// blank.  A row must give each field a value that the field holds exactly
// (card_text.h); anything else is an error naming the line, the column and
// the reason, and then no card at all is added: the rows go in as one batch
// of the card file.
#pragma once

#include <cstdio>
#include <string>

#include "data/card_file.h"
#include "data/card_record.h"
#include "transfer/progress.h"

namespace gs::transfer {

// The most errors an import lists; the rest are counted.
inline constexpr int MAX_LISTED_ERRORS = 50;

// Adds every row read from `in` (`name` is how messages call the input) to
// the open card file `file`, whose record buffer is `buffer`, as one batch.
// Messages go to `err`, the count of cards added to `out` ("2 cards
// added"); `progress`, when given, is told how far the reading has got.
// Returns the exit code: 0 when every row was added, 1 when none was (any
// row bad, the header unusable, or the input unreadable).
int import_cards(data::CardFile& file, data::CardRecord& buffer, std::FILE* in, const std::string& name,
                 std::FILE* out, std::FILE* err, ImportProgress* progress = nullptr);

}  // namespace gs::transfer
