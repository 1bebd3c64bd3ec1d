// The storage driver on SQLite.
//
// CARD.DAT is one SQLite database:
//   card(recno INTEGER PRIMARY KEY, rec BLOB, k1..k7, rn, ck)  the records,
//        each record's 60 bytes as they are, with the key value of each of
//        the seven keys beside it (NULL when the record is left out of that
//        key), rn, a generated copy of the record number, so that every index
//        holds (key value, record number) as ordinary columns, and ck, the
//        card's checksum (data/card_checksum.h), which every read compares;
//   card_by_sport ... card_by_value                one partial index per key;
//   freed(seq, recno)                              the freed record numbers,
//                                                  last freed first reused;
//   layout(signature)                              the record and key
//                                                  declaration the file was made for;
//   counts(what, n)                                how many records the file and
//                                                  each key hold, and the mark of
//                                                  a file found damaged;
//   history(seq, at, what, recno, undone, ...)     the changes, each with the
//                                                  card before and after it
//                                                  (sqlite_common.h).
// A walk of a key from one end to the other compares the entries it met with
// the key's count: a difference is damage, and marks the file so that the
// next OPEN reports 46 and the key files are made anew.
// The file is opened with an exclusive lock held from OPEN to the end, and
// every write is one durable transaction.  Before a file is opened, the
// journal beside it is looked at (never waited on) and put back only when
// it fits the file; before every write, the file change counter on disk is
// compared with the one this connection left, so that a program writing
// the file without the lock is noticed; a commit that fails is looked at
// again, so that a change the disk failed after is told as written.
//
// The driver's work lies in one file for each job: sqlite_open.cpp opens and
// closes the file, sqlite_schema.cpp makes, checks and verifies the tables and
// indexes, sqlite_rows.cpp reads and writes records and the freed numbers,
// sqlite_walks.cpp walks the keys and checks the walks, sqlite_history.cpp
// keeps the history and undoes and redoes its changes, and sqlite_driver.cpp
// holds the engine's results, the transactions and the batches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/rescued_card.h"
#include "storage/sqlite_statement.h"
#include "storage/storage_driver.h"

namespace gs::base {
class NewFile;
}  // namespace gs::base

namespace gs::data {

// Sets the engine up for the whole process, once, before its first
// connection (every open of the driver calls it): the engine keeps no count
// of the memory it uses, a count that takes a process-wide lock around every
// allocation and that the program never reads.  Called after the engine has
// started, it changes nothing.
void configure_sqlite_engine();

class SqliteDriver final : public StorageDriver {
 public:
  // `vfs` names the SQLite VFS to open files through (nullptr: the default).
  explicit SqliteDriver(const char* vfs = nullptr);
  ~SqliteDriver() override;
  SqliteDriver(const SqliteDriver&) = delete;
  SqliteDriver& operator=(const SqliteDriver&) = delete;

  base::Outcome open(const std::string& path, OpenMode mode) override;
  base::Outcome create(const std::string& path) override;
  base::Outcome build() override;
  void close() override;
  bool is_open() const override { return db_ != nullptr; }
  bool read_only() const override { return read_only_; }
  std::string reason() const override { return reason_; }
  base::Outcome count_records(std::int64_t& count) override;

  base::Outcome has_records(bool& any) override;
  base::Outcome read(std::int64_t recno, Row& row, bool& found) override;
  base::Outcome insert(const CardRecord& record, std::int64_t& recno) override;
  base::Outcome update(std::int64_t recno, const CardRecord& record, bool& found) override;
  base::Outcome remove(std::int64_t recno, bool& found) override;

  base::Outcome cursor_start(const Key& key, Direction dir, From from, const Entry& entry) override;
  base::Outcome cursor_step(bool& has, Row& row, Entry& entry) override;
  void cursor_end() override;
  base::Outcome entry_exists(const Key& key, Direction dir, From from, const Entry& entry, bool& exists) override;
  base::Outcome read_after(std::int64_t after, Row& row, bool& found) override;
  base::Outcome count_table_rows(std::int64_t& count) override;
  base::Outcome unreadable_rows(std::vector<std::int64_t>& numbers) override;
  base::Outcome kept_card_count(std::int64_t& count, bool& known) override;
  std::vector<std::string> build_resolved() const override { return resolved_; }
  std::int64_t build_unkeyed() const override { return unkeyed_; }

  base::Outcome begin_batch() override;
  base::Outcome commit_batch() override;
  base::Outcome rollback_batch() override;

  base::Outcome undo_change(bool redo, Change& done, bool& found) override;
  base::Outcome history(std::vector<Change>& changes) override;
  void set_history_limit(std::int64_t changes) override { history_limit_ = changes < 1 ? 1 : changes; }
  // The history keeps this many changes unless told otherwise.
  static constexpr std::int64_t kHistoryChanges = 1000;
  bool in_batch() const override { return batch_; }

  // A batch leaves the key indexes to its commit once it has inserted this
  // many records, or a quarter of the records the file held at its start if
  // that is more: from there on, making the indexes anew in one pass costs
  // less than entering every record in seven indexes.
  static constexpr std::int64_t kBulkInserts = 50000;

  // Verifies the whole open file, however long it takes: the engine's own
  // integrity check, every key index present and as declared, every record
  // with its checksum and its stored key values, every key's walk against
  // the records, and the freed list.  Appends one line to `problems` for each thing found
  // wrong; fails only when the engine cannot read the file.
  base::Outcome verify(std::vector<std::string>& problems);

  // A MissingCard is a card that the key indexes hold entries of and the card table does
  // not: its number, and the stored value of each key whose index holds an
  // entry of it (text keys case-folded, as the indexes keep them).
  struct MissingCard {
    std::int64_t recno = 0;
    std::vector<std::pair<const Key*, KeyValue>> keys;
  };
  // Gives the cards that the key indexes of the open file hold entries of and its
  // card table does not, in record-number order, each with what its
  // entries hold.  An index that is missing or not as declared gives
  // nothing, one damaged so that it cannot be read to its end what it gave
  // up to there; the card table that cannot be read fails, as does the
  // engine failing in any way but damage.
  base::Outcome missing_cards(std::vector<MissingCard>& cards);
  // The lines that tell `missing_count` cards missing from the card table,
  // `cards` being those of them that the key indexes hold entries of: one
  // for each of these ("card 3 is missing from the card table; its key
  // entries hold SPORT 'GOLF', ... VALUE 2.05"), and one for the rest ("1
  // of the missing cards has no entry left in the key indexes").
  static std::vector<std::string> missing_cards_lines(const std::vector<MissingCard>& cards,
                                                      std::int64_t missing_count);

  // Rebuilt says what a rebuild from the card table alone did: how many cards the new
  // file holds; the lines for the cards given a new number; the lines for
  // stored keys that differed from their records; the cards set aside (not
  // in the new file: they are in the rescue file, named in rescue_file);
  // the lines for what else was made anew (the freed list); the name the
  // old file is kept under; and, when the card table held fewer cards than
  // the old file counts, how many are missing (`missing_count`) and those of
  // them that the old key indexes still hold entries of (`missing`, each
  // also set aside in `rescued`).
  struct Rebuilt {
    std::int64_t cards = 0;
    std::int64_t unkeyed = 0;  // cards that had no stored key value at all
    std::vector<std::string> unread, resolved, repaired;
    std::vector<RescuedCard> rescued;
    std::string rescue_file;
    std::string backup;
    std::int64_t missing_count = 0;
    std::vector<MissingCard> missing;
    // This is success, or why the rebuild's work directory could not be
    // removed once the rebuild was done (its name in the text).
    base::Outcome left_behind;
    // Tells whether every card of the old file is in the new one, unchanged,
    // under its own number.
    bool every_card_kept() const { return unread.empty() && rescued.empty() && missing_count == 0; }
  };
  // Writes the rescue file's rows for `cards` to the descriptor `fd`, which
  // stays the caller's: 0, or the system's error number.
  using RescueWriter = std::function<int(int fd, const std::vector<RescuedCard>& cards)>;
  // Makes the card file at `path` anew from its card table alone, never
  // reading its key indexes and never writing to the old file: a fresh file
  // is written from every card the rebuild can vouch for (judged card by
  // card in one place: a record that is not whole, whose checksum fails, or
  // whose stored keys disagree with it, cannot be; a card whose number is
  // out of range is given a new one), in a private directory made beside the file
  // (base/new_file.h), so that no name someone else planted is ever opened,
  // never through a link; it is verified, and put in its place in one
  // rename; the old file stays as PATH.bak (PATH.YYYYMMDD-HHMMSS.bak when
  // that is taken), byte for byte as it was.  A freed list that cannot be
  // read is made anew from the cards.  The cards set aside are written by
  // `write_rescue` to a new file of their own beside the card file
  // (PATH.rescue.<random>.csv), made before the fresh file takes its place
  // and removed again if it does not.  Fails, with the old file as it was
  // and nothing left beside it, when the file cannot be opened for writing,
  // the card table cannot be read to its end, the rescue file cannot be
  // written or the new file does not verify; a file or directory of the
  // rebuild's that cannot be removed then is named at the end of the
  // failure's text ("; the rescue file PATH is left: ...").  The work
  // directory that cannot be removed after a rebuild that was done is told
  // in `left_behind`.  A stop of the program that unwinds through the
  // rebuild leaves nothing of it either.  A card table that holds fewer
  // cards than the old file counts is rebuilt from what it holds, the
  // missing cards told in `missing_count` and `missing` and set aside.
  static base::Outcome rebuild_file(const std::string& path, Rebuilt& rebuilt, const RescueWriter& write_rescue);

  // A CopyWatch is told how a copy of a card file goes: after each stretch of pages copied
  // (how many of how many), and once the copy is whole and synced, before it is checked.
  // The backups show their progress through it; a test stops the program at a chosen step.
  class CopyWatch {
   public:
    virtual ~CopyWatch() = default;
    virtual void copied(std::int64_t pages_done, std::int64_t pages_total) = 0;
    virtual void synced() = 0;
  };
  // Copies the card file at `source` whole and consistent into `copy`, a new
  // file that the caller made (base/new_file.h) and that nobody else can have
  // opened: the engine's online backup, page by page, under the shared lock
  // of a file only looked at (OpenMode::Inspect) held from the first page to
  // the last, so that no program writes the file meanwhile.  The copy is
  // synced, given the source's permissions, and then checked as `check`
  // checks a file (verify: the engine's own check, every card's checksum,
  // the counts, the keys).  Success only when the copy is whole;
  // kInvalidDataFile with the first problem when it is not (`problems` lists
  // them all); OPEN's code when the source cannot be opened (kFileLocked
  // while a program holds it); the engine's code for a write that failed (a
  // full disk).  The source is never written, and `copy` keeps its name:
  // placing it is the caller's.
  static base::Outcome copy_file(const std::string& source, base::NewFile& copy, std::vector<std::string>& problems,
                                 CopyWatch* watch);

  // Gives the SQL text of each key's index as CREATE makes it (OPEN compares).
  static std::string index_sql(const Key& key);
  // Gives the stored declaration signature of the record layout and the keys.
  static std::string layout_signature();

  // Looks at the journal beside the card file `path` (beside the file its
  // links lead to) without finishing it and without waiting: `hot` when it
  // holds an interrupted change the engine would put back.  Success;
  // kAccessDenied when the journal is not a regular file (its links
  // followed); kInvalidDataFile when the change it holds does not fit the
  // file (its page size, the size it would put the file back to, its count
  // of records): such a journal is never put back.  The failure's text tells
  // what was found, `shown` receives the words for the user on a refusal.
  static base::Outcome inspect_journal(const std::string& path, bool& hot, std::string& shown);

  static constexpr std::int32_t kApplicationId = 0x47534643;  // "GSFC"
  // CREATE makes every card file with this page size; OPEN refuses any other.
  static constexpr int kPageSize = 4096;
  // This is the format of the card file (its user_version): 2 gives every card a
  // checksum, 3 the file its history of changes.  A file of a format before
  // it (1 or 2) is raised to this one by the first opening that may write it
  // (upgrade()), so that a program of that format refuses it from then on
  // rather than write cards without checksums, or changes without their
  // history, into it.
  static constexpr int kFormatVersion = 3;
  static constexpr int kFormatVersionBeforeHistory = 2;
  static constexpr int kFormatVersionBeforeChecksums = 1;

 private:
  static constexpr std::size_t kKeyCount = kCardKeys.size();
  // Statements by direction and by starting point are indexed by the
  // enumerations' own values, from 0 to the last one.
  static constexpr std::size_t kDirections = static_cast<std::size_t>(Direction::Backward) + 1;
  static constexpr std::size_t kFroms = static_cast<std::size_t>(From::Beyond) + 1;
  static constexpr std::size_t kChangedKeySets = std::size_t{1} << kKeyCount;  // by mask of changed keys
  // WalkStatements hold a statement for each key, direction and starting point of a walk.
  using WalkStatements = std::array<std::array<std::array<Statement, kFroms>, kDirections>, kKeyCount>;

  // Statements holds the statements prepared on the connection, each when first needed, and
  // finalized all together before the connection closes.
  struct Statements {
    Statement read, any, insert, remove, max_recno, lowest_unused, take_freed, drop_freed, add_freed, in_use;
    Statement after;                                     // the record-number walk
    Statement count_change, count_read, stored_entries;  // the counts
    Statement keep_change, drop_undone, drop_oldest;     // the history
    std::array<Statement, kChangedKeySets> update;       // by mask of the keys whose values change
    WalkStatements cursor, exists;
    std::array<std::array<Statement, kDirections>, kKeyCount> probe;  // the seek that checks a seek
  };

  // Opening (sqlite_open.cpp).
  // Opens the connection to `path` (for writing or only reading), sets it up
  // and takes the file's lock; success, or OPEN's code with the connection
  // closed again.
  base::Outcome open_connection(const std::string& path, bool writable);
  // The connection's settings (open_connection); the first failure.
  base::Outcome configure_connection();
  // The file's lock, exclusive when `writable`, shared otherwise.
  base::Outcome take_lock(bool writable);
  // open() once the file is judged openable: the connection, the checks of
  // check_file() and, after a journal was finished (`hot`), of the header.
  base::Outcome checked_open(const std::string& path, OpenMode mode, bool writable, bool hot);
  // The header of the open file judged as before opening, read through the
  // engine; the failure's text says what is wrong.
  base::Outcome header_after_recovery();

  // Reads the file change counter (bytes 24-27 of the header) as the file on disk
  // holds it, read through the engine's own file (whose lock it holds).
  base::Outcome read_change_counter(std::uint32_t& counter);
  // Before a write: kFileChangedElsewhere when the counter on disk is not
  // the one this connection left there, so another program wrote the file.
  base::Outcome check_unchanged();
  // After a commit: the counter it left, for check_unchanged().
  void note_change_counter();
  // After the commit failed with `failed`: the transaction rolled back, and
  // kWrittenNotDurable when the change is in the file all the same (no
  // journal is left to take it out, and `written` finds it there through a
  // connection opened anew), else `failed`.
  base::Outcome after_failed_commit(const base::Outcome& failed, const std::function<bool()>& written);
  // The engine's text for `rc`, in capitals, as the user is shown it.
  static std::string engine_words(int rc);

  // The card file's schema (sqlite_schema.cpp).
  // Whether the open file is a card file of this declaration: success or
  // OPEN's code.
  base::Outcome check_file(OpenMode mode);
  // OPEN's counts of a small file's keys and records against those kept:
  // success, or 46 when one differs (its text names it).
  base::Outcome check_small_counts();
  // At OPEN, in a small file or one `marked` damaged by a walk: damage
  // (kInvalidDataFile, its text and reason() telling it) when the card table
  // holds fewer cards than the file counts.  A card table that is short is
  // never counted afresh, which would let the loss go unseen: it is refused,
  // telling how many cards are missing.
  base::Outcome check_card_count(bool marked);
  // Files of up to this many pages have their counts checked at OPEN.
  static constexpr std::int64_t kOpenCountPages = 64;
  // Makes the tables, the indexes and the layout row in a new, empty file.
  base::Outcome make_tables();

  // The engine (sqlite_driver.cpp).
  // Runs SQL text of one or more statements without rows.  Here and below, a
  // failure is captured at `origin`: the step of the driver that called.
  base::Outcome exec(const char* sql, base::SourceLocation origin = base::SourceLocation::current());
  // The number in the one row of the count `sql`, the walk cursor ended
  // first.
  base::Outcome count_of(const char* sql, std::int64_t& count);
  // Prepares `statement` from `sql` unless it is prepared already.
  base::Outcome prepare(Statement& statement, const std::string& sql,
                        base::SourceLocation origin = base::SourceLocation::current());
  // The engine's result `rc` of the step `what` as an outcome (engine_status).
  base::Outcome status_of(int rc, const char* what, base::SourceLocation origin = base::SourceLocation::current());
  // The transaction of one write (none of its own inside a batch), ending
  // the walk cursor; its commit, with `written` telling after a failed one
  // whether the file holds the change all the same (after_failed_commit);
  // its rollback, which inside a batch undoes the whole batch and which puts
  // the file back as it was at once (put_back_journal): ok, or the failure
  // that left the undone change in the journal.
  base::Outcome begin();
  base::Outcome commit(const std::function<bool()>& written);
  base::Outcome rollback();
  // After a transaction was undone (by its rollback, or by the engine itself
  // after a failed write, which leaves the pages it wrote in the file and
  // the old ones in the journal): the journal's pages are put back into the
  // file now, which the engine does at the next read of the file, so one is
  // made.  Ok when the journal holds nothing more to put back; else the
  // failure that keeps it there, for the next opening of the file.
  base::Outcome put_back_journal();
  // Counts an insert of the batch, dropping the key indexes at kBulkInserts.
  base::Outcome count_batch_insert();

  // Counts and checksums (sqlite_rows.cpp).
  // Raises a file of an earlier format to this one in one transaction:
  // adds the counts table to a file made without it, filled from the card
  // table, gives a file of the format before the checksums its checksum
  // column and every card its checksum, and a file without the history its
  // history table (empty), with the current format version.  Every
  // card is first checked against its seven stored keys: a card that
  // disagrees is damage (kInvalidDataFile, naming it, and the file is left
  // as it was), never given a checksum.  A card with no stored key at all
  // (written by a program that left its keys to be made) is left without a
  // checksum too, for BUILD to make both.
  base::Outcome upgrade();
  // Changes the counts by one for each bit of `plus` and `minus` (bit 0 the
  // records, bit n key n), inside the open write's transaction.
  base::Outcome change_counts(unsigned plus, unsigned minus);
  // The bits of change_counts() that a record in the file stands for.
  static unsigned entries_of(const CardRecord& record);
  // Gives the count kept for `what` (a key's number or kCountOfRecords); false
  // when the file keeps none.
  base::Outcome kept_count(std::int64_t what, std::int64_t& count, bool& known);
  // The card table counted against the kept count of its cards: `held`
  // receives how many rows the table holds, `counted` the kept count and
  // `missing` how many of those the table lacks (0 when it holds them all,
  // or when the file keeps no count).
  base::Outcome count_missing_cards(std::int64_t& held, std::int64_t& counted, std::int64_t& missing);
  // Marks the file damaged in the walk of `key`; false when it could not
  // (the file may only be read, or a batch is open, which the stop that
  // follows undoes).
  bool mark_damaged(const Key& key);

  // Rows (sqlite_rows.cpp).
  // Stores `record` as record `recno` with its key values and counts, inside
  // the open write's transaction.
  base::Outcome insert_row(std::int64_t recno, const CardRecord& record);
  // Removes record `recno` with its key entries and counts, and frees its
  // number, inside the open write's transaction; `found` false when there is
  // no such record.
  base::Outcome remove_row(std::int64_t recno, bool& found);
  // Rewrites record `recno`, whose record is `old`, as `record`, inside the
  // open write's transaction.
  base::Outcome rewrite_row(std::int64_t recno, const CardRecord& old, const CardRecord& record);

  // The history (sqlite_history.cpp).
  // Keeps one change of `what` to card `recno` (`before` and `after`
  // nullptr where there is no card), inside the open write's transaction:
  // the changes undone before it dropped, and the oldest beyond the limit.
  base::Outcome keep_change(ChangeKind what, std::int64_t recno, const CardRecord* before, const CardRecord* after);
  // Keeps the import of the cards `added`, as keep_change().
  base::Outcome keep_import(const std::vector<std::int64_t>& added);
  // Drops the changes undone and those beyond the limit after a new one.
  base::Outcome trim_history();
  // Reads the change of the history that `row` stands on, checked against
  // its checksums: damage (kInvalidDataFile) naming it when it differs.
  // An undone import gives the cards it took out in `taken`, when asked.
  static base::Outcome change_of(const Statement::Use& row, Change& change, std::vector<Row>* taken);
  // Every change of the history checked against its checksums, a line of
  // `problems` for each that differs.
  base::Outcome verify_history(std::vector<std::string>& problems);
  // Puts `record` back in the file, under `recno` when no card holds it,
  // else under a new number, which `recno` then receives.
  base::Outcome put_back_row(std::int64_t& recno, const CardRecord& record);
  // The number for a new record: the most recently freed one that is fit
  // for use (0 when none is), or one past the highest in use (the lowest
  // unused one when that is the highest there is).
  base::Outcome take_freed_number(std::int64_t& recno);
  base::Outcome next_new_number(std::int64_t& recno);
  // Whether the file holds record `recno` as `record` (nullptr: holds no
  // record `recno`), as the engine reads it now; false when it cannot tell.
  bool holds(std::int64_t recno, const CardRecord* record);
  // Binds :recno, :rec (the record's bytes, in place) and :ck (the card's
  // checksum) to a use.
  base::Outcome bind_record(Statement::Use& use, std::int64_t recno, const CardRecord& record);
  // The columns of a read by number and of the record-number walk, and
  // their check: the record number, the record and its checksum; in a file
  // without checksums, every column of the row, checked whole (the seven
  // stored keys in the checksum's place).
  std::string read_columns() const;
  base::Outcome checked_read(const Statement::Use& row, std::int64_t& recno, std::uint8_t* rec) const;

  // Walks (sqlite_walks.cpp).
  // The statement of `table` for a walk of `key` in `dir` from `from`.
  static Statement& walk_statement(WalkStatements& table, const Key& key, Direction dir, From from);
  // Binds an entry to :value and :recno, in place from `held`.
  base::Outcome bind_entry(Statement::Use& use, Entry& held, const Entry& entry);
  // At the end of a walk from the other end: its tally against the key's
  // count; a difference is damage, and marks the file (mark_damaged).
  base::Outcome check_tally();
  // Damage when the entry just read does not lie where the walk goes.
  base::Outcome check_walk_order(const Entry& e) const;
  // Checks the first row a seek found by a seek back from it; the seek back
  // itself; whether the two agree.
  base::Outcome verify_seek(const Entry& first);
  base::Outcome probe_back(const Entry& first, Entry& probe, bool& found);
  bool seek_consistent(const Entry& first, const Entry& probe, bool found) const;
  // These keep the entries walks read last, known to be in their index until a write.
  void remember(const Entry& e);
  bool remembered(const Entry& e) const;
  void forget_recent();

  const char* vfs_;
  // Flags every open of the engine takes besides its own: SQLITE_OPEN_NOFOLLOW
  // for a file that may not be reached through a symbolic link.
  int open_flags_ = 0;
  sqlite3* db_ = nullptr;
  bool read_only_ = false;
  bool inspecting_ = false;  // opened only to look at (OpenMode::Inspect)
  // Opened to be copied (the old file of a rebuild): nothing is written to
  // it, so a file of an earlier format is read as it is, never raised to
  // this one (upgrade()) first.
  bool read_to_copy_ = false;
  std::string reason_;                // reason(): of the last open() or create()
  std::uint32_t change_counter_ = 0;  // the file change counter this connection left
  bool counter_known_ = false;        // change_counter_ was read after the last commit

  Statements statements_;
  // Holds the live walk cursor: a use of one of the cursor statements, or of the
  // record-number walk; resetting it ends the walk.
  std::optional<Statement::Use> cursor_;
  std::int64_t after_last_ = 0;  // the number the record-number walk read last

  bool batch_ = false;             // a batch transaction is open
  bool indexes_deferred_ = false;  // the batch dropped the key indexes
  std::int64_t batch_inserts_ = 0;
  std::int64_t bulk_at_ = 0;  // inserts after which the indexes are deferred
  // These hold the record count and highest number at the start of the batch: a batch
  // that failed at its commit was written when they changed.
  std::int64_t batch_count_ = 0, batch_highest_ = 0;
  // These hold the live cursor's key and direction, and the entry its next row must lie
  // beyond (From::Beyond) or at or beyond (From::AtOrBeyond); From::End
  // before the first row of a walk from an end.
  const Key* cursor_key_ = nullptr;
  Direction cursor_dir_ = Direction::Forward;
  From cursor_from_ = From::End;
  Entry cursor_bound_;
  bool cursor_seeked_ = false;  // the cursor started from an entry and has not read its first row yet
  // Holds the last entries that walks read (key number, entry; key 0 none), so
  // known to be in their index until the next write: a walk standing on one
  // reads the walk cursor's look-ahead too, hence two.
  std::array<std::pair<int, Entry>, 2> recent_{};
  std::size_t recent_next_ = 0;
  // These hold what the walk cursor, the seek probe and entry_exists() are bound to.
  Entry cursor_bind_, probe_bind_, exists_bind_;
  bool counts_kept_ = false;           // the file has its counts table
  bool checksums_ = false;             // the file is of the format with checksums
  std::vector<std::string> resolved_;  // build_resolved(): of the last build()
  std::int64_t unkeyed_ = 0;           // build_unkeyed(): of the last build()
  bool history_kept_ = false;          // the file has its history table
  std::int64_t history_limit_ = kHistoryChanges;
  std::vector<std::int64_t> batch_added_;  // the cards the open batch inserted, for its import
  // The tally of a walk from one end of a key counts how many entries it has met,
  // and the last kTallyKept of them; on only while the walk goes one way
  // from the end, through restarts the same way from an entry it met among
  // those kept (a browse seeks again from its page's last row at every
  // page), with nothing written in between.
  static constexpr std::size_t kTallyKept = 64;
  // Tells whether the tally goes on through a restart of `key` in `dir` from `entry`.
  bool tally_goes_on(const Key& key, Direction dir, const Entry& entry) const;
  bool tally_on_ = false;
  const Key* tally_key_ = nullptr;
  Direction tally_dir_ = Direction::Forward;
  std::int64_t tally_ = 0;
  std::array<Entry, kTallyKept> tally_met_{};  // the last entries met, tally_ - 1 at tally_next_ - 1
  std::size_t tally_next_ = 0;
};

}  // namespace gs::data
