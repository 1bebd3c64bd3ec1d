// The card file in from CSV, every row one card.
//
// Import takes the header's names in any letter case and order and leaves a
// missing field blank.  A column that names no field is an error (naming the
// field meant when it is near, for a typing slip such as SPORTS, else
// listing the fields), unless the caller lets it be ignored, by its name or
// with every such column: then it is passed over, told once.  A row must
// give each field a value that the field holds exactly (card_text.h), its
// texts composed first, and a character that the card's character set
// lacks stored as its nearest form only when the caller asks for that;
// anything else is an error naming the line, the column and the reason, and
// then no card at all is added: the rows go in as one batch of the card
// file.  The card file itself, a file that is not text (its first row holds
// a NUL byte) and one in UTF-16 are refused before any row is read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/card_record.h"
#include "transfer/card_text.h"
#include "transfer/progress.h"

namespace gs::transfer {

// An import lists at most this many errors; the rest are counted.
inline constexpr int kMaxListedErrors = 50;

// IgnoredColumns names the columns naming no card field that an import may pass over.
struct IgnoredColumns {
  std::vector<std::string> names;  // these, in any letter case
  bool all_unknown = false;        // every one
};

// Gives the card field whose name is nearest to `column` (in any letter
// case), by base::nearest_word(): the one the fewest letters put in, taken
// out, changed or swapped make of it, the first in record order among
// equals, when they are at most 2 and at most a third of the column name's
// length (SPORTS, Positon).  nullptr when no field is that near (Notes,
// POS) and for an empty name.
const data::Field* nearest_field(const std::string& column);

// Asked before each row and before the commit: true when the import is to
// stop there (the user interrupted it).
using StopAsked = bool (*)();

// Adds every row read from `in` (`name` is how messages call the input) to
// the open card file `file`, whose record buffer is `buffer`, as one batch.
// Messages go to `err`, the count of cards added to `out` ("2 cards
// added"); `progress`, when given, is told how far the reading has got;
// `ignored` names the columns without a field that are passed over;
// `stop_asked`, when given, is asked whether to stop; `unmatched` says what
// becomes of a character that the card's character set lacks (card_text.h):
// each value taken with a nearest form is told on `err` ("grandstand:
// NAME, line 2, column 2 (NAME): "Bureš" taken as "Bures""), and an
// import refused for a character that has one says at its end that
// --transliterate would store it.
// Returns the exit code: 0 when every row was added, 1 when none was (any
// row bad, the header unusable or naming a column not to be ignored, the
// input unreadable, the card file itself ("grandstand: CARD.DAT is the card
// file itself; nothing imported"), not text ("grandstand: NAME is not a
// text file; nothing imported") or in UTF-16 ("grandstand: NAME is text in
// UTF-16; save it as CSV in UTF-8 to import it"), or the import stopped:
// "interrupted; no card added").
// When no card is added the batch is rolled back before that is told, and
// the file is as it was, with nothing left to put back; when the rollback
// could not finish, that is told too (the change awaits recovery in the
// journal), with what to do.  When the program stops during the batch (a
// write that the disk refuses, undone by the card file before the stop
// reports it), the stop's clean-up finishes the rollback and tells the same
// after the stop's report ("no card added; the collection is as it was").
int import_cards(data::CardFile& file, data::CardRecord& buffer, std::FILE* in, const std::string& name, std::FILE* out,
                 std::FILE* err, ImportProgress* progress = nullptr, const IgnoredColumns& ignored = {},
                 StopAsked stop_asked = nullptr, Unmatched unmatched = Unmatched::kRefused);

}  // namespace gs::transfer
