// This part of the SQLite driver walks the keys and the record numbers, with
// the checks that keep a walk going one way through a damaged index.
#include "storage/sqlite_driver.h"

#include <sqlite3.h>

#include <cstring>
#include <string_view>

#include "storage/error_codes.h"
#include "storage/sqlite_common.h"

namespace gs::data {

namespace sqlite {

std::string walk_condition(const std::string& k, Direction dir, From from) {
  std::string sql = k + " IS NOT NULL";
  if (from != From::End) {
    const char* op = dir == Direction::Forward ? (from == From::Beyond ? ">" : ">=")
                                               : (from == From::Beyond ? "<" : "<=");
    sql += " AND (" + k + ", rn) " + op + " (:value, :recno)";
  }
  return sql;
}

}  // namespace sqlite

using namespace sqlite;

namespace {

// Gives the order of the entry a against b: negative when a comes first in the
// key.
int entry_order(const Entry& a, const Entry& b) {
  const auto o = a.value != b.value ? a.value <=> b.value : a.recno <=> b.recno;
  return o < 0 ? -1 : o > 0 ? 1 : 0;
}

}  // namespace

Statement& SqliteDriver::walk_statement(WalkStatements& table, const Key& key, Direction dir, From from) {
  return table[static_cast<std::size_t>(key.number - 1)][static_cast<std::size_t>(dir)][static_cast<std::size_t>(from)];
}

// Binds `entry` to the parameters :value and :recno.  The text is bound in
// place from `held`, which takes a copy of the entry and must stay unchanged
// while the use runs (each statement kind has its own), so no bind copies it
// to the heap.
base::Outcome SqliteDriver::bind_entry(Statement::Use& use, Entry& held, const Entry& entry) {
  held = entry;
  const KeyValue& v = held.value;
  int rc = v.numeric ? use.bind(":value", v.number)
                     : use.bind_bytes(":value", v.text.data(), static_cast<int>(v.text.size()));
  if (rc == SQLITE_OK) rc = use.bind(":recno", held.recno);
  return status_of(rc, "bind");
}

base::Outcome SqliteDriver::cursor_start(const Key& key, Direction dir, From from, const Entry& entry) {
  cursor_end();
  Statement& walk = walk_statement(statements_.cursor, key, dir, from);
  if (!walk.prepared()) {
    const std::string k = key_column(key);
    const char* order = dir == Direction::Forward ? "" : " DESC";
    const base::Outcome st = prepare(walk, "SELECT " + walk_columns(key, checksums_) + " FROM card WHERE " +
                                               walk_condition(k, dir, from) + " ORDER BY " + k + order + ", rn" +
                                               order);
    if (!st.ok()) return st;
  }
  cursor_.emplace(walk);
  if (from != From::End) {
    const base::Outcome st = bind_entry(*cursor_, cursor_bind_, entry);
    if (!st.ok()) {
      cursor_end();
      return st;
    }
  }
  // A walk from an end starts a tally; one that starts again from the entry
  // the tally met last, the same way, goes on with it; any other ends it.
  if (from == From::End) {
    tally_on_ = counts_kept_ && !inspecting_;
    tally_ = 0;
    tally_next_ = 0;
  } else {
    tally_on_ = tally_goes_on(key, dir, entry);
  }
  tally_key_ = &key;
  tally_dir_ = dir;
  cursor_key_ = &key;
  cursor_dir_ = dir;
  cursor_from_ = from;
  cursor_bound_ = entry;
  cursor_seeked_ = from != From::End;
  return {};
}

// Tells whether the entry `e` of the row just read lies where the walk goes:
// beyond the row before it (or beyond, or at, the entry the walk started from)
// in the walk's direction.  Out of order is damage.
base::Outcome SqliteDriver::check_walk_order(const Entry& e) const {
  if (cursor_from_ == From::End) return {};
  const int order = entry_order(e, cursor_bound_);
  const bool beyond = cursor_dir_ == Direction::Forward ? order > 0 : order < 0;
  if (!beyond && !(cursor_from_ == From::AtOrBeyond && order == 0))
    return damaged(e.recno, std::string("out of order in ") + cursor_key_->name);
  return {};
}

// Reads the next row of the walk, checked as checked_walk_row() checks it, and
// checks that it lies where the walk goes (check_walk_order).  So every walk
// moves one way through the index's own order and ends, and a damaged index
// is reported instead of read out of order.  `row` and `entry` receive the
// row and its entry in the walk's key, read into them in place; on failure
// they hold nothing to rely on (the caller stops).
base::Outcome SqliteDriver::cursor_step(bool& has, Row& row, Entry& entry) {
  has = false;
  if (!cursor_) return {};
  const int rc = cursor_->step();
  if (rc != SQLITE_ROW) {
    base::Outcome st = status_of(rc, "walk");
    cursor_end();
    if (st.ok() && tally_on_) st = check_tally();
    tally_on_ = false;
    return st;
  }
  base::Outcome st = checked_walk_row(*cursor_, *cursor_key_, checksums_, row.recno, row.record.bytes.data(),
                                      entry.value);
  if (st.ok()) {
    entry.recno = row.recno;
    st = check_walk_order(entry);
    // Only the row that a seek landed on is checked the other way; the
    // rows after it come from the same scan, checked for order above.
    if (st.ok() && cursor_seeked_) st = verify_seek(entry);
    cursor_seeked_ = false;
  }
  if (!st.ok()) {
    cursor_end();
    return st;
  }
  cursor_from_ = From::Beyond;
  cursor_bound_ = entry;
  remember(entry);
  if (tally_on_) {
    // Entries met again after a restart (up to the last one met) are not
    // counted twice.
    const Entry& last = tally_met_[(tally_next_ + kTallyKept - 1) % kTallyKept];
    const int order = tally_ > 0 ? entry_order(entry, last) : 0;
    if (tally_ == 0 || (cursor_dir_ == Direction::Forward ? order > 0 : order < 0)) {
      ++tally_;
      tally_met_[tally_next_] = entry;
      tally_next_ = (tally_next_ + 1) % kTallyKept;
    }
  }
  has = true;
  return st;
}

bool SqliteDriver::tally_goes_on(const Key& key, Direction dir, const Entry& entry) const {
  if (!tally_on_ || tally_key_ != &key || tally_dir_ != dir) return false;
  const std::size_t kept = tally_ < static_cast<std::int64_t>(kTallyKept) ? static_cast<std::size_t>(tally_)
                                                                          : kTallyKept;
  for (std::size_t i = 1; i <= kept; ++i) {
    const Entry& met = tally_met_[(tally_next_ + kTallyKept - i) % kTallyKept];
    if (met.recno == entry.recno && met.value == entry.value) return true;
  }
  return false;
}

// A walk that went from one end of its key to the other met every entry the
// key holds: fewer or more than the count kept with the writes is damage in
// the key's index.  The file is marked, so that the next OPEN has the key
// files made anew.  When the card table itself holds fewer cards than the
// file counts, that is what is told: the cards are missing, not only their
// entries, and the next OPEN refuses the file rather than make the key files
// anew from what is left.
base::Outcome SqliteDriver::check_tally() {
  std::int64_t count = 0;
  bool known = false;
  base::Outcome st = kept_count(tally_key_->number, count, known);
  if (!st.ok() || !known || count == tally_) return st;
  std::int64_t held = 0, counted = 0, missing = 0;
  st = count_missing_cards(held, counted, missing);
  if (!st.ok()) return st;
  const bool marked = mark_damaged(*tally_key_);
  if (missing > 0)
    return base::Outcome::failure(kInvalidDataFile, std::string("the index of ") + tally_key_->name + " holds " +
                                                        std::to_string(tally_) + " entries, the file counts " +
                                                        std::to_string(count) + "; " +
                                                        missing_cards_words(held, counted) + "; run grandstand check");
  return base::Outcome::failure(kInvalidDataFile, std::string("the index of ") + tally_key_->name + " holds " +
                                                      std::to_string(tally_) + " entries, the file counts " +
                                                      std::to_string(count) +
                                                      (marked ? "; the key files are to be made anew at the next start"
                                                              : "; run grandstand rebuild"));
}

base::Outcome SqliteDriver::read_after(std::int64_t after, Row& row, bool& found) {
  found = false;
  Statement& walk = statements_.after;
  base::Outcome st = walk.prepared()
                         ? base::Outcome{}
                         : prepare(walk, "SELECT " + read_columns() + " FROM card WHERE recno > :after ORDER BY recno");
  if (!st.ok()) return st;
  // When asked for the number after the one just read, the running walk goes
  // on.
  if (!cursor_ || !cursor_->of(walk) || after != after_last_) {
    cursor_end();
    cursor_.emplace(walk);
    st = status_of(cursor_->bind(":after", after), "bind");
    if (!st.ok()) {
      cursor_end();
      return st;
    }
  }
  const int rc = cursor_->step();
  if (rc == SQLITE_ROW) {
    // Read straight into the row: on failure it holds nothing to rely on.
    std::int64_t recno = 0;
    st = checked_read(*cursor_, recno, row.record.bytes.data());
    // The walk goes up the record numbers; one that does not is damage.
    if (st.ok() && recno <= after) st = damaged(recno, "record numbers out of order");
    found = st.ok();
    if (!found) {
      cursor_end();
      return st;
    }
    row.recno = after_last_ = recno;
    return st;
  }
  st = status_of(rc, "read_after");
  cursor_end();
  return st;
}

// A seek lands through the index's inner pages, a step walks its leaves: in
// a damaged index the two can disagree, and a walk that seeks back to where
// it stood (the reports' SKIP and NEXT) could then skip cards or go round for
// ever.  So the first row `first` that a seek from the cursor's bound finds
// is checked by one seek the other way, from `first` back: it must find
// nothing between the two, and the bound itself when that is an entry just
// read (it is there).
base::Outcome SqliteDriver::verify_seek(const Entry& first) {
  // A seek from an entry just read that lands on that very entry skipped
  // nothing: there is nothing between the two to miss.
  if (cursor_from_ == From::AtOrBeyond && first.recno == cursor_bound_.recno && first.value == cursor_bound_.value &&
      remembered(cursor_bound_))
    return {};
  Entry probe;
  bool found = false;
  const base::Outcome st = probe_back(first, probe, found);
  if (!st.ok()) return st;
  if (!seek_consistent(first, probe, found))
    return damaged(first.recno, std::string("the index of ") + cursor_key_->name + " is damaged");
  return {};
}

// Seeks from `first` the other way from the cursor's direction: `found`
// tells whether the key holds an entry there, and `probe` receives the first
// one.  A stored value of the wrong kind is damage.
base::Outcome SqliteDriver::probe_back(const Entry& first, Entry& probe, bool& found) {
  found = false;
  const bool forward = cursor_dir_ == Direction::Forward;
  const Direction back = forward ? Direction::Backward : Direction::Forward;
  const auto key = static_cast<std::size_t>(cursor_key_->number - 1);
  Statement& seek = statements_.probe[key][static_cast<std::size_t>(back)];
  if (!seek.prepared()) {
    // Only the index's own entry (its value and record number) is selected,
    // so the probe is answered by the index alone: it asks where the entry
    // lies in the index's order, and the walk's rows have their stored
    // values checked against their records as they are read.
    const std::string k = key_column(*cursor_key_);
    const char* order = back == Direction::Forward ? "" : " DESC";
    const base::Outcome st = prepare(seek, "SELECT " + k + ", recno FROM card WHERE " +
                                               walk_condition(k, back, From::Beyond) + " ORDER BY " + k + order +
                                               ", rn" + order + " LIMIT 1");
    if (!st.ok()) return st;
  }
  auto use = seek.use();
  base::Outcome st = bind_entry(use, probe_bind_, first);
  if (!st.ok()) return st;
  const int rc = use.step();
  st = status_of(rc, "seek");
  if (rc != SQLITE_ROW) return st;
  probe.recno = use.int64(1);
  const int type = use.type(0);
  const Field& f = *cursor_key_->component;
  if (f.type == FieldType::Decimal) {
    probe.value.numeric = true;
    probe.value.number = use.int64(0);
    if (type != SQLITE_INTEGER)
      st = damaged(probe.recno, std::string("stored ") + cursor_key_->name + " is not a number");
  } else if (type != SQLITE_BLOB || use.bytes(0) != f.width) {
    st = damaged(probe.recno, std::string("stored ") + cursor_key_->name + " is not a key text");
  } else {
    probe.value.text.assign(std::string_view(static_cast<const char*>(use.blob(0)), static_cast<std::size_t>(f.width)));
  }
  found = st.ok();
  return st;
}

// Tells whether the seek back from `first` (finding `probe`, or nothing) agrees
// with the seek that found `first` from the cursor's bound: nothing lies
// between the two, and the bound itself is found when it is an entry just read.
bool SqliteDriver::seek_consistent(const Entry& first, const Entry& probe, bool found) const {
  // Gives the order of a against b in the cursor's direction: < 0 when a comes
  // first.
  const bool forward = cursor_dir_ == Direction::Forward;
  auto in_walk_order = [forward](const Entry& a, const Entry& b) {
    const int c = entry_order(a, b);
    return forward ? c : -c;
  };
  const Entry& bound = cursor_bound_;
  const bool known = remembered(bound);
  if (cursor_from_ == From::Beyond)
    return known ? found && in_walk_order(probe, bound) == 0 : !found || in_walk_order(probe, bound) <= 0;
  // AtOrBeyond
  return (!known || in_walk_order(first, bound) == 0) && (!found || in_walk_order(probe, bound) < 0);
}

void SqliteDriver::remember(const Entry& e) {
  recent_[recent_next_] = {cursor_key_->number, e};
  recent_next_ = (recent_next_ + 1) % recent_.size();
}

bool SqliteDriver::remembered(const Entry& e) const {
  for (const auto& [key, entry] : recent_)
    if (key == cursor_key_->number && entry.recno == e.recno && entry.value == e.value) return true;
  return false;
}

void SqliteDriver::forget_recent() {
  for (auto& r : recent_) r.first = 0;
}

void SqliteDriver::cursor_end() { cursor_.reset(); }

base::Outcome SqliteDriver::entry_exists(const Key& key, Direction dir, From from, const Entry& entry, bool& exists) {
  exists = false;
  Statement& probe = walk_statement(statements_.exists, key, dir, from);
  base::Outcome st = probe.prepared() ? base::Outcome{}
                                      : prepare(probe, "SELECT EXISTS(SELECT 1 FROM card WHERE " +
                                                           walk_condition(key_column(key), dir, from) + ")");
  if (!st.ok()) return st;
  auto use = probe.use();
  if (from != From::End) {
    st = bind_entry(use, exists_bind_, entry);
    if (!st.ok()) return st;
  }
  const int rc = use.step();
  exists = rc == SQLITE_ROW && use.int64(0) != 0;
  return status_of(rc, "exists");
}

}  // namespace gs::data
