// The SQLite driver: the history of changes, kept with every write, and the
// undo and redo of its changes.
#include <sqlite3.h>

#include <cstring>
#include <ctime>

#include "storage/card_checksum.h"
#include "storage/error_codes.h"
#include "storage/sqlite_common.h"
#include "storage/sqlite_driver.h"

namespace gs::data {

using namespace sqlite;

namespace {

// Each change to the cards becomes one row of the history table, holding the card's record before
// and after it with a checksum of each. keep_change and keep_import add a row and then let
// trim_history drop what can no longer be redone and what is past the limit. undo_change takes the
// next row to undo or redo, checks it through change_of, applies it to the cards and flips its
// undone mark, all in one transaction. An import is a single row of packed lists: the added
// numbers, and the cards themselves while it is undone. history and verify_history decode rows
// through the same change_of, so a damaged row is recognised alike everywhere.
constexpr const char* kChangeColumns = "seq, at, what, recno, undone, before, before_ck, after, after_ck";

// Bytes of the numbers, 8 each, most significant first.
void put_number(std::vector<std::uint8_t>& bytes, std::int64_t number) {
  // Shifting the unsigned value keeps negative numbers intact: number_at casts the same 64 bits
  // back.
  const auto value = static_cast<std::uint64_t>(number);
  // The number 258 is appended as six zero bytes, then 1, then 2.
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The caller must have 8 readable bytes at the pointer; change_of ensures this by checking the
// list lengths first.
std::int64_t number_at(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return static_cast<std::int64_t>(value);
}

// The damage of history row `seq`.
base::Outcome damaged_change(std::int64_t seq, const std::string& what) {
  return base::Outcome::failure(kInvalidDataFile, "history: change " + std::to_string(seq) + ": " + what);
}

// The bytes of column `col` of `row`, checked against the checksum in column
// `col` + 1 over the card's number `recno`: false when they differ, or when
// the column is neither a blob nor NULL with no checksum.
bool checked_bytes(const Statement::Use& row, int col, std::int64_t recno, std::vector<std::uint8_t>& bytes,
                   bool& present) {
  bytes.clear();
  present = row.type(col) != SQLITE_NULL;
  // A NULL that still has a checksum beside it counts as damage, since bind_kept leaves both NULL
  // together.
  if (!present) return row.type(col + 1) == SQLITE_NULL;
  if (row.type(col) != SQLITE_BLOB || row.type(col + 1) != SQLITE_INTEGER) return false;
  const auto* data = static_cast<const std::uint8_t*>(row.blob(col));
  // Copied at once, because SQLite's column pointer lasts only until the statement moves on or is
  // reset.
  bytes.assign(data, data + row.bytes(col));
  return bytes_checksum(recno, bytes.data(), bytes.size()) == row.int64(col + 1);
}

}  // namespace

// Reads the columns by position, in the order of kChangeColumns, so the two must be changed
// together. `taken` may be null: an import's kept cards are then checked for checksum and length
// but not unpacked.
base::Outcome SqliteDriver::change_of(const Statement::Use& row, Change& change, std::vector<Row>* taken) {
  change = Change{};
  change.seq = row.int64(0);
  change.at = row.int64(1);
  const std::int64_t what = row.int64(2);
  // The range is tested before the cast, so that the switch in undo_change meets only kinds
  // between kAdd and kImport. The type is tested too, because SQLite would convert text to some
  // number.
  if (row.type(2) != SQLITE_INTEGER || what < static_cast<std::int64_t>(ChangeKind::kAdd) ||
      what > static_cast<std::int64_t>(ChangeKind::kImport))
    return damaged_change(change.seq, "not a change the program makes");
  change.what = static_cast<ChangeKind>(what);
  change.recno = row.int64(3);
  change.undone = row.int64(4) != 0;
  const bool import = change.what == ChangeKind::kImport;
  // A card's record is checked over its number, an import's lists over none.
  const std::int64_t over = import ? 0 : change.recno;
  std::vector<std::uint8_t> before, after;
  // With the number in the checksum, a record copied into the row of another card does not pass.
  if (!checked_bytes(row, 5, over, before, change.has_before) || !checked_bytes(row, 7, over, after, change.has_after))
    return damaged_change(change.seq, "the change differs from its checksums");
  if (import) {
    // The added list has 8 bytes a card, the kept cards 8 plus the record: 24 bytes of numbers are
    // three cards, 20 are refused. An absent list has length 0 and passes.
    if (after.size() % 8 != 0 || before.size() % (8 + kRecordLength) != 0)
      return damaged_change(change.seq, "the import's lists are of the wrong length");
    for (std::size_t at = 0; at < after.size(); at += 8) change.added.push_back(number_at(&after[at]));
    if (taken)
      for (std::size_t at = 0; at < before.size(); at += 8 + kRecordLength) {
        Row card;
        card.recno = number_at(&before[at]);
        std::memcpy(card.record.bytes.data(), &before[at + 8], kRecordLength);
        taken->push_back(card);
      }
    // For an import the two flags only told of the lists, now in `added` and `taken`; no single
    // record stands in `before` or `after`.
    change.has_before = change.has_after = false;
    return {};
  }
  // The lengths must match exactly before the copies below, which take kRecordLength bytes
  // whatever the vector holds.
  if ((change.has_before && before.size() != kRecordLength) || (change.has_after && after.size() != kRecordLength))
    return damaged_change(change.seq, "a card of the wrong length");
  if (change.has_before) std::memcpy(change.before.bytes.data(), before.data(), kRecordLength);
  if (change.has_after) std::memcpy(change.after.bytes.data(), after.data(), kRecordLength);
  return {};
}

namespace {

// Binds the bytes `bytes` (NULL when `present` is false) and their checksum
// over `recno` to :name and :name_ck.
int bind_kept(Statement::Use& use, const char* name, const char* checksum, const std::vector<std::uint8_t>& bytes,
              bool present, std::int64_t recno) {
  if (!present) return SQLITE_OK;  // an unbound parameter is NULL
  // The data pointer of an empty vector may be null, and sqlite3_bind_blob takes a null pointer as
  // NULL. A non-null pointer with length 0 keeps a present but empty list distinct from an absent
  // one.
  int rc = use.bind_bytes(name, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  if (rc == SQLITE_OK) rc = use.bind(checksum, bytes_checksum(recno, bytes.data(), bytes.size()));
  return rc;
}

// A null record gives no bytes; callers pass its absence to bind_kept separately.
std::vector<std::uint8_t> record_bytes(const CardRecord* record) {
  return record ? std::vector<std::uint8_t>(record->bytes.begin(), record->bytes.end()) : std::vector<std::uint8_t>{};
}

}  // namespace

// A null `before` or `after` is stored as NULL, as for an add or a delete. No transaction is begun
// or committed here, so the row stands or falls with the write only when the caller has one open
// around both.
base::Outcome SqliteDriver::keep_change(ChangeKind what, std::int64_t recno, const CardRecord* before,
                                        const CardRecord* after) {
  if (!history_kept_) return {};
  base::Outcome st = prepare(statements_.keep_change,
                             "INSERT INTO history(at, what, recno, before, before_ck, after, after_ck) "
                             "VALUES (:at, :what, :recno, :before, :before_ck, :after, :after_ck)");
  if (!st.ok()) return st;
  const std::vector<std::uint8_t> was = record_bytes(before), is = record_bytes(after);
  {
    // The block ends this use of the statement before trim_history works on the same table.
    auto use = statements_.keep_change.use();
    int rc = use.bind(":at", static_cast<std::int64_t>(std::time(nullptr)));
    if (rc == SQLITE_OK) rc = use.bind(":what", static_cast<std::int64_t>(what));
    if (rc == SQLITE_OK) rc = use.bind(":recno", recno);
    if (rc == SQLITE_OK) rc = bind_kept(use, ":before", ":before_ck", was, before != nullptr, recno);
    if (rc == SQLITE_OK) rc = bind_kept(use, ":after", ":after_ck", is, after != nullptr, recno);
    st = status_of(rc, "bind");
    if (st.ok()) st = status_of(use.step(), "history");
  }
  return st.ok() ? trim_history() : st;
}

base::Outcome SqliteDriver::keep_import(const std::vector<std::int64_t>& added) {
  // An import that added nothing leaves no row, and front() below needs at least one number.
  if (!history_kept_ || added.empty()) return {};
  std::vector<std::uint8_t> numbers;
  numbers.reserve(added.size() * 8);
  for (const std::int64_t recno : added) put_number(numbers, recno);
  // This is the same statement object as in keep_change, so the two SQL texts must stay the same.
  base::Outcome st = prepare(statements_.keep_change,
                             "INSERT INTO history(at, what, recno, before, before_ck, after, after_ck) "
                             "VALUES (:at, :what, :recno, :before, :before_ck, :after, :after_ck)");
  if (!st.ok()) return st;
  {
    auto use = statements_.keep_change.use();
    int rc = use.bind(":at", static_cast<std::int64_t>(std::time(nullptr)));
    if (rc == SQLITE_OK) rc = use.bind(":what", static_cast<std::int64_t>(ChangeKind::kImport));
    if (rc == SQLITE_OK) rc = use.bind(":recno", added.front());
    // The numbers are checked over 0, as change_of expects of an import. :before stays unbound and
    // so NULL until undo_change fills it with the cards it takes out.
    if (rc == SQLITE_OK) rc = bind_kept(use, ":after", ":after_ck", numbers, true, 0);
    st = status_of(rc, "bind");
    if (st.ok()) st = status_of(use.step(), "history");
  }
  return st.ok() ? trim_history() : st;
}

// Must run right after an insert: the newest row is taken to be the new change, and every undone
// row below it is deleted.
base::Outcome SqliteDriver::trim_history() {
  // The change just kept is the newest: what was undone before it can no
  // longer be redone.
  base::Outcome st = prepare(statements_.drop_undone,
                             "DELETE FROM history WHERE undone != 0 AND seq < (SELECT max(seq) FROM history)");
  if (st.ok())
    st = prepare(statements_.drop_oldest, "DELETE FROM history WHERE seq <= (SELECT max(seq) FROM history) - :keep");
  if (st.ok()) {
    auto drop = statements_.drop_undone.use();
    st = status_of(drop.step(), "history");
  }
  if (st.ok()) {
    // With the newest seq at 120 and a limit of 100, rows up to 20 go and 21 to 120 may stay. Gaps
    // left by dropped undone rows count too, so fewer than 100 rows can remain.
    auto drop = statements_.drop_oldest.use();
    st = status_of(drop.bind(":keep", history_limit_), "bind");
    if (st.ok()) st = status_of(drop.step(), "history");
  }
  return st;
}

// Puts the card back under its old number if that is free, otherwise under a freed or new one.
// `recno` is changed to the number used, and the caller must carry it on into the history.
base::Outcome SqliteDriver::put_back_row(std::int64_t& recno, const CardRecord& record) {
  Row held;
  bool taken = false;
  base::Outcome st = read(recno, held, taken);
  if (st.ok() && taken) {
    // 0 means no number found yet: next_new_number is asked only if take_freed_number leaves it
    // so.
    recno = 0;
    // These four statements are not run in this method; they are made ready for the two
    // number-finding calls below.
    st = prepare(statements_.take_freed, "SELECT seq, recno FROM freed ORDER BY seq DESC LIMIT 1");
    if (st.ok()) st = prepare(statements_.drop_freed, "DELETE FROM freed WHERE seq = :seq");
    if (st.ok()) st = prepare(statements_.max_recno, "SELECT max(recno) FROM card");
    if (st.ok()) st = prepare(statements_.in_use, "SELECT 1 FROM card WHERE recno = :recno");
    if (st.ok()) st = take_freed_number(recno);
    if (st.ok() && recno == 0) st = next_new_number(recno);
  }
  // The number is in use again, so it must not stay among the freed ones to be given out a second
  // time. When it is not listed there, nothing is deleted.
  if (st.ok()) st = exec(("DELETE FROM freed WHERE recno = " + std::to_string(recno)).c_str());
  return st.ok() ? insert_row(recno, record) : st;
}

// An ok outcome with `found` false means there was nothing to undo or redo, or no history is kept.
// Read `done` only when the outcome is ok and `found` is true; its numbers may differ from those
// first stored if cards came back under others.
base::Outcome SqliteDriver::undo_change(bool redo, Change& done, bool& found) {
  found = false;
  if (!db_) return base::Outcome::failure(kFileNotOpen, "not open");
  if (read_only_) return base::Outcome::failure(kAccessDenied, "read-only");
  if (!history_kept_) return {};
  // The method begins and commits its own transaction, so it cannot run inside a batch.
  if (batch_) return base::Outcome::failure(kEngineFailure, "a batch is open");
  base::Outcome st = begin();
  if (!st.ok()) return st;
  std::vector<Row> taken;
  {
    // Undo takes the newest change in force, redo the oldest undone one. After changes 1, 2 and 3,
    // two undos mark 3 and then 2, and the next redo takes 2. The block closes the query before
    // the cards are written.
    Statement last;
    st = status_of(last.prepare(db_,
                                std::string("SELECT ") + kChangeColumns + " FROM history WHERE undone = " +
                                    (redo ? "1 ORDER BY seq" : "0 ORDER BY seq DESC") + " LIMIT 1",
                                Statement::Life::OneUse),
                   "prepare");
    if (st.ok()) {
      auto use = last.use();
      const int rc = use.step();
      st = status_of(rc, "history");
      found = rc == SQLITE_ROW;
      if (st.ok() && found) st = change_of(use, done, &taken);
    }
  }
  if (!st.ok() || !found) {
    rollback().ignore();
    return st;
  }
  // The card must be as the change (or its undo) left it.
  auto holds_card = [&](std::int64_t recno, const CardRecord& record) {
    Row row;
    bool there = false;
    base::Outcome read_st = read(recno, row, there);
    // A missing card and a differing one are both refused, so an undo never overwrites a state the
    // history does not know. A failure of the read itself is passed on as it is.
    if (read_st.ok() && !(there && row.record == record))
      read_st = damaged_change(done.seq, "card " + std::to_string(recno) + " is not as the change left it");
    return read_st;
  };
  bool gone = false;
  // Undo goes from `after` to `before`, redo the other way. Both are references into `done`.
  const CardRecord& from = redo ? done.before : done.after;
  const CardRecord& to = redo ? done.after : done.before;
  std::vector<std::uint8_t> before, after;
  bool has_before = done.has_before, has_after = done.has_after;
  switch (done.what) {
    case ChangeKind::kChange:
      st = holds_card(done.recno, from);
      if (st.ok()) st = rewrite_row(done.recno, from, to);
      break;
    case ChangeKind::kAdd:
    case ChangeKind::kDelete: {
      // Undoing an add and redoing a delete take the card out; the other two
      // put it back.
      const bool takes_out = (done.what == ChangeKind::kAdd) != redo;
      // Either way this comes to `after` for an add and `before` for a delete, the one record such
      // a change has.
      const bool has = takes_out ? (redo ? done.has_before : done.has_after)
                                 : (redo ? done.has_after : done.has_before);
      if (!has) {
        st = damaged_change(done.seq, "the card of the change could not be kept");
      } else if (takes_out) {
        st = holds_card(done.recno, redo ? done.before : done.after);
        if (st.ok()) st = remove_row(done.recno, gone);
      } else {
        // done.recno is passed by reference, so a new number reaches the history row through the
        // update below.
        st = put_back_row(done.recno, redo ? done.after : done.before);
      }
      break;
    }
    case ChangeKind::kImport:
      if (!redo) {
        // The cards the import added are taken out, and kept in the change
        // for its redo.
        for (const std::int64_t recno : done.added) {
          // The card is read before it is removed, since its record is what the redo will put
          // back.
          Row row;
          bool there = false;
          st = read(recno, row, there);
          if (st.ok() && !there)
            st = damaged_change(done.seq, "card " + std::to_string(recno) + " of the import is not there");
          if (st.ok()) st = remove_row(recno, gone);
          // Leaves only the loop; the failed status skips the later steps and leads to the
          // rollback.
          if (!st.ok()) break;
          put_number(before, recno);
          before.insert(before.end(), row.record.bytes.begin(), row.record.bytes.end());
        }
        for (const std::int64_t recno : done.added) put_number(after, recno);
        has_before = true;
      } else {
        // The list is built anew, because put_back_row may give a card another number, and a later
        // undo must find the cards by their present ones.
        done.added.clear();
        for (Row& card : taken) {
          st = put_back_row(card.recno, card.record);
          if (!st.ok()) break;
          done.added.push_back(card.recno);
          put_number(after, card.recno);
        }
        // The cards are in the table again, so the row's copy of them is cleared to NULL.
        has_before = false;
      }
      has_after = true;
      break;
  }
  if (st.ok() && done.what != ChangeKind::kImport) {
    // The records are unchanged, but they are written again because their checksum covers the
    // card's number, which may be new.
    before = record_bytes(done.has_before ? &done.before : nullptr);
    after = record_bytes(done.has_after ? &done.after : nullptr);
  }
  if (st.ok()) {
    Statement mark;
    st = status_of(mark.prepare(db_,
                                "UPDATE history SET undone = :undone, recno = :recno, before = :before, before_ck = "
                                ":before_ck, after = :after, after_ck = :after_ck WHERE seq = :seq",
                                Statement::Life::OneUse),
                   "prepare");
    if (st.ok()) {
      const bool import = done.what == ChangeKind::kImport;
      // The row carries the first added number, as keep_import stored it. If no card came back,
      // the old number stays.
      if (import && !done.added.empty()) done.recno = done.added.front();
      // Must follow the same rule as change_of, or the row would be reported as damaged when next
      // read.
      const std::int64_t over = import ? 0 : done.recno;
      auto use = mark.use();
      int rc = use.bind(":undone", redo ? 0 : 1);
      if (rc == SQLITE_OK) rc = use.bind(":recno", done.recno);
      if (rc == SQLITE_OK) rc = use.bind(":seq", done.seq);
      if (rc == SQLITE_OK) rc = bind_kept(use, ":before", ":before_ck", before, has_before, over);
      if (rc == SQLITE_OK) rc = bind_kept(use, ":after", ":after_ck", after, has_after, over);
      st = status_of(rc, "bind");
      if (st.ok()) st = status_of(use.step(), "history");
    }
  }
  const std::int64_t seq = done.seq;
  const bool undone = !redo;
  if (st.ok())
    st = commit([this, seq, undone] {
      std::int64_t now = -1;
      const std::string sql = "SELECT undone FROM history WHERE seq = " + std::to_string(seq);
      return count_of(sql.c_str(), now).ok() && (now != 0) == undone;
    });
  // The result of the rollback is ignored so that the first error is the one returned.
  if (!st.ok()) rollback().ignore();
  done.undone = undone;
  return st;
}

// Lists the changes oldest first, undone ones included. It stops at the first damaged row with an
// error, leaving in `changes` those read before it.
base::Outcome SqliteDriver::history(std::vector<Change>& changes) {
  changes.clear();
  if (!db_) return base::Outcome::failure(kFileNotOpen, "not open");
  if (!history_kept_) return {};
  cursor_end();
  Statement all;
  base::Outcome st = status_of(all.prepare(db_, std::string("SELECT ") + kChangeColumns + " FROM history ORDER BY seq",
                                           Statement::Life::OneUse),
                               "prepare");
  if (!st.ok()) return st;
  auto use = all.use();
  int rc = SQLITE_OK;
  while ((rc = use.step()) == SQLITE_ROW) {
    Change change;
    st = change_of(use, change, nullptr);
    if (!st.ok()) return st;
    changes.push_back(std::move(change));
  }
  // The loop also ends when a step fails, so the last code decides whether the list is complete.
  return status_of(rc, "history");
}

// Unlike history, it goes on past a damaged row and adds a line for each to `problems`, which is
// not cleared first. The database must already be open.
base::Outcome SqliteDriver::verify_history(std::vector<std::string>& problems) {
  Statement all;
  base::Outcome st = status_of(all.prepare(db_, std::string("SELECT ") + kChangeColumns + " FROM history ORDER BY seq",
                                           Statement::Life::OneUse),
                               "prepare");
  if (!st.ok()) return st;
  auto use = all.use();
  int rc = SQLITE_OK;
  while ((rc = use.step()) == SQLITE_ROW) {
    Change change;
    const base::Outcome damage = change_of(use, change, nullptr);
    if (!damage.ok()) problems.push_back(damage.text());
  }
  st = status_of(rc, "verify");
  // Damage that stops the reading is a finding as well, so it is added to the problems and the
  // outcome is ok. Other failures are returned, as they say nothing about the data.
  if (!st.ok() && st.code() == kInvalidDataFile) {
    problems.push_back("history: damaged, it cannot be read to its end");
    return {};
  }
  return st;
}

}  // namespace gs::data
