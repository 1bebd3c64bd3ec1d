// A collection in and out as CSV: every card one row under the header
// SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE, in UTF-8.
//
// A card's row: each text without its trailing blanks, its code-page-437
// characters written as their Unicode equivalents; YEAR as a whole number,
// VALUE with two decimals (12.50, -1.25); blank text and zero numbers as
// empty fields.  Rows end with CRLF.
//
// Import takes the header's names in any letter case and order, ignores
// columns that name no field (telling so once) and leaves a missing field
// blank.  A row must give each field a value that the field holds exactly;
// anything else is an error naming the line, the column and the reason, and
// then no card at all is added: the rows go in as one batch of the card file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "data/card_file.h"
#include "data/card_record.h"
#include "data/keys.h"

namespace gs::transfer {

// The header row, without its line end.
inline constexpr std::string_view CSV_HEADER = "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE";

// The most errors an import lists; the rest are counted.
inline constexpr int MAX_LISTED_ERRORS = 50;

// Appends the card's row, with its CRLF.
void append_card_row(std::string& out, const data::CardRecord& card);

// Converts one field's text as a row gives it (UTF-8, blanks around it already
// dropped unless it was quoted) into the record.  Returns "" when the value
// fits the field, else the reason it does not ("21 characters, NAME holds 20").
std::string set_field_from_csv(data::CardRecord& card, const data::Field& field, std::string_view text);

// Opens the card file for a transfer as start-up does: a missing index is
// rebuilt first; a missing file is created when `create` is set.  On a
// refusal writes "grandstand: CARD: " and OPEN's text to `err` and returns
// false.  `for_writing` refuses a file open for reading only.
bool open_for_transfer(data::CardFile& file, bool create, bool for_writing, std::FILE* err);

// Where an import tells how far it has got: called with the bytes of the
// input read so far, now and then, and once with `done` at the end.
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  virtual void update(std::uint64_t bytes_read, bool done) = 0;
};

// A bar drawn on a terminal, redrawn in place whenever the share done moves
// by a percent; the line is cleared at the end.
class ProgressBar final : public ImportProgress {
 public:
  // `total` is the size of the input in bytes (0 when unknown: no bar).
  ProgressBar(std::FILE* terminal, std::uint64_t total) : out_(terminal), total_(total) {}
  void update(std::uint64_t bytes_read, bool done) override;

 private:
  std::FILE* out_;
  std::uint64_t total_;
  int shown_ = -1;
};

// Adds every row read from `in` (`name` is how messages call the input) to
// the open card file `file`, whose record buffer is `buffer`, as one batch.
// Messages go to `err`, the count of cards added to `out`.  Returns the exit
// code: 0 when every row was added, 1 when none was (any row bad, or the
// input unreadable).
int import_cards(data::CardFile& file, data::CardRecord& buffer, std::FILE* in, const std::string& name,
                 std::FILE* out, std::FILE* err, ImportProgress* progress = nullptr);

// How an export in a key's order sorts: the cards are read in record-number
// order, sorted `run_cards` at a time in memory, and each sorted run goes to
// one temporary file that the runs are then merged from.  A collection of one
// run needs no file.  The file is made in `temp_dir` ("": $TMPDIR, else
// /tmp) and its name removed at once, so that nothing of it is left on disk
// however the program ends.
struct ExportSort {
  std::size_t run_cards = 65536;
  std::string temp_dir;
};

// Writes every card of the open card file to `out`: in record-number order,
// or, with `by`, in that key's order (the key's value as KeyValue orders it,
// then the record number) followed by the cards the key leaves out, in
// record-number order.  Returns false when a card could not be written; a
// temporary file that cannot be made, written or read is also told on `err`
// ("grandstand: temporary file in /tmp: No space left on device").
bool export_cards(data::CardFile& file, data::CardRecord& buffer, std::FILE* out, const data::Key* by,
                  std::FILE* err, const ExportSort& sort = {});

// The same rows as export_cards with `by`, made by walking the key through
// the card file and then reading the cards it leaves out: one read of the
// table for each card, in the key's order.  The tests compare the sorted
// export with it.  Returns false when writing failed.
bool export_by_walk(data::CardFile& file, data::CardRecord& buffer, std::FILE* out, const data::Key& by);

// The export to the file at `path` (standard output `out` when `path` is
// ""), as `grandstand export` does it: the file is created or emptied, and
// when any card cannot be written the message goes to `err`, the file is
// removed (a file cut short must not pass for the whole collection) and the
// exit code is 1; else 0.  A fatal stop during the export (a read that the
// storage layer refuses) removes the file too, through a clean-up.
int export_to(data::CardFile& file, data::CardRecord& buffer, const std::string& path, const data::Key* by,
              std::FILE* out, std::FILE* err, const ExportSort& sort = {});

}  // namespace gs::transfer
