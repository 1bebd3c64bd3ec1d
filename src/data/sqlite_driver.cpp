// The SQLite driver's engine results, transactions and batches.
#include "data/sqlite_driver.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "data/error_codes.h"
#include "data/sqlite_common.h"

namespace gs::data {

namespace sqlite {

namespace {

// Whether a write to the data file, or to its journal beside it, may have
// failed for want of room: the file system is (nearly) full, or a file is at
// the largest size that this process may write.  The engine does not keep the
// system's own error for a failed write, so the room is measured afterwards.
bool out_of_room(const char* path) {
  if (!path || !*path) return false;
  constexpr std::uint64_t slack = 64 * 1024;  // a few pages: what one write may need
  struct statvfs fs{};
  if (::statvfs(path, &fs) == 0 && static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < slack) return true;
  rlimit lim{};
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return false;
  for (const std::string& file : {std::string(path), std::string(path) + "-journal"}) {
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) + slack > lim.rlim_cur) return true;
  }
  return false;
}

}  // namespace

int code_of_errno(int err) {
  switch (err) {
    case ENOENT: return FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return TOO_MANY_OPEN_FILES;
    default: return ACCESS_DENIED;
  }
}

Status engine_status(sqlite3* db, int rc, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return {};
  std::string detail = std::string(what) + ": " + sqlite3_errstr(rc);
  if (db) detail += std::string(" - ") + sqlite3_errmsg(db);
  detail += " (" + std::to_string(rc) + ")";
  int code = ENGINE_FAILURE;
  switch (rc & 0xFF) {
    case SQLITE_FULL: code = DISK_FULL; break;
    case SQLITE_IOERR: {
      code = (rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ) ? READ_FAULT : WRITE_FAULT;
      if (rc == SQLITE_IOERR_NOMEM) code = ENGINE_FAILURE;
      // A write refused for want of room (the disk, or the largest file the
      // process may write) is a full disk to the user.
      if (code == WRITE_FAULT && db && out_of_room(sqlite3_db_filename(db, "main"))) code = DISK_FULL;
      break;
    }
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: code = INVALID_DATA_FILE; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: code = FILE_LOCKED; break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: code = ACCESS_DENIED; break;
    case SQLITE_CANTOPEN: code = db ? code_of_errno(sqlite3_system_errno(db)) : ACCESS_DENIED; break;
    default: break;
  }
  return {code, detail};
}

}  // namespace sqlite

SqliteDriver::SqliteDriver(const char* vfs) : vfs_(vfs) {}

SqliteDriver::~SqliteDriver() { close(); }

Status SqliteDriver::status_of(int rc, const char* what) { return sqlite::engine_status(db_, rc, what); }

Status SqliteDriver::exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  return status_of(rc, sql);
}

Status SqliteDriver::prepare(Statement& statement, const std::string& sql) {
  if (statement.prepared()) return {};
  return status_of(statement.prepare(db_, sql), "prepare");
}

// Each write is a transaction of its own, except inside a batch, whose
// transaction holds them all.
Status SqliteDriver::begin() {
  cursor_end();
  forget_recent();
  if (batch_) return {};
  return exec("BEGIN IMMEDIATE");
}

Status SqliteDriver::commit() { return batch_ ? Status{} : exec("COMMIT"); }

// Undoes the open transaction; inside a batch that is the whole batch.
void SqliteDriver::rollback() {
  batch_ = indexes_deferred_ = false;
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Status SqliteDriver::begin_batch() {
  if (!db_) return {FILE_NOT_OPEN, "not open"};
  if (read_only_) return {ACCESS_DENIED, "read-only"};
  if (batch_) return {ENGINE_FAILURE, "a batch is already open"};
  Status st = prepare(statements_.max_recno, "SELECT max(recno) FROM card");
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
  st = exec("BEGIN IMMEDIATE");
  if (!st.ok()) return st;
  batch_ = true;
  indexes_deferred_ = false;
  batch_inserts_ = 0;
  bulk_at_ = highest / 4 > BULK_INSERTS ? highest / 4 : BULK_INSERTS;
  return {};
}

// Counts an insert of the batch; at the count that makes a bulk load of it,
// drops the key indexes, which the commit makes anew from every record.
Status SqliteDriver::count_batch_insert() {
  if (indexes_deferred_ || ++batch_inserts_ < bulk_at_) return {};
  std::string script;
  for (const Key* key : CARD_KEYS) script += "DROP INDEX " + sqlite::index_name(*key) + ";";
  const Status st = exec(script.c_str());
  if (st.ok()) indexes_deferred_ = true;
  return st;
}

Status SqliteDriver::commit_batch() {
  if (!batch_) return {FILE_NOT_OPEN, "no batch is open"};
  cursor_end();
  Status st;
  if (indexes_deferred_) {
    std::string script;
    for (const Key* key : CARD_KEYS) script += index_sql(*key) + ";";
    st = exec(script.c_str());
  }
  if (st.ok()) st = exec("COMMIT");
  if (!st.ok()) {
    rollback();
    return st;
  }
  batch_ = indexes_deferred_ = false;
  return {};
}

void SqliteDriver::rollback_batch() {
  cursor_end();
  if (batch_) rollback();
}

}  // namespace gs::data
