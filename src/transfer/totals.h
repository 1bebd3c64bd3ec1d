// The collection's totals, as `grandstand totals` gives them, are the number of
// cards and their total value, overall and for each group of a key.
//
// A group is the cards whose key values are equal as the key compares them
// (text case-folded, numbers as numbers), in the key's order; its header is
// the field as its first card in that order holds it, as the reports head a
// group.  The cards the key leaves out (the field blank, or zero) are one
// last group of their own, so that the groups add up to the whole.  Sums are
// kept in units of VALUE (hundredths) and shown with as many digits as they
// need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/card_record.h"
#include "storage/keys.h"

namespace gs::transfer {

// A TotalsGroup is one group of a key: its value, its header and what its cards add up to.
struct TotalsGroup {
  data::KeyValue value;
  std::string header;  // the field on the group's first card, as a row of the export writes it (unquoted)
  std::int64_t cards = 0;
  std::int64_t units = 0;  // the sum of VALUE, in hundredths
};

struct Totals {
  std::vector<TotalsGroup> groups;  // in the key's order; none without a key
  std::int64_t left_out_cards = 0;  // the cards the key leaves out, and their value
  std::int64_t left_out_units = 0;
  std::int64_t cards = 0;  // every card
  std::int64_t units = 0;
};

// The plain table shows this text for the group of cards a key leaves out.
inline constexpr const char* kLeftOutGroup = "(none)";
// This is the text of the plain table's last row, the whole collection.
inline constexpr const char* kTotalRow = "TOTAL";

// Adds up every card of the open card file `file`, whose record buffer is
// `buffer`, in one read in record-number order; with `by`, also for each of
// that key's groups.  A read failure is fatal, as for every read.
Totals sum_cards(data::CardFile& file, data::CardRecord& buffer, const data::Key* by);

// "-1234567.05": units in hundredths, with two decimals and every digit.
std::string amount_text(std::int64_t units);

// Gives the totals as a table for the eye, every line ending in a line feed:
// a heading (FIELD, CARDS, VALUE), a row per group, a row "(none)" when
// the key left cards out, a row "TOTAL"; without a key the heading and one
// row.  Columns are as wide as their widest cell; text is left-aligned,
// numbers are right-aligned; no line ends in a blank.
std::string totals_table(const Totals& totals, const data::Key* by);

// Gives the totals as CSV, every cell as the export writes its cells (csv.h: a
// text taken for a formula with its apostrophe, a number as it is), rows
// ending in CRLF: the header FIELD,CARDS,VALUE and a row per group, the
// cards the key left out last with an empty FIELD (no group of a key is
// blank); without a key the header CARDS,VALUE and the one row of the whole
// collection.
std::string totals_csv(const Totals& totals, const data::Key* by);

// Writes the totals of the open card file to `out` (table or CSV); returns
// 0, or 1 when the output could not be written (told on `err`), or when the
// read did not meet every card the file holds and counts (cards_met.h:
// told on `err`, and nothing is written to `out`).
int totals_to(data::CardFile& file, data::CardRecord& buffer, const data::Key* by, bool csv, std::FILE* out,
              std::FILE* err);

}  // namespace gs::transfer
