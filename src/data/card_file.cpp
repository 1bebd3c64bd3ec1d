#include "data/card_file.h"

#include <array>
#include <cstddef>

#include "base/program_end.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"

namespace gs::data {

// The error log lies beside the data file: CARD.DAT gives CARD.ERR.
std::string error_log_beside(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                               ? path.substr(0, dot)
                               : path;
  return stem + ".ERR";
}

CardFile::CardFile(CardRecord& buffer, std::string path, std::unique_ptr<StorageDriver> driver)
    : buffer_(buffer), path_(std::move(path)), driver_(std::move(driver)) {
  if (!driver_) driver_ = std::make_unique<SqliteDriver>();
}

CardFile::~CardFile() { close(); }

bool CardFile::is_open() const { return driver_->is_open(); }

void CardFile::close() {
  walk_.far_lazy = false;
  walk_.behind_lazy = false;
  driver_->close();
  current_ = 0;
  walk_.key = nullptr;
  walk_.place = Place::None;
  walk_.entry_exists = false;
  walk_.last_held = walk_.before_held = false;
  walk_.ahead = Ahead::None;
}

namespace {

// Holds each operation's name in the words of its orderly stop: "ERROR IN ADD",
// and "ERROR FROM GET" for the reads by record number.
struct OperationName {
  const char* name;
  const char* preposition = "IN";
};

}  // namespace

std::string CardFile::words(Operation op) {
  static constexpr std::array<std::pair<Operation, OperationName>, static_cast<std::size_t>(Operation::kCount)> kNames{{
      {Operation::kOpen, {"OPEN"}},
      {Operation::kCreate, {"CREATE"}},
      {Operation::kBuild, {"BUILD"}},
      {Operation::kSet, {"SET"}},
      {Operation::kNext, {"NEXT"}},
      {Operation::kPrevious, {"PREVIOUS"}},
      {Operation::kSkip, {"SKIP"}},
      {Operation::kGet, {"GET", "FROM"}},
      {Operation::kAdd, {"ADD"}},
      {Operation::kPut, {"PUT"}},
      {Operation::kDelete, {"DELETE"}},
      {Operation::kEof, {"EOF"}},
      {Operation::kBof, {"BOF"}},
      {Operation::kCache, {"CACHE"}},
      {Operation::kBeginBatch, {"BEGIN BATCH"}},
      {Operation::kCommitBatch, {"COMMIT BATCH"}},
      {Operation::kRollbackBatch, {"ROLLBACK BATCH"}},
      {Operation::kUndo, {"UNDO"}},
      {Operation::kRedo, {"REDO"}},
      {Operation::kHistory, {"HISTORY", "FROM"}},
  }};
  static_assert(
      [] {
        for (std::size_t i = 0; i < kNames.size(); ++i)
          if (kNames[i].first != static_cast<Operation>(i)) return false;
        return true;
      }(),
      "kNames lists every operation in the order of Operation");
  const OperationName& named = kNames[static_cast<std::size_t>(op)].second;
  return std::string("ERROR ") + named.preposition + " " + named.name;
}

void CardFile::fatal(Operation op, const base::Outcome& st) {
  base::orderly_stop({words(op), st.code(), error_text(st.code()), st.text()});
}

base::Outcome CardFile::refused(int code, base::SourceLocation origin) {
  return base::Outcome::failure(code, "", origin);
}

void CardFile::hand_over(const base::Outcome& outcome) { code_ = outcome.code(); }

std::string CardFile::error_message() const { return error_text(code_); }

std::string CardFile::reason() const { return reason_.empty() || reason_code_ != code_ ? error_message() : reason_; }

void CardFile::tell(std::string words) {
  reason_ = std::move(words);
  reason_code_ = code_;
}

// Ends the driver's walk cursor and forgets what the walk had read ahead.
void CardFile::forget_cursor() {
  walk_.ahead = Ahead::None;
  driver_->cursor_end();
}

void CardFile::refresh_empty(Operation op) {
  bool any = false;
  check(op, driver_->has_records(any));
  empty_ = !any;
}

// Opens a closed file on behalf of SET, GET, ADD, BUILD and CACHE: any
// failure to open is fatal there.
void CardFile::ensure_open(Operation op) {
  if (driver_->is_open()) return;
  const base::Outcome opened = driver_->open(path_, OpenMode::Normal);
  if (!opened.ok() && opened.code() != kFileOpenedReadOnly) fatal(op, opened);
  refresh_empty(op);
}

void CardFile::open() {
  if (driver_->is_open()) {
    hand_over(refused(kFileAlreadyOpen));
    return;
  }
  const base::Outcome opened = driver_->open(path_, OpenMode::Normal);
  // A write that fails inside OPEN (a file from before given its counts)
  // ends the program as every other write fault does.
  const int code = opened.code();
  if (code == kInvalidKeyDeclaration || code == kWriteFault || code == kDiskFull || code == kWrittenNotDurable ||
      code == kFileChangedElsewhere || code == kEngineFailure)
    fatal(Operation::kOpen, opened);
  current_ = 0;
  if (code == 0 || code == kFileOpenedReadOnly) {
    // The records are looked at first: damage met there is OPEN's to report,
    // like damage in the file's schema; a failing disk is fatal.
    bool any = false;
    const base::Outcome st = driver_->has_records(any);
    if (st.code() == kInvalidDataFile) {
      driver_->close();
      walk_.far_lazy = false;
      walk_.eof = walk_.bof = false;
      hand_over(st);
      return;
    }
    check(Operation::kOpen, st);
    empty_ = !any;
  }
  walk_.far_lazy = false;
  walk_.eof = walk_.bof = false;
  hand_over(opened);
  tell(driver_->reason());
}

void CardFile::create() {
  if (driver_->is_open()) {
    hand_over(refused(kFileAlreadyOpen));
    return;
  }
  const base::Outcome st = driver_->create(path_);
  if (st.code() == kInvalidKeyDeclaration) fatal(Operation::kCreate, st);
  if (driver_->is_open()) refresh_empty(Operation::kCreate);
  current_ = 0;
  hand_over(st);
  tell(driver_->reason());
}

// Before anything is written: the walk's cursor ends, and nothing read
// before the write (the entry the walk stands on, the rows GET may take
// again) is trusted afterwards.
void CardFile::forget_before_write() {
  forget_cursor();
  walk_.entry_exists = false;
  walk_.last_held = walk_.before_held = false;
}

void CardFile::build_keys() {
  if (driver_->is_open()) settle(Operation::kBuild);
  if (!driver_->is_open()) {
    const base::Outcome opened = driver_->open(path_, OpenMode::ForBuild);
    if (!opened.ok()) fatal(Operation::kBuild, opened);
  }
  if (driver_->read_only())
    fatal(Operation::kBuild, base::Outcome::failure(kExclusiveAccessRequired, "the file is open for reading only"));
  forget_before_write();
  check(Operation::kBuild, driver_->build());
  refresh_empty(Operation::kBuild);
  hand_over({});
}

void CardFile::start_walk(const Key& key) {
  ensure_open(Operation::kSet);
  forget_cursor();
  walk_.key = &key;
  walk_.place = Place::Outside;
  walk_.entry_exists = false;
  walk_.far_lazy = walk_.behind_lazy = false;
  walk_.eof = walk_.bof = empty_;
  hand_over({});
}

void CardFile::start_walk(const Key& key, const Key& value_key) { start_walk(key, value_key, 0); }

void CardFile::start_walk(const Key& key, const Key& value_key, std::int64_t recno) {
  ensure_open(Operation::kSet);
  forget_cursor();
  walk_.key = &key;
  walk_.place = Place::Seek;
  walk_.entry = {key_value(value_key, buffer_), recno};
  walk_.entry_exists = false;
  walk_.far_lazy = walk_.behind_lazy = false;
  // The seek that tells EOF also finds the row that the next NEXT reads (and
  // that a PREVIOUS reads when its value is the one sought): the cursor is
  // left running with it.
  bool found = false;
  if (!empty_) {
    check(Operation::kSet, driver_->cursor_start(key, Direction::Forward, From::AtOrBeyond, walk_.entry));
    found = following_row(Operation::kSet, walk_.pending, walk_.pending_entry);
  }
  walk_.ahead = found ? Ahead::Row : Ahead::End;
  walk_.ahead_dir = Direction::Forward;
  walk_.ahead_far = Known::Unknown;
  walk_.eof = empty_ || !found;
  walk_.bof = empty_;
  hand_over({});
}

// Starts the walk cursor in direction `dir` from the walk's position and reads
// the first row it meets, with its entry; the cursor then goes on with the
// rows beyond it.  `far_side` tells what is known of an entry on the other
// side of that row.  Not for a Behind position (settled first).
bool CardFile::first_row(Operation op, Direction dir, Row& row, Entry& entry, Known& far_side) {
  const bool forward = dir == Direction::Forward;
  far_side = Known::Unknown;
  switch (walk_.place) {
    case Place::None:
    case Place::Behind: return false;
    case Place::Outside:
      far_side = Known::Nothing;
      check(op, driver_->cursor_start(*walk_.key, dir, From::End, walk_.entry));
      break;
    case Place::BeforeStart:
    case Place::AfterEnd:
      if ((walk_.place == Place::BeforeStart) != forward) return false;  // nothing lies that way
      far_side = Known::Nothing;
      check(op, driver_->cursor_start(*walk_.key, dir, From::End, walk_.entry));
      break;
    case Place::At:
      if (!walk_.entry_exists) {
        check(op, driver_->cursor_start(*walk_.key, dir, From::Beyond, walk_.entry));
        break;
      }
      far_side = Known::Something;
      start_past(op, dir, walk_.entry);
      break;
    case Place::Seek: {
      if (forward) {
        check(op, driver_->cursor_start(*walk_.key, dir, From::AtOrBeyond, walk_.entry));
        break;
      }
      // Going backwards from a seek, the first entry not less than the seek
      // point is read itself when its value equals the value sought.  SET has
      // read that entry ahead (or found that there is none); only when that is
      // forgotten is it sought again.
      Row at;
      Entry at_entry;
      bool found = false;
      if (walk_.ahead != Ahead::None && walk_.ahead_dir == Direction::Forward) {
        found = walk_.ahead == Ahead::Row;
        if (found) {
          at = walk_.pending;
          at_entry = walk_.pending_entry;
        }
      } else {
        check(op, driver_->cursor_start(*walk_.key, Direction::Forward, From::AtOrBeyond, walk_.entry));
        found = following_row(op, at, at_entry);
      }
      if (found && at_entry.value == walk_.entry.value) {
        start_past(op, dir, at_entry);
        row = at;
        entry = at_entry;
        return true;
      }
      check(op, driver_->cursor_start(*walk_.key, dir, From::Beyond, walk_.entry));
      break;
    }
  }
  return following_row(op, row, entry);
}

// Starts the cursor in direction `dir` just past `known`, an entry the walk
// has read with nothing written since (so it is in the key): the cursor
// starts at the entry itself and steps over it.  A seek that lands on the
// entry it was asked for has skipped nothing, so it needs no check by a seek
// the other way; landing anywhere else is damage.
void CardFile::start_past(Operation op, Direction dir, const Entry& known) {
  const Entry at = known;  // `known` may be a member that the step overwrites
  check(op, driver_->cursor_start(*walk_.key, dir, From::AtOrBeyond, at));
  Row row;
  Entry entry;
  if (!following_row(op, row, entry) || entry.recno != at.recno || entry.value != at.value)
    fatal(op, base::Outcome::failure(kInvalidDataFile, "record " + std::to_string(at.recno) + ": the index of " +
                                                           std::string(walk_.key->name) +
                                                           " no longer holds the entry just read"));
}

// Reads the next row of the running cursor, with its entry; gives false at its
// end.
bool CardFile::following_row(Operation op, Row& row, Entry& entry) {
  bool has = false;
  check(op, driver_->cursor_step(has, row, entry));
  return has;
}

// Reads the row that follows the walk's new position in direction `dir`
// into walk_.pending, for the next read that way (or learns that there is none).
void CardFile::read_ahead(Operation op, Direction dir) {
  walk_.ahead_dir = dir;
  if (following_row(op, walk_.pending, walk_.pending_entry)) {
    walk_.ahead = Ahead::Row;
    walk_.ahead_far = Known::Something;
  } else {
    walk_.ahead = Ahead::End;
  }
}

// Moves the walk up to `steps` (at least 1) entries in direction `dir` and
// gives how many it moved.  When it moved all of them the walk stands At the
// entry reached (walk_.last holds its row) with the row after it read ahead, and
// `far_side` tells what lies on the other side of that entry.  When it moved
// none the walk is where it was, and a read that way is known to find
// nothing; when it moved some but not all, the cursor has ended and the
// caller places the walk past the end.  The row read ahead is taken first,
// so a walk along its cursor costs one step per entry.
std::int64_t CardFile::advance(Operation op, Direction dir, std::int64_t steps, Known& far_side) {
  std::int64_t moved = 0;
  walk_.before = walk_.last;
  walk_.before_held = walk_.last_held;
  if (walk_.ahead == Ahead::Row && walk_.ahead_dir == dir) {
    walk_.last = walk_.pending;
    walk_.entry = walk_.pending_entry;
    far_side = walk_.ahead_far;
    moved = 1;
  } else if (walk_.ahead == Ahead::End && walk_.ahead_dir == dir) {
    return 0;
  } else {
    // first_row may take the row SET read ahead (a PREVIOUS after a seek);
    // both ways out of here set the read-ahead anew.
    Row row;
    Entry entry;
    if (!first_row(op, dir, row, entry, far_side)) {
      driver_->cursor_end();
      walk_.ahead = Ahead::End;
      walk_.ahead_dir = dir;
      return 0;
    }
    walk_.last = row;
    walk_.entry = entry;
    moved = 1;
  }
  walk_.ahead = Ahead::None;
  while (moved < steps) {
    if (!following_row(op, walk_.pending, walk_.pending_entry)) return moved;
    walk_.last = walk_.pending;
    walk_.entry = walk_.pending_entry;
    far_side = Known::Something;
    ++moved;
  }
  walk_.place = Place::At;
  walk_.entry_exists = walk_.last_held = true;
  walk_.last_dir = dir;
  walk_.last_far = far_side;
  walk_.behind_lazy = false;
  read_ahead(op, dir);
  return moved;
}

// NEXT and PREVIOUS read the row that follows in direction `dir`.
void CardFile::read_row(Operation op, Direction dir) {
  const bool forward = dir == Direction::Forward;
  // A read that finds nothing sets its own indicator and leaves the other;
  // one that finds a row sets both.
  auto nothing_left = [&] {
    if (walk_.far_lazy && walk_.far_dir != dir) walk_.far_lazy = false;  // the lazy one is overwritten
    hand_over(refused(kRecordNotAvailable));
    (forward ? walk_.eof : walk_.bof) = true;
  };
  if (!driver_->is_open() || walk_.place == Place::None) {
    nothing_left();
    return;
  }
  if (walk_.place == Place::Behind) {
    if (dir == walk_.last_dir) {
      read_again(op);
      return;
    }
    settle_behind(op);
  }
  Known far_side = Known::Unknown;
  if (advance(op, dir, 1, far_side) == 0) {
    nothing_left();
    return;
  }
  buffer_ = walk_.last.record;
  current_ = walk_.last.recno;
  (forward ? walk_.eof : walk_.bof) = walk_.ahead != Ahead::Row;
  (forward ? walk_.bof : walk_.eof) = far_side != Known::Something;
  walk_.far_lazy = far_side == Known::Unknown;
  walk_.far_dir = dir;
  hand_over({});
}

// Reads from a Behind position the way the walk came: the entry the walk stood
// on before the SKIP, read again from the row kept of it (nothing has been
// written since), with what was read ahead of it still in force.
void CardFile::read_again(Operation op) {
  const Direction dir = walk_.last_dir;
  const bool forward = dir == Direction::Forward;
  buffer_ = walk_.last.record;
  current_ = walk_.last.recno;
  walk_.place = Place::At;
  walk_.behind_lazy = false;
  if (walk_.ahead == Ahead::None || walk_.ahead_dir != dir) {
    forget_cursor();
    start_past(op, dir, walk_.entry);
    read_ahead(op, dir);
  }
  (forward ? walk_.eof : walk_.bof) = walk_.ahead != Ahead::Row;
  (forward ? walk_.bof : walk_.eof) = walk_.last_far != Known::Something;
  walk_.far_lazy = walk_.last_far == Known::Unknown;
  walk_.far_dir = dir;
  hand_over({});
}

void CardFile::next() { read_row(Operation::kNext, Direction::Forward); }

void CardFile::previous() { read_row(Operation::kPrevious, Direction::Backward); }

void CardFile::skip(std::int64_t count) {
  if (!driver_->is_open() || walk_.place == Place::None || count == 0) return;
  const Operation op = Operation::kSkip;
  walk_.far_lazy = false;  // both indicators are given anew below
  const Direction dir = count > 0 ? Direction::Forward : Direction::Backward;
  const bool forward = dir == Direction::Forward;
  const std::int64_t steps = count > 0 ? count : (count == INT64_MIN ? INT64_MAX : -count);
  // The walk goes one entry back against the way it came to the entry it stands
  // on: the entry it left lies the other way, so the indicator on that side is
  // off; the one on this side waits until it is needed (see Behind).
  if (walk_.place == Place::At && walk_.entry_exists && steps == 1 && dir != walk_.last_dir) {
    walk_.place = Place::Behind;
    (forward ? walk_.bof : walk_.eof) = false;
    walk_.behind_lazy = walk_.last_far != Known::Nothing;
    if (!walk_.behind_lazy)
      (forward ? walk_.eof : walk_.bof) = true;  // nothing lay beyond it: the walk is past the end
    hand_over({});
    return;
  }
  settle_behind(op);
  Known far = Known::Unknown;
  const std::int64_t moved = advance(op, dir, steps, far);
  if (moved == steps) {
    (forward ? walk_.eof : walk_.bof) = walk_.ahead != Ahead::Row;
    (forward ? walk_.bof : walk_.eof) = far != Known::Something;
    walk_.far_lazy = far == Known::Unknown;
    walk_.far_dir = dir;
  } else {
    forget_cursor();
    walk_.place = forward ? Place::AfterEnd : Place::BeforeStart;
    walk_.entry_exists = false;
    (forward ? walk_.eof : walk_.bof) = true;
    // From past the end a read back finds an entry if the key holds any; one
    // was passed on the way if the walk moved at all.
    bool any = moved > 0;
    if (!any)
      check(op, driver_->entry_exists(*walk_.key, forward ? Direction::Backward : Direction::Forward, From::End,
                                      walk_.entry, any));
    (forward ? walk_.bof : walk_.eof) = !any;
  }
  hand_over({});
}

void CardFile::get(std::int64_t recno) {
  ensure_open(Operation::kGet);
  // The row is one of the last two rows the walk read, nothing written since:
  // the file holds it as it was read and checked, so it is taken as it is.  The
  // reports read the card before the walk's position again at every group.
  const Row* held = walk_.last_held && walk_.last.recno == recno       ? &walk_.last
                    : walk_.before_held && walk_.before.recno == recno ? &walk_.before
                                                                       : nullptr;
  if (recno > 0 && held) {
    buffer_ = held->record;
    current_ = recno;
    hand_over({});
    return;
  }
  Row row;
  bool found = false;
  if (recno > 0) check(Operation::kGet, driver_->read(recno, row, found));
  if (!found) {
    current_ = 0;
    hand_over(refused(kRecordNotFound));
    return;
  }
  buffer_ = row.record;
  current_ = recno;
  hand_over({});
}

void CardFile::get_after(std::int64_t recno) {
  ensure_open(Operation::kGet);
  // The record-number walk takes the driver's cursor from the walk, which
  // starts afresh from its position at its next read; what the walk knows
  // without the cursor (that nothing follows) stays true.
  if (walk_.ahead == Ahead::Row) walk_.ahead = Ahead::None;
  bool found = false;
  check(Operation::kGet, driver_->read_after(recno < 0 ? 0 : recno, after_row_, found));
  if (!found) {
    hand_over(refused(kRecordNotAvailable));
    return;
  }
  buffer_ = after_row_.record;
  current_ = after_row_.recno;
  hand_over({});
}

void CardFile::begin_batch() {
  if (driver_->is_open()) settle(Operation::kBeginBatch);
  ensure_open(Operation::kBeginBatch);
  forget_cursor();
  if (driver_->read_only()) {
    hand_over(refused(kAccessDenied));
    return;
  }
  check(Operation::kBeginBatch, driver_->begin_batch());
  hand_over({});
}

void CardFile::commit_batch() {
  if (driver_->is_open()) settle(Operation::kCommitBatch);
  forget_before_write();
  const base::Outcome st = driver_->commit_batch();
  if (st.code() != kWrittenNotDurable) check(Operation::kCommitBatch, st);
  hand_over(st);
  if (st.ok()) return;
  // The batch is in the file, but the disk failed after it was written: how
  // many records the file holds now tells the user what repeating it would do.
  std::int64_t count = 0;
  check(Operation::kCommitBatch, driver_->count_records(count));
  refresh_empty(Operation::kCommitBatch);
  tell(error_message() + ": the file holds " + std::to_string(count) + (count == 1 ? " card" : " cards") +
       " now; check it before repeating the change");
}

void CardFile::rollback_batch() {
  const bool open_batch = driver_->in_batch();
  if (driver_->is_open()) settle(Operation::kRollbackBatch);
  forget_before_write();
  const base::Outcome undone = driver_->rollback_batch();
  current_ = 0;
  if (!undone.ok()) {
    hand_over(undone);
    tell(error_message() + ": the change awaits recovery in its journal");
    return;
  }
  // A batch that a failed write undid already changed nothing since.
  if (open_batch) refresh_empty(Operation::kRollbackBatch);
  hand_over({});
}

std::vector<std::string> CardFile::resolved_keys() const { return driver_->build_resolved(); }

std::int64_t CardFile::unkeyed_cards() const { return driver_->build_unkeyed(); }

void CardFile::cards_not_read(std::int64_t read, std::int64_t& held, std::vector<std::int64_t>& unread) {
  ensure_open(Operation::kGet);
  forget_cursor();
  unread.clear();
  check(Operation::kGet, driver_->count_table_rows(held));
  if (held != read) check(Operation::kGet, driver_->unreadable_rows(unread));
}

bool CardFile::counted_cards(std::int64_t& count) {
  ensure_open(Operation::kGet);
  bool known = false;
  check(Operation::kGet, driver_->kept_card_count(count, known));
  return known;
}

void CardFile::check_every_card_read(std::int64_t read) {
  std::int64_t counted = 0;
  if (!counted_cards(counted) || read >= counted) return;
  std::int64_t held = 0;
  std::vector<std::int64_t> unread;
  cards_not_read(read, held, unread);
  std::string words = held < counted ? missing_cards_words(held, counted)
                                     : "the file counts " + std::to_string(counted) + " cards, " +
                                           std::to_string(read) + " could be read";
  constexpr std::size_t kNumbersTold = 20;  // at most this many numbers are named
  words += unread_cards_words(unread, kNumbersTold);
  fatal(Operation::kGet, base::Outcome::failure(kInvalidDataFile, words + "; run grandstand check"));
}

bool CardFile::in_batch() const { return driver_->in_batch(); }

// Does what every write (ADD, PUT, DELETE) does first: works out what the walk
// left to be worked out, opens a closed file for a new record or finds the
// current record for a change (33 without one), forgets what was read before
// the write, and refuses a file open for reading only (5).  Gives false, with
// the code set, when the write is not to be made.
bool CardFile::begin_write(Operation op, Writes writes) {
  if (driver_->is_open()) settle(op);
  if (writes == Writes::NewRecord) {
    ensure_open(op);
  } else if (!driver_->is_open() || current_ == 0) {
    hand_over(refused(kRecordNotAvailable));
    return false;
  }
  forget_before_write();
  if (driver_->read_only()) {
    hand_over(refused(kAccessDenied));
    return false;
  }
  return true;
}

void CardFile::add() {
  if (!begin_write(Operation::kAdd, Writes::NewRecord)) return;
  std::int64_t recno = 0;
  const base::Outcome st = driver_->insert(buffer_, recno);
  if (st.code() == kRecordNumbersExhausted) {
    hand_over(st);  // the file is as it was: reported, not a stop
    return;
  }
  check(Operation::kAdd, st);
  current_ = recno;
  empty_ = false;
  hand_over({});
}

void CardFile::put() {
  if (!begin_write(Operation::kPut, Writes::CurrentRecord)) return;
  bool found = false;
  check(Operation::kPut, driver_->update(current_, buffer_, found));
  hand_over(found ? base::Outcome{} : refused(kRecordNotAvailable));
  if (!found) current_ = 0;
}

void CardFile::remove() {
  if (!begin_write(Operation::kDelete, Writes::CurrentRecord)) return;
  bool found = false;
  check(Operation::kDelete, driver_->remove(current_, found));
  current_ = 0;
  refresh_empty(Operation::kDelete);
  hand_over(found ? base::Outcome{} : refused(kRecordNotAvailable));
}

bool CardFile::undo(Change& done) { return undo_change(Operation::kUndo, false, done); }

bool CardFile::redo(Change& done) { return undo_change(Operation::kRedo, true, done); }

bool CardFile::undo_change(Operation op, bool redo, Change& done) {
  if (!begin_write(op, Writes::NewRecord)) return false;
  bool found = false;
  check(op, driver_->undo_change(redo, done, found));
  current_ = 0;
  refresh_empty(op);
  hand_over({});
  return found;
}

std::vector<Change> CardFile::history() {
  ensure_open(Operation::kHistory);
  std::vector<Change> changes;
  check(Operation::kHistory, driver_->history(changes));
  hand_over({});
  return changes;
}

// Works out the far-side indicator of the last read, if still to be done:
// whether an entry lies beyond the row read, on the side it came from.
void CardFile::settle_far() {
  if (!walk_.far_lazy) return;
  walk_.far_lazy = false;
  const bool forward = walk_.far_dir == Direction::Forward;
  bool exists = false;
  const base::Outcome st = driver_->entry_exists(*walk_.key, forward ? Direction::Backward : Direction::Forward,
                                                 From::Beyond, walk_.entry, exists);
  if (!st.ok()) fatal(forward ? Operation::kBof : Operation::kEof, st);
  (forward ? walk_.bof : walk_.eof) = !exists;
}

// Works out a Behind position: the entry before the one the walk stood on,
// against the way it came, with the row after it read ahead (which gives the
// indicator on that side); or, when there is none, the place past that end.
// Done before anything that needs it, and before any write, so the answer is
// the one the SKIP would have given at once.
void CardFile::settle_behind(Operation op) {
  if (walk_.place != Place::Behind) return;
  const Direction dir = walk_.last_dir == Direction::Forward ? Direction::Backward : Direction::Forward;
  const bool forward = dir == Direction::Forward;
  walk_.behind_lazy = false;
  forget_cursor();
  start_past(op, dir, walk_.entry);
  Row row;
  Entry entry;
  if (following_row(op, row, entry)) {
    walk_.before = walk_.last;
    walk_.before_held = walk_.last_held;
    walk_.last = row;
    walk_.entry = entry;
    walk_.place = Place::At;
    walk_.entry_exists = walk_.last_held = true;
    walk_.last_dir = dir;
    walk_.last_far = Known::Something;  // the entry the walk left
    read_ahead(op, dir);
    (forward ? walk_.eof : walk_.bof) = walk_.ahead != Ahead::Row;
  } else {
    walk_.place = forward ? Place::AfterEnd : Place::BeforeStart;
    walk_.entry_exists = false;
    driver_->cursor_end();
    (forward ? walk_.eof : walk_.bof) = true;
  }
}

// Works out everything left to be worked out, before a write changes what it
// depends on.
void CardFile::settle(Operation op) {
  settle_behind(op);
  settle_far();
}

int CardFile::at_end() {
  if (!driver_->is_open()) return 1;
  if (walk_.place == Place::Behind && walk_.behind_lazy && walk_.last_dir == Direction::Backward)
    settle_behind(Operation::kEof);
  settle_far();
  return empty_ || walk_.eof ? 1 : 0;
}

int CardFile::at_start() {
  if (!driver_->is_open()) return 1;
  if (walk_.place == Place::Behind && walk_.behind_lazy && walk_.last_dir == Direction::Forward)
    settle_behind(Operation::kBof);
  settle_far();
  return empty_ || walk_.bof ? 1 : 0;
}

std::int64_t CardFile::current_record() const { return driver_->is_open() ? current_ : 0; }

void CardFile::clear_record(ClearTo to) { buffer_.clear(to); }

void CardFile::cache(const Key&, double) {
  // The engine's page cache already keeps the pages of the index in use;
  // the request only opens a closed file.
  ensure_open(Operation::kCache);
  hand_over({});
}

}  // namespace gs::data
