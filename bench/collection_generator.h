// Card collections for the storage benchmarks.
//
// A collection is a card file of a given number of cards, made through the
// card file's own schema (CardFile::create) and then filled in bulk.  Every
// card is a pure function of its record number and the collection size, so a
// benchmark can rebuild any card, or a search value, without reading the file.
//
// Content: five sports with their teams and positions, mixed-case names of
// many players, years, brands and values from a seeded generator; a few
// cards have a blank or zero field (left out of that key).  One team,
// kRunTeam, is held by exactly one card in ten (record numbers 5, 15, 25 ...)
// and by no other card: in the BY_TEAM key it is a run of cards/10 equal
// values (100,000 in the file of a million cards).
//
// The files are kept in the benchmark directory ($GS_BENCH_DIR, else
// $TMPDIR/grandstand-bench, else /tmp/grandstand-bench) and reused by the
// next run when their card count and maker version still match.
#pragma once

#include <cstdint>
#include <string>

#include "storage/card_record.h"
#include "storage/keys.h"

struct sqlite3_stmt;

namespace gs::bench {

// The team of the run of equal BY_TEAM values.
inline constexpr const char* kRunTeam = "Yankees";

struct Collection {
  std::int64_t cards = 0;
  std::string path;             // the card file, never written by the benchmarks
  std::int64_t run_cards = 0;   // cards in the run of kRunTeam
  std::int64_t run_first = 0;   // record numbers of the run's first,
  std::int64_t run_middle = 0;  // middle and last cards (the run is in
  std::int64_t run_last = 0;    // record-number order within the key)
  double seconds_to_make = 0;   // 0 when the file was reused
};

// The benchmark directory, made when missing.
std::string bench_dir();

// The collection of `cards` cards: generated on first use, reused after.
const Collection& collection(std::int64_t cards);

// A fresh copy of the collection's file under a name of its own ("work",
// "build"), made once per process; writing benchmarks use it so the kept
// collection stays as generated.
std::string working_copy(const Collection& c, const std::string& purpose);

// The same, but copied anew on every call (a copy just written, as fresh as
// the one before it): for benchmarks that rewrite the whole file.
std::string fresh_copy(const Collection& c, const std::string& purpose);

// Makes the collection the program's card file: CARD is closed, CARD.DAT in
// bench_dir()/<purpose>-<cards> is made a hard link to the collection's file
// (the card file opens no symbolic link), and that directory becomes the
// working directory.
void use_collection(const Collection& c, const std::string& purpose);

// Card `recno` of a collection of `cards` cards, as the file holds it.
data::CardRecord card_for(std::int64_t recno, std::int64_t cards);

// Binds, at parameter `index`, the value that `key` keeps for the record,
// exactly as the card file stores it in column kN: the folded, space-padded
// field as a BLOB for a text key, the value in units as an INTEGER for a
// numeric one, NULL when the key leaves the record out.
void bind_key_value(sqlite3_stmt* stmt, int index, const data::Key& key, const data::CardRecord& record);

// True when card `recno` belongs to the run of kRunTeam.
inline bool in_run(std::int64_t recno) { return recno % 10 == 5; }

// Resident set size of this process in kilobytes (/proc/self/statm).
long resident_kb();

}  // namespace gs::bench
