// The storage driver holds the small set of engine verbs under the card file's
// operations.  The file operations (card_file.h) keep the record buffer, the
// current record, the walk and the EOF/BOF indicators; the driver only stores
// records and walks key entries.  The engine behind it is SQLite
// (sqlite_driver.h); tests can put fault-injecting engines underneath.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "storage/card_record.h"
#include "storage/keys.h"

namespace gs::data {

// One entry of a key: its value and the record number that breaks ties.
struct Entry {
  KeyValue value;
  std::int64_t recno = 0;
};

// A Row is a record with its number, as a walk or a read returns it.
struct Row {
  std::int64_t recno = 0;
  CardRecord record;
};

// Gives the words for a card table that holds `held` cards where the file counts
// `counted`: "the card table holds 9 cards, the file counts 10: 1 card is
// missing".
inline std::string missing_cards_words(std::int64_t held, std::int64_t counted) {
  const std::int64_t missing = counted - held;
  return "the card table holds " + std::to_string(held) + (held == 1 ? " card" : " cards") + ", the file counts " +
         std::to_string(counted) + ": " + std::to_string(missing) + (missing == 1 ? " card is" : " cards are") +
         " missing";
}

// Gives the words for the cards that could not be read, `unread` by their
// numbers, at most `most` of them named: "; card 3 could not be read",
// "; cards 3, 5 and 2 more could not be read"; "" when there are none.
inline std::string unread_cards_words(const std::vector<std::int64_t>& unread, std::size_t most) {
  if (unread.empty()) return "";
  std::string words = unread.size() == 1 ? "; card " : "; cards ";
  for (std::size_t i = 0; i < unread.size() && i < most; ++i) words += (i == 0 ? "" : ", ") + std::to_string(unread[i]);
  if (unread.size() > most) words += " and " + std::to_string(unread.size() - most) + " more";
  return words + " could not be read";
}

// What a change of the history did to the collection.
enum class ChangeKind { kAdd = 1, kChange = 2, kDelete = 3, kImport = 4 };

// One change of the history: when (seconds since 1970), what, the card's
// number, the card before and after (none where there was none), and for an
// import the numbers of the cards it added.
struct Change {
  std::int64_t seq = 0;
  std::int64_t at = 0;
  ChangeKind what = ChangeKind::kAdd;
  std::int64_t recno = 0;
  bool has_before = false, has_after = false;
  CardRecord before, after;
  std::vector<std::int64_t> added;
  bool undone = false;
};

enum class Direction { Forward, Backward };

// From says where a cursor starts, relative to an entry: from the first (last) entry,
// from the entry itself when present, or from the entry after (before) it.
enum class From { End, AtOrBeyond, Beyond };

enum class OpenMode {
  Normal,    // OPEN: every check, indexes included
  ForBuild,  // BUILD: the indexes may be missing or wrong, they are made anew
  Inspect,   // check: as ForBuild, but only read: nothing in the file or
             // beside it is changed, an interrupted change is not finished
};

// Every verb that can fail returns a base::Outcome: success, or a code of
// error_codes.h whose text says what more there is to say about the fault
// in the program's words (which record, which key, which file), for the
// error log and the user, empty when the code's own text says it all.  The
// fault is captured where the driver meets it and reaches the card file
// unchanged.
class StorageDriver {
 public:
  virtual ~StorageDriver() = default;

  // Opens the data file.  Returns success, or the code of error_codes.h that
  // OPEN reports (2, 3, 4, 5, 27, 30, 32, 36, 38, 46, 67), or the code of a
  // write that failed while the file was opened (29, 39; 99 for an engine
  // failing otherwise), which OPEN makes fatal.  67 (opened for reading
  // only) leaves the file open; after any other code the driver is closed
  // again.
  virtual base::Outcome open(const std::string& path, OpenMode mode) = 0;
  // Makes a new, empty data file with its key indexes and opens it.
  virtual base::Outcome create(const std::string& path) = 0;
  // What the user is told about the last failed open() or create() when the
  // code's own text does not say it (the file is a FIFO, the journal beside
  // it does not fit it, the engine's own words for a failure without a
  // code); empty when the code's text says it all.
  virtual std::string reason() const { return {}; }
  // Tells how many records the file holds.  By default counted by reading every
  // record in number order (read_after()), which ends the walk cursor.
  virtual base::Outcome count_records(std::int64_t& count) {
    count = 0;
    Row row;
    bool found = true;
    for (std::int64_t after = 0;;) {
      const base::Outcome st = read_after(after, row, found);
      if (!st.ok() || !found) return st;
      after = row.recno;
      ++count;
    }
  }
  // Makes every key index anew from the records, in one transaction.
  virtual base::Outcome build() = 0;
  // After build(): one line for each card whose stored key value differed
  // from its record (its number, the field, the record's value and the
  // stored one), made anew from the record.
  virtual std::vector<std::string> build_resolved() const { return {}; }
  // After build(): how many cards had no stored key value at all (written
  // by a program that left the keys to be made), their keys made from them.
  virtual std::int64_t build_unkeyed() const { return 0; }
  // Tells how many rows the card table holds, whatever their numbers, counted
  // from the table itself.  By default count_records().
  virtual base::Outcome count_table_rows(std::int64_t& count) { return count_records(count); }
  // The numbers of the rows of the card table that a read cannot give whole
  // (numbers out of range among them).  By default none.
  virtual base::Outcome unreadable_rows(std::vector<std::int64_t>& numbers) {
    numbers.clear();
    return {};
  }
  // Gives the count of its cards that the file keeps with every write: the
  // collection's own record of how many cards it holds, which no read of
  // the card table may find short.  `known` false when the file keeps none
  // (a file of an earlier version, opened for reading only).  By default none.
  virtual base::Outcome kept_card_count(std::int64_t& count, bool& known) {
    count = 0;
    known = false;
    return {};
  }
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  virtual bool read_only() const = 0;

  // True when the file holds at least one record.
  virtual base::Outcome has_records(bool& any) = 0;
  // Reads record `recno`; `found` tells whether there is one.
  virtual base::Outcome read(std::int64_t recno, Row& row, bool& found) = 0;
  // Stores a new record (a freed number first, last freed first reused; with
  // the highest number in use, the lowest one no record holds) and gives its
  // number.  Durable before it returns.  kRecordNumbersExhausted when no
  // number is left.  A write that failed after it was made (kWrittenNotDurable)
  // is in the file; any other failure left the file as it was.  Every write
  // fails with kFileChangedElsewhere, writing nothing, when another program
  // has written the file since it was opened.
  virtual base::Outcome insert(const CardRecord& record, std::int64_t& recno) = 0;
  // Rewrites record `recno`, touching only the key entries whose values
  // changed; `found` false (and nothing written) when there is no such record.
  virtual base::Outcome update(std::int64_t recno, const CardRecord& record, bool& found) = 0;
  // Removes record `recno` and frees its number; `found` as for update().
  virtual base::Outcome remove(std::int64_t recno, bool& found) = 0;

  // The walk cursor moves one card at a time.  start() positions it; step() reads the
  // following row in the cursor's direction (`has` false at the end) and
  // gives its entry in the cursor's key.  Any write, and any other start,
  // ends the previous cursor.
  virtual base::Outcome cursor_start(const Key& key, Direction dir, From from, const Entry& entry) = 0;
  virtual base::Outcome cursor_step(bool& has, Row& row, Entry& entry) = 0;
  virtual void cursor_end() = 0;

  // Whether the key has an entry in direction `dir` from `entry` (From as above).
  virtual base::Outcome entry_exists(const Key& key, Direction dir, From from, const Entry& entry, bool& exists) = 0;

  // Reads the record with the lowest number above `after` (the first record
  // for 0); `found` false when there is none.  Reading the numbers one after
  // the other is a walk of the file in record-number order: it uses the walk
  // cursor, so it ends a cursor started by cursor_start() and is ended by
  // one, and by any write.  `row` holds nothing to rely on unless `found`.
  virtual base::Outcome read_after(std::int64_t after, Row& row, bool& found) = 0;

  // A batch works so: every insert, update and remove between begin_batch() and
  // commit_batch() belongs to one transaction, durable once commit_batch()
  // returns; rollback_batch(), a failed write inside the batch, closing the
  // file or the program dying before the commit undo all of it.  While a
  // batch of many inserts is open the driver may leave the key indexes to be
  // made anew at the commit (reads and walks stay correct, only slower).
  // build() is not for use inside a batch.
  // rollback_batch() undoes the open batch, if any, and puts the file back
  // as it was before it, whether the batch was still open or a failed write
  // undid it: ok when nothing of it is left to put back; else the failure
  // that kept the undone change where the next opening of the file puts it
  // back (a journal beside the file), the file meanwhile not as it was.
  // The history: every insert, update and remove outside a batch keeps one
  // change, and a batch that inserted cards one import naming them, in the
  // same transaction as the change, the oldest changes dropped beyond the
  // history's limit, and the changes undone and not redone dropped by a
  // new one.  undo_change() undoes the last change not undone (`redo`
  // false) or redoes the last one undone, in one transaction: `done`
  // receives the change as it was undone or redone, `found` false (nothing
  // written) when there is none.  A card that an undone delete brings back
  // takes its old number when no card holds it, else a new one.  Changes
  // whose card is no longer as the change left it, or whose row differs
  // from its checksums, are damage (kInvalidDataFile), nothing changed.  By default a driver keeps no
  // history.
  virtual base::Outcome undo_change(bool redo, Change& done, bool& found) {
    (void)redo;
    (void)done;
    found = false;
    return {};
  }
  // Every change the history holds, the oldest first.
  virtual base::Outcome history(std::vector<Change>& changes) {
    changes.clear();
    return {};
  }
  // How many changes the history keeps at most.
  virtual void set_history_limit(std::int64_t changes) { (void)changes; }

  virtual base::Outcome begin_batch() = 0;
  virtual base::Outcome commit_batch() = 0;
  virtual base::Outcome rollback_batch() = 0;
  virtual bool in_batch() const = 0;
};

}  // namespace gs::data
