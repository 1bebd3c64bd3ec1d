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
//   BeforeStart  SKIP went past the first entry: NEXT reads the first;
//   AfterEnd     SKIP went past the last entry: PREVIOUS reads the last.
// Positions are entries (value, record number), not row offsets, so a walk
// stays well defined when records are added, changed or deleted under it.
//
// EOF and BOF look ahead: after a read they tell whether a NEXT (PREVIOUS)
// from the new position would find nothing.  SET clears them, except that EOF
// is set when a SET with a value starts past the last entry, and both are set
// when the file holds no records.  SKIP recomputes both for its new position.
// A failed NEXT sets EOF, a failed PREVIOUS sets BOF, each leaving the other.
//
// Fatal failures (the engine failing to read or write, a key declared with
// other attributes, a failed implicit opening) end the program through the
// orderly stop with the operation's words ("ERROR IN NEXT").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/card_record.h"
#include "data/keys.h"
#include "data/storage_driver.h"

namespace gs::data {

// The error log that belongs beside a data file: "CARD.DAT" -> "CARD.ERR".
std::string error_log_beside(const std::string& path);

class CardFile {
 public:
  // `buffer` is the record buffer that reads fill and writes store; `path`
  // the data file.  The driver defaults to SQLite.
  CardFile(CardRecord& buffer, std::string path, std::unique_ptr<StorageDriver> driver = nullptr);
  ~CardFile();
  CardFile(const CardFile&) = delete;
  CardFile& operator=(const CardFile&) = delete;

  void OPEN();
  void CREATE();
  void BUILD();
  void SET(const Key& key);
  void SET(const Key& key, const Key& value_key);
  void SET(const Key& key, const Key& value_key, std::int64_t recno);
  void NEXT();
  void PREVIOUS();
  void SKIP(std::int64_t count);
  void GET(std::int64_t recno);
  void ADD();
  void PUT();
  void DELETE();
  int EOF_() const;  // EOF: the C library spells that name as a macro
  int BOF() const;
  std::int64_t POINTER() const;
  void CLEAR(ClearTo to = ClearTo::Blank);
  void CACHE(const Key& key, double fraction);
  // Reads the record with the lowest record number above `recno` (the first
  // record for 0) into the record buffer and makes it current, as GET does;
  // with no such record it reports 33 and leaves the buffer and the current
  // record as they were.  Calling it with the number it read last walks the
  // file in record-number order at the cost of one step each.  The walk of
  // SET/NEXT keeps its position.  A read failure is fatal ("ERROR FROM GET").
  void GET_AFTER(std::int64_t recno);
  // A batch of writes: the ADD, PUT and DELETE calls between BEGIN_BATCH and
  // COMMIT_BATCH are one transaction.  None of them is durable until
  // COMMIT_BATCH returns, and then all of them are; ROLLBACK_BATCH, closing
  // the file or the program ending any other way before the commit leaves
  // the file exactly as it was at BEGIN_BATCH.  Inside a batch the writes
  // report as they always do; a large batch of ADDs may leave the key
  // indexes to be made at the commit, so walks inside it are slower.  BUILD,
  // OPEN and CREATE are not for use inside a batch.  BEGIN_BATCH on a file
  // open for reading only reports 5; a failure of the engine is fatal
  // ("ERROR IN BEGIN BATCH", "ERROR IN COMMIT BATCH").
  void BEGIN_BATCH();
  void COMMIT_BATCH();
  void ROLLBACK_BATCH();
  bool in_batch() const;
  int ERRORCODE() const { return code_; }
  std::string ERROR() const;

  bool is_open() const;
  const std::string& path() const { return path_; }
  // Closes the file (the storage layer does so when the program ends).
  void close();

 private:
  enum class Place { None, Outside, Seek, At, BeforeStart, AfterEnd };
  // What is known about an entry on the far side of the one just read.
  enum class Known { Unknown, Nothing, Something };

  [[noreturn]] void fatal(const char* words, const Status& st);
  void check(const char* words, const Status& st) {
    if (!st.ok()) fatal(words, st);
  }
  void ensure_open(const char* words);
  void forget_cursor();
  void refresh_empty(const char* words);
  Entry entry_of(const Row& row) const;
  bool first_row(const char* words, Direction dir, Row& row, Known& far_side);
  bool following_row(const char* words, Row& row);
  void read_row(const char* words, Direction dir);
  void settle_far() const;
  bool would_find(const char* words, Direction dir);

  CardRecord& buffer_;
  std::string path_;
  std::unique_ptr<StorageDriver> driver_;

  int code_ = 0;
  std::int64_t current_ = 0;  // record number of the current record; 0 none
  bool empty_ = true;         // the file holds no records
  mutable bool eof_ = false;
  mutable bool bof_ = false;
  // The indicator on the far side of the last read (BOF after a NEXT, EOF
  // after a PREVIOUS) is worked out when it is first asked for, or before
  // the next write: a walk that never asks pays no look-up for it.
  mutable bool far_lazy_ = false;
  Direction far_dir_ = Direction::Forward;  // the direction of that read

  const Key* key_ = nullptr;  // the walk
  Place place_ = Place::None;
  Entry entry_;               // Seek: (value, n); At: the entry
  bool entry_exists_ = false; // At: the entry was read and nothing written since
  // The walk cursor left running by the last NEXT (PREVIOUS), with the row
  // that follows already read: the next read in that direction takes it.
  bool live_ = false;
  Direction live_dir_ = Direction::Forward;
  bool pending_has_ = false;
  Row pending_;
  Known live_far_ = Known::Something;  // what lies behind the pending row

};

}  // namespace gs::data
