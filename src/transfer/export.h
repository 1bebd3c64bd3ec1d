// The export writes the card file out as CSV: a header row (kCsvHeader), then every card one
// row (card_text.h), in record-number order or in a key's order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "data/card_file.h"
#include "storage/card_record.h"
#include "storage/keys.h"
#include "transfer/external_sort.h"

namespace gs::transfer {

// Writes every card of the open card file `file`, whose record buffer is
// `buffer`, to `out`: in record-number order, or, with `by`, in that key's
// order (the key's value as KeyValue orders it, then the record number)
// followed by the cards the key leaves out, in record-number order, sorted
// as `sort` says (external_sort.h).  Returns false when a card could not be
// written; a temporary file that cannot be made, written or read is also
// told on `err` ("grandstand: temporary file in /tmp: No space left on
// device").
// `written` (when given) receives how many cards were written.
bool export_cards(data::CardFile& file, data::CardRecord& buffer, std::FILE* out, const data::Key* by, std::FILE* err,
                  const ExportSort& sort = {}, std::int64_t* written = nullptr);

// Writes the same rows as export_cards with `by`, made by walking the key through
// the card file and then reading the cards it leaves out: one read of the
// table for each card, in the key's order.  The tests compare the sorted
// export with it.  Returns false when writing failed.
bool export_by_walk(data::CardFile& file, data::CardRecord& buffer, std::FILE* out, const data::Key& by);

// Runs the export to the file at `path` (standard output `out` when `path` is
// ""), as `grandstand export` does it.  A regular file (or a name not there
// yet; links followed) is written under a temporary name beside it, synced
// and renamed over the old file only when every card is in it; a device or
// a FIFO is written to directly and never removed.  When any card cannot be
// written the message goes to `err`, the temporary file is removed, the old
// file is exactly as it was, and the exit code is 1; else 0.  An export
// that wrote fewer cards than the card table holds (counted whatever their
// record numbers), or than the file counts, fails the same way, telling
// which cards it could not read or how many are missing (cards_met.h).  A
// fatal stop during the export (a read that the storage layer refuses)
// removes the temporary file too, as it unwinds through the export.
int export_to(data::CardFile& file, data::CardRecord& buffer, const std::string& path, const data::Key* by,
              std::FILE* out, std::FILE* err, const ExportSort& sort = {});

}  // namespace gs::transfer
