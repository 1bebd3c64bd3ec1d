// The storage driver on SQLite.
//
// CARD.DAT is one SQLite database:
//   card(recno INTEGER PRIMARY KEY, rec BLOB, k1..k7, rn)  the records, each
//        record's 60 bytes as they are, with the key value of each of the
//        seven keys beside it (NULL when the record is left out of that key)
//        and rn, a generated copy of the record number, so that every index
//        holds (key value, record number) as ordinary columns;
//   card_by_sport ... card_by_value                one partial index per key;
//   freed(seq, recno)                              the freed record numbers,
//                                                  last freed first reused;
//   layout(signature)                              the record and key
//                                                  declaration the file was made for.
// The file is opened with an exclusive lock held from OPEN to the end, and
// every write is one durable transaction.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/storage_driver.h"

struct sqlite3;
struct sqlite3_stmt;

namespace gs::data {

class SqliteDriver final : public StorageDriver {
 public:
  // `vfs` names the SQLite VFS to open files through (nullptr: the default).
  explicit SqliteDriver(const char* vfs = nullptr);
  ~SqliteDriver() override;
  SqliteDriver(const SqliteDriver&) = delete;
  SqliteDriver& operator=(const SqliteDriver&) = delete;

  int open(const std::string& path, OpenMode mode, std::string& detail) override;
  Status create(const std::string& path) override;
  Status build() override;
  void close() override;
  bool is_open() const override { return db_ != nullptr; }
  bool read_only() const override { return read_only_; }

  Status has_records(bool& any) override;
  Status read(std::int64_t recno, Row& row, bool& found) override;
  Status insert(const CardRecord& record, std::int64_t& recno) override;
  Status update(std::int64_t recno, const CardRecord& record, bool& found) override;
  Status remove(std::int64_t recno, bool& found) override;

  Status cursor_start(const Key& key, Direction dir, From from, const Entry& entry) override;
  Status cursor_step(bool& has, Row& row, Entry& entry) override;
  void cursor_end() override;
  Status entry_exists(const Key& key, Direction dir, From from, const Entry& entry, bool& exists) override;
  Status read_after(std::int64_t after, Row& row, bool& found) override;

  Status begin_batch() override;
  Status commit_batch() override;
  void rollback_batch() override;
  bool in_batch() const override { return batch_; }

  // A batch leaves the key indexes to its commit once it has inserted this
  // many records, or a quarter of the records the file held at its start if
  // that is more: from there on, making the indexes anew in one pass costs
  // less than entering every record in seven indexes.
  static constexpr std::int64_t BULK_INSERTS = 50000;

  // Verifies the whole open file, however long it takes: the engine's own
  // integrity check, every key index present and as declared, every record
  // with its stored key values, every key's walk against the records, and
  // the freed list.  Appends one line to `problems` for each thing found
  // wrong; fails only when the engine cannot read the file.
  Status verify(std::vector<std::string>& problems);

  // The SQL text of each key's index as CREATE makes it (OPEN compares).
  static std::string index_sql(const Key& key);
  // The stored declaration signature of the record layout and the keys.
  static std::string layout_signature();

  static constexpr std::int32_t APPLICATION_ID = 0x47534643;  // "GSFC"
  static constexpr int FORMAT_VERSION = 1;

 private:
  int open_connection(const std::string& path, bool writable, std::string& detail);
  int check_file(OpenMode mode, std::string& detail);
  int header_after_recovery(bool& write_refused);
  Status exec(const char* sql);
  Status prepare(sqlite3_stmt*& slot, const std::string& sql);
  Status status_of(int rc, const char* what);
  Status begin();
  Status commit();
  void rollback();
  void finalize_all();
  Status bind_entry(sqlite3_stmt* stmt, Entry& held, const Entry& entry);
  Status verify_seek(const Entry& first);
  void remember(const Entry& e);
  bool remembered(const Entry& e) const;
  void forget_recent();
  Status checked_row(sqlite3_stmt* stmt, std::int64_t& recno, std::uint8_t* rec);
  Status row_of(sqlite3_stmt* stmt, Row& row);
  Status count_batch_insert();

  const char* vfs_;
  sqlite3* db_ = nullptr;
  bool read_only_ = false;

  sqlite3_stmt* read_ = nullptr;
  sqlite3_stmt* any_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* max_recno_ = nullptr;
  sqlite3_stmt* take_freed_ = nullptr;
  sqlite3_stmt* drop_freed_ = nullptr;
  sqlite3_stmt* add_freed_ = nullptr;
  sqlite3_stmt* in_use_ = nullptr;
  sqlite3_stmt* read_keys_ = nullptr;
  std::array<sqlite3_stmt*, 128> update_{};          // by mask of changed keys
  std::array<std::array<std::array<sqlite3_stmt*, 3>, 2>, 7> cursor_sql_{};
  std::array<std::array<std::array<sqlite3_stmt*, 3>, 2>, 7> exists_sql_{};
  sqlite3_stmt* cursor_ = nullptr;                   // the live walk cursor
  sqlite3_stmt* after_ = nullptr;                    // the record-number walk
  std::int64_t after_last_ = 0;                      // the number it read last

  bool batch_ = false;                 // a batch transaction is open
  bool indexes_deferred_ = false;      // the batch dropped the key indexes
  std::int64_t batch_inserts_ = 0;
  std::int64_t bulk_at_ = 0;           // inserts after which the indexes are deferred
  // The live cursor's key and direction, and the entry its next row must lie
  // beyond (From::Beyond) or at or beyond (From::AtOrBeyond); From::End
  // before the first row of a walk from an end.
  const Key* cursor_key_ = nullptr;
  Direction cursor_dir_ = Direction::Forward;
  From cursor_from_ = From::End;
  Entry cursor_bound_;
  bool cursor_seeked_ = false;  // the cursor started from an entry and has not read its first row yet
  // The seek that checks a seek, per key and direction.
  std::array<std::array<sqlite3_stmt*, 2>, 7> probe_sql_{};
  // The last entries that walks read (key number, entry; key 0 none), so
  // known to be in their index until the next write: a walk standing on one
  // reads the walk cursor's look-ahead too, hence two.
  std::array<std::pair<int, Entry>, 2> recent_{};
  std::size_t recent_next_ = 0;
  // What the walk cursor, the seek probe and entry_exists() are bound to.
  Entry cursor_bind_, probe_bind_, exists_bind_;
  CardRecord row_scratch_;  // the record of the row cursor_step checks, to form its entry
};

}  // namespace gs::data
