// The history of changes as the collector reads it: a change in words, the
// list of every change as a table or as CSV, and the undo of the last
// changes from the shell.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/storage_driver.h"

namespace gs::transfer {

// Gives the change in the collector's words, what it did and to which card:
// "the delete of Ruth, Babe (card 12)", "the add of card 7" (a card without
// a name), "the import of 4 cards".
std::string change_words(const data::Change& change);

// Gives the time of a change as the list shows it, in local time:
// "2027-01-03 20:08:33".
std::string change_time(std::int64_t at);

// Gives the changes, the oldest first, one line each: when, what, which card,
// the card's name before and after, and "undone" for a change undone.
std::string history_table(const std::vector<data::Change>& changes);

// Gives the changes as CSV, every cell written by the program's one cell
// writer (csv.h), rows ending in CRLF: the header
// WHEN,WHAT,CARD,UNDONE,BEFORE SPORT..BEFORE VALUE,AFTER SPORT..AFTER VALUE,
// each card's fields as the export writes them, empty where there is no
// card; an import's CARD is the number of cards it added.
std::string history_csv(const std::vector<data::Change>& changes);

// Writes the history of the open card file to `out` (table or CSV); 0, or
// 1 when the output could not be written (told on `err`).
int history_to(data::CardFile& file, bool csv, std::FILE* out, std::FILE* err);

// Undoes the last `count` changes not yet undone of the open card file (or
// with `redo` redoes the last `count` undone), each told on `out` ("undid
// the delete of Ruth, Babe (card 12)", "redid ..."); 0, or 1 when fewer were
// left (told on `err`, nothing more changed).
int undo_changes(data::CardFile& file, std::int64_t count, bool redo, std::FILE* out, std::FILE* err);

}  // namespace gs::transfer
