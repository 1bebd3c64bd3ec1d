// The card file's operations, as the procedures call them.
//
// A CardFile joins the one record buffer to a storage driver and keeps what
// the operations promise beyond storing records: the error code of the last
// operation, the current record, the walk (its key and position) and the EOF
// and BOF indicators.
//
// The walk's position is one of:
//   Outside      after SET(key): NEXT reads the first entry, PREVIOUS the last;
//   Seek         after SET(key, key[, n]): NEXT reads the first entry not less
//                than (value, n); PREVIOUS reads that entry too when its value
//                equals the value, else the entry before it;
//   At           on the entry that NEXT or PREVIOUS read last (or that SKIP
//                reached): NEXT reads the entry after it, PREVIOUS the one before;
//   Behind       SKIP went one entry back from the entry the walk had just
//                reached, against the way it came: the walk stands on the
//                entry before it (or before the start, or after the end, when
//                there is none), and a read the way it came reads that entry
//                again.  Which entry that is gets worked out only when
//                something needs it (a read the other way, another SKIP, the
//                indicator on that side, or before any write), so the pair
//                SKIP -1, NEXT costs no look-up;
//   BeforeStart  SKIP went past the first entry: NEXT reads the first;
//   AfterEnd     SKIP went past the last entry: PREVIOUS reads the last.
// Positions are entries (value, record number), not row offsets, so a walk
// stays well defined when records are added, changed or deleted under it.
//
// EOF and BOF look ahead: after a read they tell whether a NEXT (PREVIOUS)
// from the new position would find nothing.  SET clears them, except that EOF
// is set when a SET with a value starts past the last entry, and both are set
// when the file holds no records.  SKIP gives both for its new position.
// A failed NEXT sets EOF, a failed PREVIOUS sets BOF, each leaving the other.
//
// The operations by their names in the design, the member of CardFile that
// does each, and the function of data/card_globals.h that does it on the
// program's card file (CARD there is card_file, the record buffer CAR
// card_buffer):
//   OPEN(CARD)              open()                 open_card_file(card_file)
//   CREATE(CARD)            create()               create_card_file(card_file)
//   BUILD(CARD)             build_keys()           build_card_keys(card_file)
//   SET(key[, key[, n]])    start_walk(...)        start_walk(...)
//   NEXT(CARD)              next()                 read_next(card_file)
//   PREVIOUS(CARD)          previous()             read_previous(card_file)
//   SKIP(CARD, n)           skip(n)                skip_entries(card_file, n)
//   GET(CARD, n)            get(n)                 read_record(card_file, n)
//   ADD(CARD)               add()                  add_record(card_file)
//   PUT(CARD)               put()                  put_record(card_file)
//   DELETE(CARD)            remove()               delete_record(card_file)
//   EOF(CARD)               at_end()               at_end(card_file)
//   BOF(CARD)               at_start()             at_start(card_file)
//   POINTER(CARD)           current_record()       current_record(card_file)
//   CLEAR(CARD[, to])       clear_record(to)       clear_value(card_file[, to])
//   CLEAR(variable[, to])                          clear_value(variable[, to])
//   CACHE(key, fraction)    cache(key, fraction)   cache_key(key, fraction)
//   ERRORCODE()             error_code()           error_code()
//   ERROR()                 error_message()        error_message()
// and GET_AFTER get_after(n), BEGIN_BATCH begin_batch(),
// COMMIT_BATCH commit_batch(), ROLLBACK_BATCH rollback_batch().
//
// Fatal failures (the engine failing to read or write, a key declared with
// other attributes, a failed implicit opening) end the program through the
// orderly stop with the operation's words ("ERROR IN NEXT").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/outcome.h"
#include "data/walk_state.h"
#include "storage/card_record.h"
#include "storage/keys.h"
#include "storage/storage_driver.h"

namespace gs::data {

// Gives the error log that belongs beside a data file: "CARD.DAT" -> "CARD.ERR".
std::string error_log_beside(const std::string& path);

class CardFile {
 public:
  // `buffer` is the record buffer that reads fill and writes store; `path`
  // the data file.  The driver defaults to SQLite.
  CardFile(CardRecord& buffer, std::string path, std::unique_ptr<StorageDriver> driver = nullptr);
  ~CardFile();
  CardFile(const CardFile&) = delete;
  CardFile& operator=(const CardFile&) = delete;

  void open();
  void create();
  void build_keys();
  void start_walk(const Key& key);
  void start_walk(const Key& key, const Key& value_key);
  void start_walk(const Key& key, const Key& value_key, std::int64_t recno);
  void next();
  void previous();
  void skip(std::int64_t count);
  void get(std::int64_t recno);
  // ADD reports 41 when no record number is left; it fails with the orderly
  // stop otherwise, as PUT and DELETE do: 31 when the change was written but
  // the disk failed after it, 34 when another program wrote the file since
  // it was opened (nothing is written then).
  void add();
  void put();
  void remove();
  // at_end and at_start work out what the last read or SKIP left to be worked out
  // of the walk, so they are not for a const card file.
  int at_end();
  int at_start();
  std::int64_t current_record() const;
  void clear_record(ClearTo to = ClearTo::Blank);
  void cache(const Key& key, double fraction);
  // Reads the record with the lowest record number above `recno` (the first
  // record for 0) into the record buffer and makes it current, as GET does;
  // with no such record it reports 33 and leaves the buffer and the current
  // record as they were.  Calling it with the number it read last walks the
  // file in record-number order at the cost of one step each.  The walk of
  // SET/NEXT keeps its position.  A read failure is fatal ("ERROR FROM GET").
  void get_after(std::int64_t recno);
  // A batch of writes makes the ADD, PUT and DELETE calls between BEGIN_BATCH and
  // COMMIT_BATCH are one transaction.  None of them is durable until
  // COMMIT_BATCH returns, and then all of them are (COMMIT_BATCH reports 31
  // when the disk failed after the batch was written: it is in the file, but
  // may not be kept; reason() tells how many cards the file holds now);
  // ROLLBACK_BATCH, closing the file or the program ending any other way
  // before the commit leaves the file exactly as it was at BEGIN_BATCH.  Inside a batch the writes
  // report as they always do; a large batch of ADDs may leave the key
  // indexes to be made at the commit, so walks inside it are slower.  BUILD,
  // OPEN and CREATE are not for use inside a batch.  BEGIN_BATCH on a file
  // open for reading only reports 5; a failure of the engine is fatal
  // ("ERROR IN BEGIN BATCH", "ERROR IN COMMIT BATCH").
  // ROLLBACK_BATCH also finishes the undoing of a batch that a failed write
  // ended (which the stop that follows the failure leaves to clean-ups): 0
  // when the file is as it was at BEGIN_BATCH with nothing left to put back;
  // else the code of the failure that left the undone change in the journal
  // beside the file, for the next opening to put back, and reason() says so
  // ("WRITE FAULT: the change awaits recovery in its journal").
  // UNDO undoes the last change of the history not yet undone, REDO redoes
  // the last one undone; each is one transaction.  Either returns whether
  // there was such a change, and gives it in `done` as it was undone or
  // redone (an undone delete brings the card back under its old number when
  // no card holds it, else under a new one, which `done` tells).  With none
  // left (undo past the oldest change kept) nothing is changed.  The file is
  // opened first when it is not; one open for reading only reports 5.  The
  // record buffer is left as it was, there is no current record after it,
  // and a walk goes on as after any write.  A failure of the engine, and a history that does not fit the
  // cards, are fatal ("ERROR IN UNDO", "ERROR IN REDO").
  bool undo(Change& done);
  bool redo(Change& done);
  // Gives every change the history holds, the oldest first ("ERROR FROM
  // HISTORY" when it cannot be read).
  std::vector<Change> history();
  // Keeps at most `changes` changes in the history from now on.
  void set_history_limit(std::int64_t changes) { driver_->set_history_limit(changes); }
  void begin_batch();
  void commit_batch();
  void rollback_batch();
  bool in_batch() const;
  int error_code() const { return code_; }
  std::string error_message() const;
  // Tells what the user is told about the last operation's failure: error_message(), or
  // words of the storage layer in its place when the text alone does not say
  // what is wrong (OPEN or CREATE on a FIFO, a device or a directory, or
  // beside a journal that does not fit the file; CREATE failing in a way
  // with no text of its own, in the engine's words; COMMIT_BATCH written
  // but not confirmed, with the number of cards the file holds now).
  std::string reason() const;

  // After BUILD: one line for each card whose stored key value differed
  // from its record and was made anew from it (the card's number, the
  // field, the record's value and the stored one); empty when none did.
  std::vector<std::string> resolved_keys() const;
  // After BUILD: how many cards had no stored key value at all (written by
  // a program that left the keys to be made); their keys were made.
  std::int64_t unkeyed_cards() const;
  // Tells whether a read of every card met every card the file holds: `read` is
  // how many cards the reads gave; `held` receives how many rows the card
  // table holds, every one whatever its number, and `unread` (when the two
  // differ) the numbers of the rows that no read gives whole.  A failure of
  // the engine is fatal ("ERROR FROM GET").
  void cards_not_read(std::int64_t read, std::int64_t& held, std::vector<std::int64_t>& unread);
  // Gives the count of its cards that the file keeps with every write, the
  // collection's own record of how many it holds (a read of every card that
  // gives fewer has met damage); false when the file keeps none (a file of
  // an earlier version open for reading only).  A failure of the engine is
  // fatal ("ERROR FROM GET").
  bool counted_cards(std::int64_t& count);
  // After a read of every card (GET_AFTER from the first card to the last)
  // that gave `read` cards: when the file counts more, the program ends
  // through the orderly stop ("ERROR FROM GET", 36 INVALID DATA FILE),
  // telling how many cards are missing from the card table, or which cards
  // in it could not be read.
  void check_every_card_read(std::int64_t read);

  bool is_open() const;
  const std::string& path() const { return path_; }
  // Names the data file anew, as start-up does for a collection kept in
  // another directory; only while the file is closed.
  void set_path(std::string path) { path_ = std::move(path); }
  // Closes the file (the storage layer does so when the program ends).
  void close();

 private:
  using Place = WalkState::Place;
  using Known = WalkState::Known;
  using Ahead = WalkState::Ahead;
  // The operations, as the words of a fatal failure name them ("ERROR IN
  // ADD"; words() gives them).
  enum class Operation {
    kOpen,
    kCreate,
    kBuild,
    kSet,
    kNext,
    kPrevious,
    kSkip,
    kGet,
    kAdd,
    kPut,
    kDelete,
    kEof,
    kBof,
    kCache,
    kBeginBatch,
    kCommitBatch,
    kRollbackBatch,
    kUndo,
    kRedo,
    kHistory,
    kCount  // how many there are
  };
  // Writes says what a write stores: a new record, or the current record changed.
  enum class Writes { NewRecord, CurrentRecord };

  // Gives the words of the orderly stop for a failure of `op`: "ERROR IN ADD".
  static std::string words(Operation op);
  // Ends the program through the orderly stop, in `op`'s words.
  [[noreturn]] static void fatal(Operation op, const base::Outcome& st);
  // A refusal of the card file's own (no current record, a file open for
  // reading only), captured at `origin`: its code says it all.
  static base::Outcome refused(int code, base::SourceLocation origin = base::SourceLocation::current());
  // The one place where an operation hands its outcome over to the
  // procedures: the program's error code (ERRORCODE(), ERROR()) becomes the
  // outcome's code, 0 for success.
  void hand_over(const base::Outcome& outcome);
  // Keeps `words` as reason() for the code just set.
  void tell(std::string words);
  static void check(Operation op, const base::Outcome& st) {
    if (!st.ok()) fatal(op, st);
  }
  void ensure_open(Operation op);
  void forget_cursor();
  void forget_before_write();
  bool begin_write(Operation op, Writes writes);
  void refresh_empty(Operation op);
  bool first_row(Operation op, Direction dir, Row& row, Entry& entry, Known& far_side);
  bool following_row(Operation op, Row& row, Entry& entry);
  void start_past(Operation op, Direction dir, const Entry& known);
  std::int64_t advance(Operation op, Direction dir, std::int64_t steps, Known& far_side);
  void read_ahead(Operation op, Direction dir);
  void read_row(Operation op, Direction dir);
  void read_again(Operation op);
  void settle_behind(Operation op);
  void settle_far();
  void settle(Operation op);
  bool undo_change(Operation op, bool redo, Change& done);

  CardRecord& buffer_;
  std::string path_;
  std::unique_ptr<StorageDriver> driver_;

  int code_ = 0;
  std::string reason_;  // reason(), while code_ is still reason_code_
  int reason_code_ = 0;
  std::int64_t current_ = 0;  // record number of the current record; 0 none
  bool empty_ = true;         // the file holds no records
  WalkState walk_;
  // The row a read in record-number order receives, one for every such read
  // (a whole walk reads a million of them).
  Row after_row_;
};

}  // namespace gs::data
