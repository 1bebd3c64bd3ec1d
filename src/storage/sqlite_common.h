// The files of the SQLite driver share what this header holds: the SQL of the card file's
// tables, the names of its indexes and columns, and the engine's results as
// the driver reports them.  Only the driver's own files include it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/error_codes.h"
#include "storage/keys.h"
#include "storage/sqlite_statement.h"
#include "storage/storage_driver.h"

namespace gs::data::sqlite {

// The card table holds each card's record number, its record, its seven stored
// key values, the generated copy of its record number that the indexes hold,
// and its checksum (data/card_checksum.h).  A file of the format before the
// checksums has the same table without ck; the step that raises its format
// adds the column (kAddChecksumSql), which gives the engine the text of
// kTableSql.
inline constexpr const char* kTableSql =
    "CREATE TABLE card(recno INTEGER PRIMARY KEY, rec BLOB NOT NULL CHECK(length(rec) = 60), "
    "k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB, k5 INTEGER, k6 BLOB, k7 INTEGER, "
    "rn INTEGER GENERATED ALWAYS AS (recno) VIRTUAL, ck INTEGER)";
inline constexpr const char* kTableSqlBeforeChecksums =
    "CREATE TABLE card(recno INTEGER PRIMARY KEY, rec BLOB NOT NULL CHECK(length(rec) = 60), "
    "k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB, k5 INTEGER, k6 BLOB, k7 INTEGER, "
    "rn INTEGER GENERATED ALWAYS AS (recno) VIRTUAL)";
inline constexpr const char* kAddChecksumSql = "ALTER TABLE card ADD COLUMN ck INTEGER";
inline constexpr const char* kFreedSql = "CREATE TABLE freed(seq INTEGER PRIMARY KEY, recno INTEGER NOT NULL UNIQUE)";
inline constexpr const char* kLayoutSql = "CREATE TABLE layout(signature TEXT NOT NULL)";
// The counts table holds how many entries each key holds (what = the key's number), how many
// records the card table holds (what = kCountOfRecords), and the mark of a
// file found damaged (what = kDamageMark, n the number of the key whose walk
// found it): kept in the same transaction as every write.  A file made before
// the counts were kept has no such table; OPEN adds it when it may write.
inline constexpr const char* kCountsSql = "CREATE TABLE counts(what INTEGER PRIMARY KEY, n INTEGER NOT NULL)";
// The history table holds the changes the file went through, one row each, the
// oldest first (seq): when (at, seconds since 1970), what (a ChangeKind), the
// card's number, and the card before and after as stored records, each with
// its checksum (card_checksum); an import keeps the numbers of the cards it
// added in `after` (8 bytes each, most significant first), the checksum of
// those bytes beside them, and once undone the cards it took out in `before`
// (each number and record).  `undone` marks the changes undone and not
// redone; it lies before the cards, so that looking for the changes undone
// never reads an import's long lists.  A file made before the history has
// no such table; OPEN adds it when it may write.
inline constexpr const char* kHistorySql =
    "CREATE TABLE history(seq INTEGER PRIMARY KEY, at INTEGER NOT NULL, what INTEGER NOT NULL, "
    "recno INTEGER NOT NULL, undone INTEGER NOT NULL DEFAULT 0, before BLOB, before_ck INTEGER, after BLOB, "
    "after_ck INTEGER)";
inline constexpr std::int64_t kCountOfRecords = 0;
inline constexpr std::int64_t kDamageMark = -1;

// This is the highest record number: record numbers are positive 32-bit numbers.
inline constexpr std::int64_t kHighestRecno = 2147483647;

// Gives the name of a key's index: card_by_sport for BY_SPORT.
std::string index_name(const Key& key);

// Gives the column that holds a key's stored values: k1 .. k7.
std::string key_column(const Key& key);

// Gives the stored key columns, k1 .. k7, separated by commas.
std::string key_columns();

// Gives the columns that every read of rows selects, in this order: the record
// number twice (the row's own, and the copy that the key indexes hold), the
// record, its checksum at kChecksumColumn, and the seven stored key values
// from kFirstKeyColumn on.  In a file without checksums (`checksums` false:
// one of the format before them, open for reading only) NULL stands in the
// checksum's place.
std::string row_columns(bool checksums);
inline constexpr int kChecksumColumn = 3;
inline constexpr int kFirstKeyColumn = 4;

// Gives the columns that a walk of `key` selects, in this order: the record
// number, the record, the stored value of the key walked, at
// kWalkKeyColumn, and the checksum, at kWalkChecksumColumn (NULL without
// checksums).  The walk relies on that one stored value (it is where the
// index files the card) and on the checksum for the record; the other six
// stored values are the business of their own walks and of the file's
// check.  (In a walk the engine gives the record number and rn alike from
// the index entry's row number, so the walk reads it once.)
std::string walk_columns(const Key& key, bool checksums);
inline constexpr int kWalkKeyColumn = 2;
inline constexpr int kWalkChecksumColumn = 3;

// Gives the columns of a read by number in a file with checksums (checked by
// checked_record_row): the record number, the record and the checksum, at
// kRecordChecksumColumn.
std::string record_columns();
inline constexpr int kRecordChecksumColumn = 2;

// Gives the condition of a walk of the key column `k` in direction `dir` from an
// entry bound as :value and :recno (none for From::End).
std::string walk_condition(const std::string& k, Direction dir, From from);

// Checks the row that `row` stands on (row_columns()) whole: a record
// number in range, the same in the row and in the index, a record of the
// right length, its checksum (when the file has them: `checksums`), and the
// seven stored key values equal to those derived from the record.  On
// success gives the record number and copies the record's bytes to `rec`;
// damage is kInvalidDataFile, and `rec` may then hold anything.
base::Outcome checked_row(const Statement::Use& row, bool checksums, std::int64_t& recno, std::uint8_t* rec);

// Checks the row of a walk of `key` that `row` stands on (walk_columns()):
// the record number and the record as checked_row() checks them, the stored
// value of the key walked equal to the one derived from the record, and the
// checksum (when `checksums`).  Gives what checked_row() gives, and in
// `value` the row's value in `key`.
base::Outcome checked_walk_row(const Statement::Use& row, const Key& key, bool checksums, std::int64_t& recno,
                               std::uint8_t* rec, KeyValue& value);

// Checks the row of a read by number in a file with checksums
// (record_columns()): a record number in range, a record of the right length
// and its checksum; the checksum vouches for the record, so the stored keys
// are left to the walks and to the file's check.  Gives what checked_row()
// gives.
base::Outcome checked_record_row(const Statement::Use& row, std::int64_t& recno, std::uint8_t* rec);

// Tells what is wrong with the checksum in column `col` of `row` for card `recno`
// whose record is the kRecordLength bytes at `rec`: the words for a
// checksum that is not the card's, or for a card that has none; nullptr
// when it is the card's.
const char* checksum_fault(const Statement::Use& row, int col, std::int64_t recno, const std::uint8_t* rec);

// The same as damage (kInvalidDataFile) in record `recno`.
base::Outcome checked_checksum(const Statement::Use& row, int col, std::int64_t recno, const std::uint8_t* rec);

// Takes the row that `row` stands on after checking it whole (checked_row).
// Damage is kInvalidDataFile; `out` is then untouched.
base::Outcome row_of(const Statement::Use& row, bool checksums, Row& out);

// Tells whether the row that `row` stands on holds no stored key value at all in
// its seven columns from `first_key` on: a card written by a program that
// left its keys (and its checksum) to be made.
bool unkeyed(const Statement::Use& row, int first_key);

// For the row that `row` stands on (its record number in column 0, its
// record in column 1, its seven stored key values from column `first_key`
// on), one line for each stored key value that differs from the one its
// record gives: the card's number, the field, the record's value and the
// stored one.  A row with no stored key value at all (written by a program
// that left the keys to be made) is no disagreement: it gives no line, and
// false is returned for it; true otherwise.
bool disagreements(const Statement::Use& row, int first_key, std::vector<std::string>& lines);

// Gives the same differences without the card's number, each "NAME: the record
// holds 'Plbyer 3', the stored BY_NAME 'PLAYER 3'", appended to
// `differences`; false for a row with no stored key value at all.
bool key_differences(const Statement::Use& row, int first_key, std::vector<std::string>& differences);

// Puts the value of `key` that column `col` of `row` holds (a stored key
// value, or a key index's entry) into the key's field of `record`: a text
// the key's bytes (folded, so in capitals), a number the key's value; a
// column that holds nothing, or a value of the wrong kind, leaves the field
// as it is.
void store_key_value(CardRecord& record, const Key& key, const Statement::Use& row, int col);

// Gives the card as the seven stored key values of `row` (from column `first_key`
// on) tell it, blank where they hold nothing (store_key_value): what is
// left of a card whose record cannot be used.
CardRecord record_of_stored_keys(const Statement::Use& row, int first_key);

// The fault `st` with `words` after its text ("; nothing was changed"),
// its code and origin kept, as told_as() keeps them for words in front;
// success stays success.
inline base::Outcome told_further(const base::Outcome& st, const std::string& words) {
  if (st.ok()) return st;
  return base::Outcome::failure(st.code(), st.text() + words, st.origin());
}

// Damage found in record `recno` at `origin`: kInvalidDataFile with what
// was wrong.
base::Outcome damaged(std::int64_t recno, const std::string& what,
                      base::SourceLocation origin = base::SourceLocation::current());

// Error code for an operating-system errno met while opening.
int code_of_errno(int err);

// Gives the file that `path` names, its symbolic links followed: where the engine
// reads and writes, and makes the journal beside.  `path` itself when it
// names nothing yet.
std::string real_path(const std::string& path);

// Syncs the directory that holds the file `path` names, so that a name made
// or changed in it lasts; a directory that cannot be opened or synced is
// passed over (the names are in place, only their durability is unconfirmed).
void fsync_directory_of(const std::string& path);

// The engine's result `rc` of the step `what` on the connection `db` (which
// may be null) as an outcome captured at `origin`: success for SQLITE_OK,
// SQLITE_ROW and SQLITE_DONE, else the error code of error_codes.h it
// stands for.  The code's text says the fault, so the outcome carries no
// words of the engine, except for a failure with no code of its own
// (kEngineFailure): then the step and the connection's message.  A read
// that the disk failed is kReadFault, whether the engine tells it as an I/O
// error or as damage.  Must be called at once
// after the failing call, while the connection's message and its files'
// errors are still that call's.
base::Outcome engine_status(sqlite3* db, int rc, const char* what,
                            base::SourceLocation origin = base::SourceLocation::current());

}  // namespace gs::data::sqlite
