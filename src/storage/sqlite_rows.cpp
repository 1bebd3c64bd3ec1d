// This part of the SQLite driver reads and writes records, and keeps the freed
// record numbers that new records take first.
#include "storage/sqlite_driver.h"

#include <sqlite3.h>

#include <cstring>
#include <string_view>

#include "storage/card_checksum.h"
#include "storage/error_codes.h"
#include "storage/sqlite_common.h"

namespace gs::data {

using namespace sqlite;

namespace {

// Tells whether the key value stored in column `col` is `derived`, the value
// that `key` forms from the record: NULL when the record's field is empty and
// the key leaves such records out, else the same number, or the same folded
// bytes of the field's width.
bool stored_value_is(const Statement::Use& s, int col, const Key& key, const KeyValue& derived) {
  sqlite3_value* stored_value = s.value(col);
  const int type = sqlite3_value_type(stored_value);
  const bool keeps_empty = key.attributes & kKeyIncludeEmpty;
  if (derived.numeric) {
    if (derived.number == 0 && !keeps_empty) return type == SQLITE_NULL;
    return type == SQLITE_INTEGER && sqlite3_value_int64(stored_value) == derived.number;
  }
  // Folding leaves a space a space: the field is empty when its key text is.
  const std::string_view text = derived.text;
  if (!keeps_empty && text.find_first_not_of(' ') == std::string_view::npos) return type == SQLITE_NULL;
  if (type != SQLITE_BLOB) return false;
  // The bytes are taken before their size: for a blob neither converts the
  // value.
  const void* stored = sqlite3_value_blob(stored_value);
  return static_cast<std::size_t>(sqlite3_value_bytes(stored_value)) == text.size() &&
         std::memcmp(stored, text.data(), text.size()) == 0;
}

// Gives the keys whose values differ between the two records, as a mask (bit 0
// for key 1): only those are rewritten.
unsigned changed_keys(const CardRecord& old, const CardRecord& record) {
  unsigned mask = 0;
  for (const Key* key : kCardKeys) {
    const bool was_out = key_excludes(*key, old), is_out = key_excludes(*key, record);
    if (was_out != is_out || (!is_out && !(key_value(*key, old) == key_value(*key, record))))
      mask |= 1u << (key->number - 1);
  }
  return mask;
}

// Gives the update that rewrites the record, its checksum and the keys in
// `mask`.
std::string update_sql(unsigned mask) {
  std::string sql = "UPDATE card SET rec = :rec, ck = :ck";
  for (const Key* key : kCardKeys)
    if (mask & (1u << (key->number - 1)))
      sql += ", " + key_column(*key) + " = gs_key(:rec, " + std::to_string(key->number) + ")";
  return sql + " WHERE recno = :recno";
}

// Gives the insert of a record with its seven key values and its checksum.
std::string insert_sql() {
  std::string sql = "INSERT INTO card(recno, rec";
  for (const Key* key : kCardKeys) sql += ", " + key_column(*key);
  sql += ", ck) VALUES (:recno, :rec";
  for (const Key* key : kCardKeys) sql += ", gs_key(:rec, " + std::to_string(key->number) + ")";
  return sql + ", :ck)";
}

}  // namespace

namespace sqlite {

base::Outcome damaged(std::int64_t recno, const std::string& what, base::SourceLocation origin) {
  return base::Outcome::failure(kInvalidDataFile, "record " + std::to_string(recno) + ": " + what, origin);
}

namespace {

// Reads the record number and the record of a row: the row's own number `own`,
// the copy that the key indexes hold `indexed` (none for a walk that uses no
// key index), and the record's bytes, copied to `rec`.
base::Outcome checked_record(sqlite3_value* own, sqlite3_value* indexed, sqlite3_value* record, std::int64_t& recno,
                             std::uint8_t* rec) {
  recno = sqlite3_value_int64(own);
  if (sqlite3_value_type(own) != SQLITE_INTEGER ||
      (indexed && (sqlite3_value_type(indexed) != SQLITE_INTEGER || sqlite3_value_int64(indexed) != recno)))
    return damaged(recno, "the index holds another record number");
  if (recno < 1 || recno > kHighestRecno) return damaged(recno, "record number out of range");
  // The bytes are taken before their size: for a blob neither converts the
  // value.
  const void* bytes = sqlite3_value_type(record) == SQLITE_BLOB ? sqlite3_value_blob(record) : nullptr;
  if (!bytes || sqlite3_value_bytes(record) != kRecordLength) return damaged(recno, "record of the wrong length");
  std::memcpy(rec, bytes, kRecordLength);
  return {};
}

}  // namespace

const char* checksum_fault(const Statement::Use& row, int col, std::int64_t recno, const std::uint8_t* rec) {
  sqlite3_value* stored = row.value(col);
  if (sqlite3_value_type(stored) != SQLITE_INTEGER) return "the record has no checksum";
  if (sqlite3_value_int64(stored) != card_checksum(recno, rec)) return "the record differs from its checksum";
  return nullptr;
}

base::Outcome checked_checksum(const Statement::Use& row, int col, std::int64_t recno, const std::uint8_t* rec) {
  const char* fault = checksum_fault(row, col, recno, rec);
  return fault ? damaged(recno, fault) : base::Outcome{};
}

base::Outcome checked_row(const Statement::Use& row, bool checksums, std::int64_t& recno, std::uint8_t* rec) {
  base::Outcome st = checked_record(row.value(0), row.value(1), row.value(2), recno, rec);
  if (st.ok() && checksums) st = checked_checksum(row, kChecksumColumn, recno, rec);
  if (!st.ok()) return st;
  for (const Key* key : kCardKeys)
    if (!stored_value_is(row, kFirstKeyColumn + key->number - 1, *key, key_value(*key, rec)))
      return damaged(recno, std::string("stored ") + key->name + " differs from the record");
  return {};
}

base::Outcome checked_walk_row(const Statement::Use& row, const Key& key, bool checksums, std::int64_t& recno,
                               std::uint8_t* rec, KeyValue& value) {
  const base::Outcome st = checked_record(row.value(0), nullptr, row.value(1), recno, rec);
  if (!st.ok()) return st;
  value = key_value(key, rec);
  if (!stored_value_is(row, kWalkKeyColumn, key, value))
    return damaged(recno, std::string("stored ") + key.name + " differs from the record");
  return checksums ? checked_checksum(row, kWalkChecksumColumn, recno, rec) : base::Outcome{};
}

base::Outcome checked_record_row(const Statement::Use& row, std::int64_t& recno, std::uint8_t* rec) {
  const base::Outcome st = checked_record(row.value(0), nullptr, row.value(1), recno, rec);
  return st.ok() ? checked_checksum(row, kRecordChecksumColumn, recno, rec) : st;
}

base::Outcome row_of(const Statement::Use& row, bool checksums, Row& out) {
  std::int64_t recno = 0;
  std::uint8_t rec[kRecordLength];
  const base::Outcome st = checked_row(row, checksums, recno, rec);
  if (!st.ok()) return st;
  out.recno = recno;
  std::memcpy(out.record.bytes.data(), rec, kRecordLength);
  return {};
}

bool unkeyed(const Statement::Use& row, int first_key) {
  for (const Key* key : kCardKeys)
    if (row.type(first_key + key->number - 1) != SQLITE_NULL) return false;
  return true;
}

}  // namespace sqlite

base::Outcome SqliteDriver::has_records(bool& any) {
  any = false;
  const base::Outcome st = prepare(statements_.any, "SELECT EXISTS(SELECT 1 FROM card)");
  if (!st.ok()) return st;
  auto exists = statements_.any.use();
  const int rc = exists.step();
  any = rc == SQLITE_ROW && exists.int64(0) != 0;
  return status_of(rc, "has_records");
}

base::Outcome SqliteDriver::read(std::int64_t recno, Row& row, bool& found) {
  found = false;
  base::Outcome st = statements_.read.prepared()
                         ? base::Outcome{}
                         : prepare(statements_.read, "SELECT " + read_columns() + " FROM card WHERE recno = :recno");
  if (!st.ok()) return st;
  auto use = statements_.read.use();
  st = status_of(use.bind(":recno", recno), "bind");
  if (!st.ok()) return st;
  const int rc = use.step();
  st = status_of(rc, "read");
  if (rc == SQLITE_ROW) {
    std::int64_t number = 0;
    std::uint8_t rec[kRecordLength];
    st = checked_read(use, number, rec);
    if (st.ok() && number != recno) st = damaged(recno, "another record in its place");
    found = st.ok();
    if (found) {
      row.recno = number;
      std::memcpy(row.record.bytes.data(), rec, kRecordLength);
    }
  }
  return st;
}

std::string SqliteDriver::read_columns() const { return checksums_ ? record_columns() : row_columns(false); }

base::Outcome SqliteDriver::checked_read(const Statement::Use& row, std::int64_t& recno, std::uint8_t* rec) const {
  return checksums_ ? checked_record_row(row, recno, rec) : checked_row(row, false, recno, rec);
}

// Binds the record number, the record's bytes (not copied: `record` must
// stay as it is while the use runs) and the card's checksum to :recno, :rec
// and :ck.
base::Outcome SqliteDriver::bind_record(Statement::Use& use, std::int64_t recno, const CardRecord& record) {
  int rc = use.bind(":recno", recno);
  if (rc == SQLITE_OK) rc = use.bind_bytes(":rec", record.bytes.data(), kRecordLength);
  if (rc == SQLITE_OK) rc = use.bind(":ck", card_checksum(recno, record));
  return status_of(rc, "bind");
}

// Takes the most recently freed number, for a new record; gives 0 when none is
// left.  A freed entry is checked before it is used: one that is not a record
// number, or that a record holds, is damage in a list that only says which
// numbers to reuse; it is dropped and the next one is taken.
base::Outcome SqliteDriver::take_freed_number(std::int64_t& recno) {
  recno = 0;
  for (;;) {
    std::int64_t seq = 0, candidate = 0;
    bool number = false;
    {
      auto freed = statements_.take_freed.use();
      const int rc = freed.step();
      if (rc != SQLITE_ROW) return status_of(rc, "freed");
      seq = freed.int64(0);
      number = freed.type(1) == SQLITE_INTEGER;
      candidate = freed.int64(1);
    }
    {
      auto drop = statements_.drop_freed.use();
      base::Outcome st = status_of(drop.bind(":seq", seq), "bind");
      if (st.ok()) st = status_of(drop.step(), "freed");
      if (!st.ok()) return st;
    }
    if (!number || candidate < 1 || candidate > kHighestRecno) continue;
    auto in_use = statements_.in_use.use();
    base::Outcome st = status_of(in_use.bind(":recno", candidate), "bind");
    if (!st.ok()) return st;
    const int rc = in_use.step();
    st = status_of(rc, "freed");
    if (!st.ok()) return st;
    if (rc == SQLITE_DONE) {
      recno = candidate;
      return {};
    }
  }
}

// Gives one past the highest record number in use, for a new record; when the
// highest is the highest there is, it gives the lowest number that no record
// holds.
base::Outcome SqliteDriver::next_new_number(std::int64_t& recno) {
  {
    auto max = statements_.max_recno.use();
    const int rc = max.step();
    const base::Outcome st = status_of(rc, "max");
    if (!st.ok()) return st;
    recno = rc == SQLITE_ROW ? max.int64(0) + 1 : 1;
  }
  if (recno <= kHighestRecno) return {};
  base::Outcome st = prepare(
      statements_.lowest_unused,
      "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM card WHERE recno = 1) UNION ALL "
      "SELECT * FROM (SELECT recno + 1 FROM card c WHERE recno < " +
          std::to_string(kHighestRecno) +
          " AND NOT EXISTS (SELECT 1 FROM card d WHERE d.recno = c.recno + 1) ORDER BY recno LIMIT 1)"
          " LIMIT 1");
  if (!st.ok()) return st;
  auto lowest = statements_.lowest_unused.use();
  const int rc = lowest.step();
  st = status_of(rc, "unused");
  if (!st.ok()) return st;
  if (rc != SQLITE_ROW) return base::Outcome::failure(kRecordNumbersExhausted, "every record number is in use");
  recno = lowest.int64(0);
  return {};
}

base::Outcome SqliteDriver::insert(const CardRecord& record, std::int64_t& recno) {
  if (read_only_) return base::Outcome::failure(kAccessDenied, "read-only");
  base::Outcome st = statements_.insert.prepared() ? base::Outcome{} : prepare(statements_.insert, insert_sql());
  if (st.ok()) st = prepare(statements_.take_freed, "SELECT seq, recno FROM freed ORDER BY seq DESC LIMIT 1");
  if (st.ok()) st = prepare(statements_.drop_freed, "DELETE FROM freed WHERE seq = :seq");
  if (st.ok()) st = prepare(statements_.max_recno, "SELECT max(recno) FROM card");
  if (st.ok()) st = prepare(statements_.in_use, "SELECT 1 FROM card WHERE recno = :recno");
  if (st.ok()) st = begin();
  if (!st.ok()) return st;
  // The most recently freed number is taken first; else one past the highest in
  // use.
  st = take_freed_number(recno);
  if (st.ok() && recno == 0) st = next_new_number(recno);
  if (st.ok()) st = insert_row(recno, record);
  if (st.ok() && batch_) st = count_batch_insert();
  if (st.ok() && batch_ && history_kept_) batch_added_.push_back(recno);
  if (st.ok() && !batch_) st = keep_change(ChangeKind::kAdd, recno, nullptr, &record);
  if (st.ok()) st = commit([&] { return holds(recno, &record); });
  if (!st.ok()) rollback().ignore();
  return st;
}

base::Outcome SqliteDriver::update(std::int64_t recno, const CardRecord& record, bool& found) {
  found = false;
  if (read_only_) return base::Outcome::failure(kAccessDenied, "read-only");
  base::Outcome st = begin();
  if (!st.ok()) return st;
  Row old;
  st = read(recno, old, found);
  if (st.ok() && found) st = rewrite_row(recno, old.record, record);
  if (st.ok() && found) st = keep_change(ChangeKind::kChange, recno, &old.record, &record);
  if (st.ok() && found) st = commit([&] { return holds(recno, &record); });
  if (!st.ok() || (!found && !batch_)) rollback().ignore();
  return st;
}

base::Outcome SqliteDriver::rewrite_row(std::int64_t recno, const CardRecord& old, const CardRecord& record) {
  const unsigned mask = changed_keys(old, record);
  Statement& update = statements_.update[mask];
  base::Outcome st = update.prepared() ? base::Outcome{} : prepare(update, update_sql(mask));
  if (st.ok()) {
    auto use = update.use();
    st = bind_record(use, recno, record);
    if (st.ok()) st = status_of(use.step(), "update");
  }
  const unsigned was = entries_of(old), is = entries_of(record);
  if (st.ok() && was != is) st = change_counts(is & ~was, was & ~is);
  return st;
}

base::Outcome SqliteDriver::remove(std::int64_t recno, bool& found) {
  found = false;
  if (read_only_) return base::Outcome::failure(kAccessDenied, "read-only");
  base::Outcome st = begin();
  if (!st.ok()) return st;
  // The history keeps the card as it was; a card too damaged to be read
  // whole is kept as gone, without its record.
  Row old;
  bool readable = false;
  if (history_kept_) {
    st = read(recno, old, readable);
    if (!st.ok() && st.code() == kInvalidDataFile) st = {};
  }
  if (st.ok()) st = remove_row(recno, found);
  if (st.ok() && found && history_kept_)
    st = keep_change(ChangeKind::kDelete, recno, readable ? &old.record : nullptr, nullptr);
  if (st.ok() && found) st = commit([&] { return holds(recno, nullptr); });
  if (!st.ok() || (!found && !batch_)) rollback().ignore();
  return st;
}

base::Outcome SqliteDriver::remove_row(std::int64_t recno, bool& found) {
  found = false;
  base::Outcome st = prepare(statements_.remove, "DELETE FROM card WHERE recno = :recno");
  if (st.ok()) st = prepare(statements_.add_freed, "INSERT OR REPLACE INTO freed(recno) VALUES (:recno)");
  if (!st.ok()) return st;
  // The counts go down by the entries the indexes hold for the row: its
  // stored key values, whatever its record says.
  unsigned entries = 0;
  if (counts_kept_) {
    std::string sql = "SELECT 1";
    for (const Key* key : kCardKeys)
      sql += " | ((" + key_column(*key) + " IS NOT NULL) << " + std::to_string(key->number) + ")";
    st = prepare(statements_.stored_entries, sql + " FROM card WHERE recno = :recno");
    if (st.ok()) {
      auto stored = statements_.stored_entries.use();
      st = status_of(stored.bind(":recno", recno), "bind");
      const int rc = st.ok() ? stored.step() : SQLITE_OK;
      if (st.ok()) st = status_of(rc, "delete");
      if (rc == SQLITE_ROW) entries = static_cast<unsigned>(stored.int64(0));
    }
  }
  if (st.ok()) {
    auto del = statements_.remove.use();
    st = status_of(del.bind(":recno", recno), "bind");
    if (st.ok()) st = status_of(del.step(), "delete");
  }
  found = st.ok() && sqlite3_changes(db_) == 1;
  if (found && entries != 0) st = change_counts(0, entries);
  if (found && st.ok()) {
    auto add = statements_.add_freed.use();
    st = status_of(add.bind(":recno", recno), "bind");
    if (st.ok()) st = status_of(add.step(), "free");
  }
  return st;
}

base::Outcome SqliteDriver::insert_row(std::int64_t recno, const CardRecord& record) {
  base::Outcome st = statements_.insert.prepared() ? base::Outcome{} : prepare(statements_.insert, insert_sql());
  if (!st.ok()) return st;
  {
    auto use = statements_.insert.use();
    st = bind_record(use, recno, record);
    if (st.ok()) st = status_of(use.step(), "insert");
  }
  return st.ok() ? change_counts(entries_of(record), 0) : st;
}

unsigned SqliteDriver::entries_of(const CardRecord& record) {
  unsigned bits = 1u << kCountOfRecords;
  for (const Key* key : kCardKeys)
    if (!key_excludes(*key, record)) bits |= 1u << key->number;
  return bits;
}

base::Outcome SqliteDriver::change_counts(unsigned plus, unsigned minus) {
  if (!counts_kept_ || (plus | minus) == 0) return {};
  base::Outcome st = prepare(statements_.count_change,
                             "UPDATE counts SET n = n + ((:plus >> what) & 1) - ((:minus >> what) & 1) "
                             "WHERE what >= 0 AND what < 32 AND ((:plus | :minus) >> what) & 1");
  if (!st.ok()) return st;
  auto use = statements_.count_change.use();
  int rc = use.bind(":plus", static_cast<std::int64_t>(plus));
  if (rc == SQLITE_OK) rc = use.bind(":minus", static_cast<std::int64_t>(minus));
  st = status_of(rc, "bind");
  return st.ok() ? status_of(use.step(), "counts") : st;
}

base::Outcome SqliteDriver::kept_count(std::int64_t what, std::int64_t& count, bool& known) {
  known = false;
  count = 0;
  if (!counts_kept_) return {};
  base::Outcome st = prepare(statements_.count_read, "SELECT n FROM counts WHERE what = :what");
  if (!st.ok()) return st;
  auto use = statements_.count_read.use();
  st = status_of(use.bind(":what", what), "bind");
  if (!st.ok()) return st;
  const int rc = use.step();
  st = status_of(rc, "counts");
  if (rc == SQLITE_ROW && use.type(0) == SQLITE_INTEGER) {
    known = true;
    count = use.int64(0);
  }
  return st;
}

base::Outcome SqliteDriver::kept_card_count(std::int64_t& count, bool& known) {
  return kept_count(kCountOfRecords, count, known);
}

base::Outcome SqliteDriver::count_missing_cards(std::int64_t& held, std::int64_t& counted, std::int64_t& missing) {
  held = counted = missing = 0;
  bool known = false;
  base::Outcome st = kept_count(kCountOfRecords, counted, known);
  if (!st.ok() || !known) return st;
  st = count_table_rows(held);
  if (st.ok() && held < counted) missing = counted - held;
  return st;
}

namespace {

// Tells whether the card of the row that `row` stands on (its record number in
// column 0, its record in column 1, its seven stored key values from column 2
// on) agrees with its stored keys, and gives damage naming the first that does
// not.
base::Outcome agrees_with_its_keys(const Statement::Use& row) {
  const std::int64_t recno = row.int64(0);
  sqlite3_value* record = row.value(1);
  const void* bytes = sqlite3_value_type(record) == SQLITE_BLOB ? sqlite3_value_blob(record) : nullptr;
  if (!bytes || sqlite3_value_bytes(record) != kRecordLength) return damaged(recno, "record of the wrong length");
  std::uint8_t rec[kRecordLength];
  std::memcpy(rec, bytes, kRecordLength);
  for (const Key* key : kCardKeys)
    if (!stored_value_is(row, 2 + key->number - 1, *key, key_value(*key, rec)))
      return damaged(recno, std::string("stored ") + key->name + " differs from the record");
  return {};
}

}  // namespace

base::Outcome SqliteDriver::upgrade() {
  base::Outcome st = check_unchanged();
  if (st.ok()) st = exec("BEGIN IMMEDIATE");
  if (!st.ok()) return st;
  std::string script;
  if (!counts_kept_) {
    script += std::string(kCountsSql) + ";INSERT INTO counts(what, n) SELECT " + std::to_string(kCountOfRecords) +
              ", count(*) FROM card NOT INDEXED;";
    for (const Key* key : kCardKeys)
      script += "INSERT INTO counts(what, n) SELECT " + std::to_string(key->number) + ", count(" + key_column(*key) +
                ") FROM card NOT INDEXED;";
  }
  if (!checksums_) {
    // Only a card that agrees with its stored keys is vouched for by a
    // checksum; one that does not is damage, and nothing is changed.
    std::int64_t disagreeing = 0;
    base::Outcome first;
    Statement rows;
    int rc = rows.prepare(db_, "SELECT recno, rec, " + key_columns() + " FROM card NOT INDEXED",
                          Statement::Life::OneUse);
    if (rc == SQLITE_OK) {
      auto use = rows.use();
      while ((rc = use.step()) == SQLITE_ROW) {
        if (unkeyed(use, 2)) continue;
        const base::Outcome agrees = agrees_with_its_keys(use);
        if (!agrees.ok() && disagreeing++ == 0) first = agrees;
      }
    }
    st = status_of(rc, "upgrade");
    if (st.ok() && disagreeing > 0) {
      const std::int64_t more = disagreeing - 1;
      st = base::Outcome::failure(
          kInvalidDataFile,
          first.text() +
              (more == 0   ? ""
               : more == 1 ? " (and 1 more card that disagrees with its stored keys)"
                           : " (and " + std::to_string(more) + " more cards that disagree with their stored keys)") +
              "; a card that disagrees with its stored keys is never given a checksum: the file is left as it was",
          first.origin());
    }
    std::string unkeyed_card;
    for (const Key* key : kCardKeys)
      unkeyed_card += (unkeyed_card.empty() ? "" : " AND ") + key_column(*key) + " IS NULL";
    script += std::string(kAddChecksumSql) + ";UPDATE card SET ck = gs_checksum(recno, rec) WHERE NOT (" +
              unkeyed_card + ");";
  }
  if (!history_kept_) script += std::string(kHistorySql) + ";";
  script += "PRAGMA user_version=" + std::to_string(kFormatVersion) + ";";
  if (st.ok()) st = exec((script + "COMMIT").c_str());
  if (!st.ok()) {
    rollback().ignore();
    return st;
  }
  note_change_counter();
  counts_kept_ = checksums_ = history_kept_ = true;
  return {};
}

bool SqliteDriver::mark_damaged(const Key& key) {
  if (read_only_ || batch_ || !counts_kept_ || !sqlite3_get_autocommit(db_)) return false;
  cursor_end();
  if (!check_unchanged().ok()) return false;
  const std::string sql = "BEGIN IMMEDIATE;INSERT OR REPLACE INTO counts(what, n) VALUES(" +
                          std::to_string(kDamageMark) + ", " + std::to_string(key.number) + ");COMMIT";
  if (exec(sql.c_str()).ok()) {
    note_change_counter();
    return true;
  }
  rollback().ignore();
  return false;
}

base::Outcome SqliteDriver::count_table_rows(std::int64_t& count) {
  return count_of("SELECT count(*) FROM card NOT INDEXED", count);
}

base::Outcome SqliteDriver::unreadable_rows(std::vector<std::int64_t>& numbers) {
  numbers.clear();
  cursor_end();
  Statement statement;
  const int prepared = statement.prepare(db_, "SELECT " + read_columns() + " FROM card NOT INDEXED",
                                         Statement::Life::OneUse);
  if (prepared != SQLITE_OK) return status_of(prepared, "census");
  auto use = statement.use();
  int rc = SQLITE_OK;
  std::int64_t recno = 0;
  std::uint8_t rec[kRecordLength];
  while ((rc = use.step()) == SQLITE_ROW)
    if (!checked_read(use, recno, rec).ok()) numbers.push_back(use.int64(0));
  return status_of(rc, "census");
}

bool SqliteDriver::holds(std::int64_t recno, const CardRecord* record) {
  Row row;
  bool found = false;
  if (!read(recno, row, found).ok()) return false;
  return record ? found && row.record == *record : !found;
}

}  // namespace gs::data
