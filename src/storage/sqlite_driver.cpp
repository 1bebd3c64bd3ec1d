// This part of the SQLite driver handles the engine's results, the transactions
// and the batches.
#include "storage/sqlite_driver.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "storage/error_codes.h"
#include "storage/sqlite_common.h"

namespace gs::data {

namespace sqlite {

namespace {

// Tells whether a write to the data file, or to its journal beside it, may have
// failed for want of room: the file system is (nearly) full, or a file is at
// the largest size that this process may write.  The engine does not keep the
// system's own error for a failed write, so the room is measured afterwards.
bool out_of_room(const char* path) {
  if (!path || !*path) return false;
  constexpr std::uint64_t slack = std::uint64_t{64} * 1024;  // a few pages: what one write may need
  struct statvfs fs {};
  if (::statvfs(path, &fs) == 0 && static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < slack) return true;
  rlimit lim{};
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return false;
  for (const std::string& file : {std::string(path), std::string(path) + "-journal"}) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) + slack > lim.rlim_cur) return true;
  }
  return false;
}

}  // namespace

int code_of_errno(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EIO: return kReadFault;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    default: return kAccessDenied;
  }
}

namespace {

// Tells whether the engine's I/O error `rc` came from reading the file or
// looking at it (its size, its locks, whether it exists) rather than from
// changing it.
bool read_side(int rc) {
  switch (rc) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
    case SQLITE_IOERR_FSTAT:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_ACCESS:
    case SQLITE_IOERR_CHECKRESERVEDLOCK:
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_MMAP:
    case SQLITE_IOERR_CORRUPTFS: return true;
    default: return false;
  }
}

// Gives the system error that the engine's file `file` met last (0 none).
int last_errno_of(sqlite3_file* file) {
  int err = 0;
  if (!file || !file->pMethods || file->pMethods->xFileControl(file, SQLITE_FCNTL_LAST_ERRNO, &err) != SQLITE_OK)
    return 0;
  return err;
}

// Tells whether the system error of a failed write means there was no room: a
// full disk, a quota, or the largest file the process may write (ulimit -f).
bool no_room(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// Tells whether the system error of a failed read is the disk failing to read
// (or going away), which the engine tells as damage to the file it read.
bool disk_failed(int err) { return err == EIO || err == ENXIO; }

// Tells whether the engine's file `what` of the connection `db` (the card file,
// SQLITE_FCNTL_FILE_POINTER, or its journal, SQLITE_FCNTL_JOURNAL_POINTER) last
// failed with a system error for which `test` holds.  Each file keeps the error
// of its last failure for as long as it is open.
bool last_failure_was(sqlite3* db, int what, bool (*test)(int)) {
  sqlite3_file* file = nullptr;
  return db && sqlite3_file_control(db, "main", what, &file) == SQLITE_OK && test(last_errno_of(file));
}

// Gives the code for the engine's I/O error `rc`, whose system error was `err`
// (0 when the engine kept none): a full disk or a file at the largest size the
// process may write (ulimit -f) is kDiskFull, whatever step met it and
// whichever file (the card file's or its journal's, each of which keeps the
// system's error of its last failure); a failing read (one of the engine's read
// steps, or the disk's EIO where the engine names no step) is kReadFault; any
// other failed change is kWriteFault.
int io_code(sqlite3* db, int rc, int err) {
  if (rc == SQLITE_IOERR_NOMEM) return kEngineFailure;
  if (no_room(err) || last_failure_was(db, SQLITE_FCNTL_FILE_POINTER, no_room) ||
      last_failure_was(db, SQLITE_FCNTL_JOURNAL_POINTER, no_room))
    return kDiskFull;
  // The engine gives a read that failed on the way to a page (a PRAGMA,
  // the first look at the schema) no step of its own: the disk's EIO tells.
  if (read_side(rc) || (rc == SQLITE_IOERR && err == EIO)) return kReadFault;
  // The engine does not keep the system's error of every failed write: the
  // room is measured afterwards.
  if (db && out_of_room(sqlite3_db_filename(db, "main"))) return kDiskFull;
  return kWriteFault;
}

}  // namespace

base::Outcome engine_status(sqlite3* db, int rc, const char* what, base::SourceLocation origin) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return {};
  const int err = db ? sqlite3_system_errno(db) : 0;
  int code = kEngineFailure;
  switch (rc & 0xFF) {
    case SQLITE_FULL: code = kDiskFull; break;
    case SQLITE_IOERR: code = io_code(db, rc, err); break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      // A read that the disk failed comes back from a statement as damage:
      // the system error that the file (or its journal) met tells the two
      // apart.  Once a read has failed the connection is not used again
      // (OPEN closes it, any later operation ends the program), so the
      // error a file keeps is that read's.
      code = last_failure_was(db, SQLITE_FCNTL_FILE_POINTER, disk_failed) ||
                     last_failure_was(db, SQLITE_FCNTL_JOURNAL_POINTER, disk_failed)
                 ? kReadFault
                 : kInvalidDataFile;
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: code = kFileLocked; break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: code = kAccessDenied; break;
    case SQLITE_CANTOPEN: code = db ? code_of_errno(sqlite3_system_errno(db)) : kAccessDenied; break;
    default: break;
  }
  // A code with a text of its own says what failed: the engine's words for
  // it would only say it again.  A failure the program has no name for is
  // told by the step that met it and the engine's words, once.
  if (code != kEngineFailure) return base::Outcome::failure(code, "", origin);
  return base::Outcome::failure(code, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)),
                                origin);
}

}  // namespace sqlite

SqliteDriver::SqliteDriver(const char* vfs) : vfs_(vfs) {}

SqliteDriver::~SqliteDriver() { close(); }

base::Outcome SqliteDriver::status_of(int rc, const char* what, base::SourceLocation origin) {
  return sqlite::engine_status(db_, rc, what, origin);
}

base::Outcome SqliteDriver::exec(const char* sql, base::SourceLocation origin) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  return status_of(rc, sql, origin);
}

base::Outcome SqliteDriver::prepare(Statement& statement, const std::string& sql, base::SourceLocation origin) {
  if (statement.prepared()) return {};
  return status_of(statement.prepare(db_, sql), "prepare", origin);
}

// Each write is a transaction of its own, except inside a batch, whose
// transaction holds them all.
// Before the transaction the file is checked to be as this connection left
// it.
base::Outcome SqliteDriver::begin() {
  cursor_end();
  forget_recent();
  tally_on_ = false;
  if (batch_) return {};
  const base::Outcome st = check_unchanged();
  return st.ok() ? exec("BEGIN IMMEDIATE") : st;
}

// The commit notes the change counter it leaves, for the check before the
// next write; a failed one tells whether the change was made all the same.
base::Outcome SqliteDriver::commit(const std::function<bool()>& written) {
  if (batch_) return {};
  const base::Outcome st = exec("COMMIT");
  if (!st.ok()) return after_failed_commit(st, written);
  note_change_counter();
  return {};
}

base::Outcome SqliteDriver::count_of(const char* sql, std::int64_t& count) {
  count = 0;
  cursor_end();
  Statement statement;
  const int prepared = statement.prepare(db_, sql, Statement::Life::OneUse);
  if (prepared != SQLITE_OK) return status_of(prepared, "count");
  auto use = statement.use();
  const int rc = use.step();
  if (rc == SQLITE_ROW) count = use.int64(0);
  return status_of(rc, "count");
}

base::Outcome SqliteDriver::count_records(std::int64_t& count) { return count_of("SELECT count(*) FROM card", count); }

// Undoes the open transaction; inside a batch that is the whole batch.
base::Outcome SqliteDriver::rollback() {
  // What was read inside the transaction may be gone with it.
  forget_recent();
  batch_ = indexes_deferred_ = false;
  batch_added_.clear();
  if (!db_) return {};
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return put_back_journal();
}

base::Outcome SqliteDriver::begin_batch() {
  if (!db_) return base::Outcome::failure(kFileNotOpen, "not open");
  if (read_only_) return base::Outcome::failure(kAccessDenied, "read-only");
  if (batch_) return base::Outcome::failure(kEngineFailure, "a batch is already open");
  base::Outcome st = prepare(statements_.max_recno, "SELECT max(recno) FROM card");
  if (!st.ok()) return st;
  cursor_end();
  std::int64_t highest = 0;
  {
    auto max = statements_.max_recno.use();
    const int rc = max.step();
    st = status_of(rc, "max");
    if (rc == SQLITE_ROW) highest = max.int64(0);
  }
  if (!st.ok()) return st;
  st = check_unchanged();
  if (st.ok()) st = count_records(batch_count_);
  if (st.ok()) st = exec("BEGIN IMMEDIATE");
  if (!st.ok()) return st;
  batch_highest_ = highest;
  batch_ = true;
  batch_added_.clear();
  indexes_deferred_ = false;
  batch_inserts_ = 0;
  bulk_at_ = highest / 4 > kBulkInserts ? highest / 4 : kBulkInserts;
  return {};
}

// Counts an insert of the batch; at the count that makes a bulk load of it,
// drops the key indexes, which the commit makes anew from every record.
base::Outcome SqliteDriver::count_batch_insert() {
  if (indexes_deferred_ || ++batch_inserts_ < bulk_at_) return {};
  std::string script;
  for (const Key* key : kCardKeys) script += "DROP INDEX " + sqlite::index_name(*key) + ";";
  const base::Outcome st = exec(script.c_str());
  if (st.ok()) indexes_deferred_ = true;
  return st;
}

base::Outcome SqliteDriver::commit_batch() {
  if (!batch_) return base::Outcome::failure(kFileNotOpen, "no batch is open");
  cursor_end();
  base::Outcome st;
  if (indexes_deferred_) {
    std::string script;
    for (const Key* key : kCardKeys) script += index_sql(*key) + ";";
    st = exec(script.c_str());
  }
  // The cards the batch inserted are one import of the history.
  if (st.ok()) st = keep_import(batch_added_);
  batch_added_.clear();
  // Another program's write in the meantime would be overwritten by the
  // commit: checked once more before it.
  if (st.ok()) st = check_unchanged();
  if (st.ok()) {
    st = exec("COMMIT");
    if (!st.ok()) {
      const std::int64_t count_was = batch_count_, highest_was = batch_highest_;
      return after_failed_commit(st, [this, count_was, highest_was] {
        std::int64_t count = 0, highest = 0;
        if (!count_records(count).ok() || !prepare(statements_.max_recno, "SELECT max(recno) FROM card").ok())
          return false;
        auto max = statements_.max_recno.use();
        if (max.step() != SQLITE_ROW) return false;
        highest = max.int64(0);
        return count != count_was || highest != highest_was;
      });
    }
  }
  if (!st.ok()) {
    rollback().ignore();
    return st;
  }
  batch_ = indexes_deferred_ = false;
  note_change_counter();
  return {};
}

base::Outcome SqliteDriver::rollback_batch() {
  cursor_end();
  // The batch is rolled back also when a failed write has undone it already:
  // what it could not put back is tried again, and told.
  return rollback();
}

}  // namespace gs::data
