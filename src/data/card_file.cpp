#include "data/card_file.h"

#include "base/program_end.h"
#include "data/error_codes.h"
#include "data/sqlite_driver.h"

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
  far_lazy_ = false;
  driver_->close();
  current_ = 0;
  key_ = nullptr;
  place_ = Place::None;
  live_ = false;
}

void CardFile::fatal(const char* words, const Status& st) {
  base::ORDERLY_STOP({words, st.code, error_text(st.code), st.detail});
}

std::string CardFile::ERROR() const { return error_text(code_); }

void CardFile::forget_cursor() {
  live_ = false;
  driver_->cursor_end();
}

void CardFile::refresh_empty(const char* words) {
  bool any = false;
  check(words, driver_->has_records(any));
  empty_ = !any;
}

// Opens a closed file on behalf of SET, GET, ADD, BUILD and CACHE: any
// failure to open is fatal there.
void CardFile::ensure_open(const char* words) {
  if (driver_->is_open()) return;
  std::string detail;
  const int code = driver_->open(path_, OpenMode::Normal, detail);
  if (code != 0 && code != FILE_OPENED_READ_ONLY) fatal(words, {code, detail});
  refresh_empty(words);
}

void CardFile::OPEN() {
  if (driver_->is_open()) {
    code_ = FILE_ALREADY_OPEN;
    return;
  }
  std::string detail;
  const int code = driver_->open(path_, OpenMode::Normal, detail);
  if (code == INVALID_KEY_DECLARATION) fatal("ERROR IN OPEN", {code, detail});
  current_ = 0;
  if (code == 0 || code == FILE_OPENED_READ_ONLY) {
    // The first look at the records: damage met there is OPEN's to report,
    // like damage in the file's schema; a failing disk is fatal.
    bool any = false;
    const Status st = driver_->has_records(any);
    if (st.code == INVALID_DATA_FILE) {
      driver_->close();
      far_lazy_ = false;
      eof_ = bof_ = false;
      code_ = INVALID_DATA_FILE;
      return;
    }
    check("ERROR IN OPEN", st);
    empty_ = !any;
  }
  far_lazy_ = false;
  eof_ = bof_ = false;
  code_ = code;
}

void CardFile::CREATE() {
  if (driver_->is_open()) {
    code_ = FILE_ALREADY_OPEN;
    return;
  }
  const Status st = driver_->create(path_);
  if (st.code == INVALID_KEY_DECLARATION) fatal("ERROR IN CREATE", st);
  if (driver_->is_open()) refresh_empty("ERROR IN CREATE");
  current_ = 0;
  code_ = st.code;
}

void CardFile::BUILD() {
  if (driver_->is_open()) settle_far();
  if (!driver_->is_open()) {
    std::string detail;
    const int code = driver_->open(path_, OpenMode::ForBuild, detail);
    if (code != 0) fatal("ERROR IN BUILD", {code, detail});
  }
  if (driver_->read_only()) fatal("ERROR IN BUILD", {EXCLUSIVE_ACCESS_REQUIRED, "the file is open for reading only"});
  forget_cursor();
  entry_exists_ = false;
  check("ERROR IN BUILD", driver_->build());
  refresh_empty("ERROR IN BUILD");
  code_ = 0;
}

void CardFile::SET(const Key& key) {
  ensure_open("ERROR IN SET");
  forget_cursor();
  key_ = &key;
  place_ = Place::Outside;
  far_lazy_ = false;
  eof_ = bof_ = empty_;
  code_ = 0;
}

void CardFile::SET(const Key& key, const Key& value_key) { SET(key, value_key, 0); }

void CardFile::SET(const Key& key, const Key& value_key, std::int64_t recno) {
  ensure_open("ERROR IN SET");
  forget_cursor();
  key_ = &key;
  place_ = Place::Seek;
  entry_ = {key_value(value_key, buffer_), recno};
  far_lazy_ = false;
  // The seek that tells EOF also finds the row that the next NEXT reads:
  // the cursor is left running with it.
  bool found = false;
  if (!empty_) {
    check("ERROR IN SET", driver_->cursor_start(key, Direction::Forward, From::AtOrBeyond, entry_));
    found = following_row("ERROR IN SET", pending_);
  }
  pending_has_ = found;
  live_ = found;
  live_dir_ = Direction::Forward;
  live_far_ = Known::Unknown;
  eof_ = empty_ || !found;
  bof_ = empty_;
  code_ = 0;
}

Entry CardFile::entry_of(const Row& row) const { return {key_value(*key_, row.record), row.recno}; }

// Starts the walk cursor in direction `dir` from the walk's position and reads
// the first row it meets; the cursor then goes on with the rows beyond it.
// `far_side` tells what is known of an entry on the other side of that row.
bool CardFile::first_row(const char* words, Direction dir, Row& row, Known& far_side) {
  const bool forward = dir == Direction::Forward;
  far_side = Known::Unknown;
  bool has = false;
  switch (place_) {
    case Place::None: return false;
    case Place::Outside:
      far_side = Known::Nothing;
      check(words, driver_->cursor_start(*key_, dir, From::End, entry_));
      break;
    case Place::BeforeStart:
    case Place::AfterEnd:
      if ((place_ == Place::BeforeStart) != forward) return false;  // nothing lies that way
      far_side = Known::Nothing;
      check(words, driver_->cursor_start(*key_, dir, From::End, entry_));
      break;
    case Place::At:
      if (entry_exists_) far_side = Known::Something;
      check(words, driver_->cursor_start(*key_, dir, From::Beyond, entry_));
      break;
    case Place::Seek:
      if (forward) {
        check(words, driver_->cursor_start(*key_, dir, From::AtOrBeyond, entry_));
        break;
      }
      // Backwards from a seek: the first entry not less than the seek point
      // is read itself when its value equals the value sought.
      check(words, driver_->cursor_start(*key_, Direction::Forward, From::AtOrBeyond, entry_));
      check(words, driver_->cursor_step(has, row));
      if (has && entry_of(row).value == entry_.value) {
        check(words, driver_->cursor_start(*key_, dir, From::Beyond, entry_of(row)));
        return true;
      }
      check(words, driver_->cursor_start(*key_, dir, From::Beyond, entry_));
      break;
  }
  check(words, driver_->cursor_step(has, row));
  return has;
}

bool CardFile::following_row(const char* words, Row& row) {
  bool has = false;
  check(words, driver_->cursor_step(has, row));
  return has;
}

// Whether a NEXT (Forward) or PREVIOUS (Backward) from the walk's position
// would find an entry.
bool CardFile::would_find(const char* words, Direction dir) {
  const bool forward = dir == Direction::Forward;
  bool exists = false;
  switch (place_) {
    case Place::None: return false;
    case Place::BeforeStart:
    case Place::AfterEnd:
      if ((place_ == Place::BeforeStart) != forward) return false;
      [[fallthrough]];
    case Place::Outside: check(words, driver_->entry_exists(*key_, dir, From::End, entry_, exists)); return exists;
    case Place::At: check(words, driver_->entry_exists(*key_, dir, From::Beyond, entry_, exists)); return exists;
    case Place::Seek: {
      Row row;
      Known far;
      const bool has = first_row(words, dir, row, far);
      driver_->cursor_end();
      return has;
    }
  }
  return false;
}

// NEXT and PREVIOUS: read the row that follows in direction `dir`.
void CardFile::read_row(const char* words, Direction dir) {
  const bool forward = dir == Direction::Forward;
  // A read that finds nothing sets its own indicator and leaves the other;
  // one that finds a row sets both.
  auto nothing_left = [&] {
    if (far_lazy_ && far_dir_ != dir) far_lazy_ = false;  // the lazy one is overwritten
    code_ = RECORD_NOT_AVAILABLE;
    (forward ? eof_ : bof_) = true;
  };
  if (!driver_->is_open() || place_ == Place::None) {
    nothing_left();
    return;
  }
  Row row;
  bool has = false;
  Known far_side = Known::Unknown;
  if (live_ && live_dir_ == dir) {
    has = pending_has_;
    row = pending_;
    far_side = live_far_;  // after a read: the row read before this one
  } else {
    live_ = false;
    has = first_row(words, dir, row, far_side);
  }
  if (!has) {
    forget_cursor();
    nothing_left();
    return;
  }
  buffer_ = row.record;
  current_ = row.recno;
  place_ = Place::At;
  entry_ = entry_of(row);
  entry_exists_ = true;
  // Look ahead: the row after this one, kept for the next read this way.
  pending_has_ = following_row(words, pending_);
  live_ = pending_has_;
  live_dir_ = dir;
  live_far_ = Known::Something;
  (forward ? eof_ : bof_) = !pending_has_;
  (forward ? bof_ : eof_) = far_side != Known::Something;
  far_lazy_ = far_side == Known::Unknown;
  far_dir_ = dir;
  code_ = 0;
}

void CardFile::NEXT() { read_row("ERROR IN NEXT", Direction::Forward); }

void CardFile::PREVIOUS() { read_row("ERROR IN PREVIOUS", Direction::Backward); }

void CardFile::SKIP(std::int64_t count) {
  if (!driver_->is_open() || place_ == Place::None || count == 0) return;
  const char* words = "ERROR IN SKIP";
  far_lazy_ = false;  // both indicators are worked out anew below
  forget_cursor();
  const Direction dir = count > 0 ? Direction::Forward : Direction::Backward;
  std::int64_t steps = count > 0 ? count : -count;
  Row row;
  Known far;
  bool has = first_row(words, dir, row, far);
  while (has && --steps > 0) has = following_row(words, row);
  driver_->cursor_end();
  if (has) {
    place_ = Place::At;
    entry_ = entry_of(row);
    entry_exists_ = true;
  } else {
    place_ = count > 0 ? Place::AfterEnd : Place::BeforeStart;
  }
  eof_ = !would_find(words, Direction::Forward);
  bof_ = !would_find(words, Direction::Backward);
  code_ = 0;
}

void CardFile::GET(std::int64_t recno) {
  ensure_open("ERROR FROM GET");
  Row row;
  bool found = false;
  if (recno > 0) check("ERROR FROM GET", driver_->read(recno, row, found));
  if (!found) {
    current_ = 0;
    code_ = RECORD_NOT_FOUND;
    return;
  }
  buffer_ = row.record;
  current_ = recno;
  code_ = 0;
}

void CardFile::GET_AFTER(std::int64_t recno) {
  ensure_open("ERROR FROM GET");
  // The record-number walk takes the driver's cursor from the walk, which
  // starts afresh from its position at its next read.
  live_ = false;
  Row row;
  bool found = false;
  check("ERROR FROM GET", driver_->read_after(recno < 0 ? 0 : recno, row, found));
  if (!found) {
    code_ = RECORD_NOT_AVAILABLE;
    return;
  }
  buffer_ = row.record;
  current_ = row.recno;
  code_ = 0;
}

void CardFile::BEGIN_BATCH() {
  if (driver_->is_open()) settle_far();
  ensure_open("ERROR IN BEGIN BATCH");
  forget_cursor();
  if (driver_->read_only()) {
    code_ = ACCESS_DENIED;
    return;
  }
  check("ERROR IN BEGIN BATCH", driver_->begin_batch());
  code_ = 0;
}

void CardFile::COMMIT_BATCH() {
  forget_cursor();
  entry_exists_ = false;
  check("ERROR IN COMMIT BATCH", driver_->commit_batch());
  code_ = 0;
}

void CardFile::ROLLBACK_BATCH() {
  forget_cursor();
  entry_exists_ = false;
  driver_->rollback_batch();
  current_ = 0;
  refresh_empty("ERROR IN ROLLBACK BATCH");
  code_ = 0;
}

bool CardFile::in_batch() const { return driver_->in_batch(); }

void CardFile::ADD() {
  if (driver_->is_open()) settle_far();
  ensure_open("ERROR IN ADD");
  forget_cursor();
  entry_exists_ = false;
  if (driver_->read_only()) {
    code_ = ACCESS_DENIED;
    return;
  }
  std::int64_t recno = 0;
  check("ERROR IN ADD", driver_->insert(buffer_, recno));
  current_ = recno;
  empty_ = false;
  code_ = 0;
}

void CardFile::PUT() {
  if (driver_->is_open()) settle_far();
  if (!driver_->is_open() || current_ == 0) {
    code_ = RECORD_NOT_AVAILABLE;
    return;
  }
  forget_cursor();
  entry_exists_ = false;
  if (driver_->read_only()) {
    code_ = ACCESS_DENIED;
    return;
  }
  bool found = false;
  check("ERROR IN PUT", driver_->update(current_, buffer_, found));
  code_ = found ? 0 : RECORD_NOT_AVAILABLE;
  if (!found) current_ = 0;
}

void CardFile::DELETE() {
  if (driver_->is_open()) settle_far();
  if (!driver_->is_open() || current_ == 0) {
    code_ = RECORD_NOT_AVAILABLE;
    return;
  }
  forget_cursor();
  entry_exists_ = false;
  if (driver_->read_only()) {
    code_ = ACCESS_DENIED;
    return;
  }
  bool found = false;
  check("ERROR IN DELETE", driver_->remove(current_, found));
  current_ = 0;
  refresh_empty("ERROR IN DELETE");
  code_ = found ? 0 : RECORD_NOT_AVAILABLE;
}

// Works out the far-side indicator of the last read, if still to be done:
// whether an entry lies beyond the row read, on the side it came from.
void CardFile::settle_far() const {
  if (!far_lazy_) return;
  far_lazy_ = false;
  const bool forward = far_dir_ == Direction::Forward;
  bool exists = false;
  const Status st = driver_->entry_exists(*key_, forward ? Direction::Backward : Direction::Forward, From::Beyond,
                                          entry_, exists);
  if (!st.ok()) base::ORDERLY_STOP({forward ? "ERROR IN BOF" : "ERROR IN EOF", st.code, error_text(st.code), st.detail});
  (forward ? bof_ : eof_) = !exists;
}

int CardFile::EOF_() const {
  if (!driver_->is_open()) return 1;
  settle_far();
  return empty_ || eof_ ? 1 : 0;
}

int CardFile::BOF() const {
  if (!driver_->is_open()) return 1;
  settle_far();
  return empty_ || bof_ ? 1 : 0;
}

std::int64_t CardFile::POINTER() const { return driver_->is_open() ? current_ : 0; }

void CardFile::CLEAR(ClearTo to) { buffer_.clear(to); }

void CardFile::CACHE(const Key&, double) {
  // The engine's page cache already keeps the pages of the index in use;
  // the request only opens a closed file.
  ensure_open("ERROR IN CACHE");
  code_ = 0;
}

}  // namespace gs::data
