// The cards of the card file in a key's order, sorted outside the card file
// in bounded memory: the cards are read once in record-number order, sorted
// a run at a time in memory, and each sorted run goes to one temporary file
// that the runs are then merged from.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "data/card_file.h"
#include "storage/card_record.h"
#include "storage/keys.h"

namespace gs::transfer {

// ExportSort says how the sort runs: `run_cards` cards are sorted at a time in memory.  A
// collection of one run needs no file.  The file is made in `temp_dir` ("":
// $TMPDIR, else /tmp) and its name removed at once, so that nothing of it is
// left on disk however the program ends.
struct ExportSort {
  std::size_t run_cards = 65536;
  std::string temp_dir;
};

// Takes the sorted cards one at a time, in their order.
class CardSink {
 public:
  virtual ~CardSink() = default;
  // Takes the next card; false stops the sort (the card could not be kept).
  virtual bool add(const data::CardRecord& card) = 0;
};

// Gives every card of the open card file `file`, whose record buffer is
// `buffer`, to `to` in `key`'s order: the cards the key holds by their value
// as KeyValue orders it, then their record number; then the cards the key
// leaves out, in record-number order.  The memory used stays the same for
// any size of collection.  Returns false when `to` refused a card, or when
// the temporary file could not be made, written or read, which is told on
// `err` ("grandstand: temporary file in /tmp: No space left on device").
bool sort_cards(data::CardFile& file, data::CardRecord& buffer, const data::Key& key, const ExportSort& sort,
                CardSink& to, std::FILE* err);

}  // namespace gs::transfer
