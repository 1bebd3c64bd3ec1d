#include "data/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "data/error_codes.h"

namespace gs::data {

namespace {

constexpr const char* TABLE_SQL =
    "CREATE TABLE card(recno INTEGER PRIMARY KEY, rec BLOB NOT NULL CHECK(length(rec) = 60), "
    "k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB, k5 INTEGER, k6 BLOB, k7 INTEGER, "
    "rn INTEGER GENERATED ALWAYS AS (recno) VIRTUAL)";

std::string index_name(const Key& key) {
  std::string name = "card_";
  for (const char* c = key.name; *c; ++c) name += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  return name;  // card_by_sport
}

std::string key_column(const Key& key) { return "k" + std::to_string(key.number); }

// The SQL function gs_key(rec, n): the value that key n holds for the record,
// or NULL when the key leaves the record out.  Inserts, updates and BUILD all
// form key values through it, so they cannot disagree.
void gs_key_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int n = sqlite3_value_int(argv[1]);
  if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || sqlite3_value_bytes(argv[0]) != RECORD_LENGTH || n < 1 ||
      n > 7) {
    sqlite3_result_null(ctx);
    return;
  }
  CardRecord record;
  std::memcpy(record.bytes.data(), sqlite3_value_blob(argv[0]), RECORD_LENGTH);
  const Key& key = *CARD_KEYS[static_cast<std::size_t>(n - 1)];
  if (key_excludes(key, record)) {
    sqlite3_result_null(ctx);
    return;
  }
  const KeyValue v = key_value(key, record);
  if (v.numeric)
    sqlite3_result_int64(ctx, v.number);
  else
    sqlite3_result_blob(ctx, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
}

// Error code for an operating-system errno met while opening.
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

// Reads the 100-byte database header and tells whether the file is shorter
// than the header says it is (a truncated file).  Returns 0 when the file
// looks whole or is empty, else an OPEN code.
int check_header(const std::string& path, off_t size) {
  if (size == 0) return NO_ERROR;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return code_of_errno(errno);
  unsigned char h[100];
  const ssize_t got = ::pread(fd, h, sizeof h, 0);
  const int err = errno;
  ::close(fd);
  if (got < 0) return code_of_errno(err);
  if (got < static_cast<ssize_t>(sizeof h) || std::memcmp(h, "SQLite format 3", 16) != 0) return INVALID_DATA_FILE;
  auto be = [&h](int at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | h[at + i];
    return v;
  };
  std::uint64_t page_size = be(16, 2);
  if (page_size == 1) page_size = 65536;
  const std::uint64_t pages = be(28, 4);
  const bool size_valid = std::memcmp(h + 24, h + 92, 4) == 0 && pages != 0;
  if (size_valid && static_cast<std::uint64_t>(size) < pages * page_size)
    return INVALID_DATA_FILE;
  return NO_ERROR;
}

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

// Whether a journal file exists and may still hold a write to finish: it is
// not empty and its header's first byte is not zero.
bool journal_has_content(const std::string& journal) {
  const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // missing (nothing to remove) or unreadable (leave it)
  unsigned char first = 0;
  const ssize_t got = ::pread(fd, &first, 1, 0);
  ::close(fd);
  return got == 1 && first != 0;
}

bool hot_journal_present(const std::string& path) {
  struct stat st{};
  return ::stat((path + "-journal").c_str(), &st) == 0 && st.st_size > 0;
}

// Strips what distinguishes the key attributes in an index definition (the
// UNIQUE of a key without duplicates, the WHERE of a key that leaves empty
// values out), so that two definitions that differ only there compare equal.
std::string without_attributes(std::string sql) {
  const auto unique = sql.find("UNIQUE ");
  if (unique != std::string::npos) sql.erase(unique, 7);
  const auto where = sql.find(" WHERE ");
  if (where != std::string::npos) sql.erase(where);
  return sql;
}

void fsync_directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

SqliteDriver::SqliteDriver(const char* vfs) : vfs_(vfs) {}

SqliteDriver::~SqliteDriver() { close(); }

std::string SqliteDriver::index_sql(const Key& key) {
  const std::string k = key_column(key);
  std::string sql = "CREATE ";
  if (!(key.attributes & KEY_DUPLICATES)) sql += "UNIQUE ";
  sql += "INDEX " + index_name(key) + " ON card(" + k + ", rn)";
  if (!(key.attributes & KEY_INCLUDE_EMPTY)) sql += " WHERE " + k + " IS NOT NULL";
  return sql;
}

std::string SqliteDriver::layout_signature() {
  std::string s = "CARD " + std::to_string(RECORD_LENGTH);
  for (const Field* f : CARD_FIELDS) {
    s += ";" + std::string(f->name) + (f->type == FieldType::String ? " STRING " : " DECIMAL ") +
         std::to_string(f->offset) + " " + std::to_string(f->width);
    if (f->type == FieldType::Decimal) s += " " + std::to_string(f->integer_digits) + "." + std::to_string(f->decimals);
  }
  for (const Key* k : CARD_KEYS)
    s += ";" + std::to_string(k->number) + " " + k->name + " " + k->component->name + " " +
         std::to_string(k->attributes);
  return s;
}

Status SqliteDriver::status_of(int rc, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return {};
  std::string detail = std::string(what) + ": " + sqlite3_errstr(rc);
  if (db_) detail += std::string(" - ") + sqlite3_errmsg(db_);
  detail += " (" + std::to_string(rc) + ")";
  int code = ENGINE_FAILURE;
  switch (rc & 0xFF) {
    case SQLITE_FULL: code = DISK_FULL; break;
    case SQLITE_IOERR: {
      code = (rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ) ? READ_FAULT : WRITE_FAULT;
      if (rc == SQLITE_IOERR_NOMEM) code = ENGINE_FAILURE;
      // A write refused for want of room (the disk, or the largest file the
      // process may write) is a full disk to the user.
      if (code == WRITE_FAULT && db_ && out_of_room(sqlite3_db_filename(db_, "main"))) code = DISK_FULL;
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
    case SQLITE_CANTOPEN: code = db_ ? code_of_errno(sqlite3_system_errno(db_)) : ACCESS_DENIED; break;
    default: break;
  }
  return {code, detail};
}

Status SqliteDriver::exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  return status_of(rc, sql);
}

Status SqliteDriver::prepare(sqlite3_stmt*& slot, const std::string& sql) {
  if (slot) return {};
  const int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
  if (rc != SQLITE_OK) {
    slot = nullptr;
    return status_of(rc, "prepare");
  }
  return {};
}

void SqliteDriver::finalize_all() {
  cursor_ = nullptr;
  for (sqlite3_stmt** s : {&read_, &any_, &insert_, &delete_, &max_recno_, &take_freed_, &drop_freed_, &add_freed_,
                           &read_keys_, &after_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  for (auto& s : update_) {
    sqlite3_finalize(s);
    s = nullptr;
  }
  for (auto* table : {&cursor_sql_, &exists_sql_})
    for (auto& per_key : *table)
      for (auto& per_dir : per_key)
        for (auto& s : per_dir) {
          sqlite3_finalize(s);
          s = nullptr;
        }
}

void SqliteDriver::close() {
  if (!db_) return;
  finalize_all();
  const char* name = sqlite3_db_filename(db_, "main");
  const std::string journal = name && *name ? std::string(name) + "-journal" : std::string();
  const bool closed = sqlite3_close(db_) == SQLITE_OK;
  if (!closed) sqlite3_close_v2(db_);
  db_ = nullptr;
  read_only_ = false;
  batch_ = indexes_deferred_ = false;  // an open batch was rolled back by the close
  // After rolling back a journal left by a crash, the engine keeps the
  // journal file, emptied or with its header zeroed, instead of removing it.
  // Such a journal holds nothing to finish (the engine itself ignores a
  // journal whose first byte is zero), so it is removed; one with a live
  // header is left for the next start to finish the interrupted write.
  if (closed && !journal.empty() && !journal_has_content(journal)) ::unlink(journal.c_str());
}

int SqliteDriver::open_connection(const std::string& path, bool writable, std::string& detail) {
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, vfs_);
  if (rc != SQLITE_OK) {
    const Status st = status_of(rc, "open");
    detail = st.detail;
    close();
    return st.code;
  }
  read_only_ = !writable;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_create_function(db_, "gs_key", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                          gs_key_function, nullptr, nullptr);
  // Exclusive locking: the lock taken below is held until the file is closed,
  // so a second copy of the program meets a locked file; the kernel drops the
  // lock if this program dies.  Full synchronous commits make every write
  // durable before it returns; the journal is truncated to nothing after each
  // write and deleted at close.
  for (const char* pragma : {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA synchronous=FULL",
                             "PRAGMA journal_size_limit=0", "PRAGMA cache_size=-16384"}) {
    const Status st = exec(pragma);
    if (!st.ok()) {
      detail = st.detail;
      close();
      return st.code;
    }
  }
  // Take the lock now: exclusive for a writable file, shared for a read-only one.
  const Status st = writable ? exec("BEGIN EXCLUSIVE; COMMIT") : exec("SELECT count(*) FROM sqlite_schema");
  if (!st.ok()) {
    detail = st.detail;
    if (writable) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    close();
    return st.code;
  }
  return NO_ERROR;
}

// Tells whether the open database is a card file made for this declaration.
int SqliteDriver::check_file(OpenMode mode, std::string& detail) {
  auto single_int = [this](const char* sql, std::int64_t& out) -> Status {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) out = sqlite3_column_int64(s, 0);
    }
    const Status st = status_of(rc, sql);
    sqlite3_finalize(s);
    return st;
  };
  std::int64_t pages = 0, app = 0, version = 0;
  Status st = single_int("PRAGMA page_count", pages);
  if (st.ok() && pages == 0) return FILE_NOT_FOUND;  // an empty file holds no card file yet
  if (st.ok()) st = single_int("PRAGMA application_id", app);
  if (st.ok()) st = single_int("PRAGMA user_version", version);
  if (!st.ok()) {
    detail = st.detail;
    return st.code == FILE_LOCKED ? FILE_LOCKED : INVALID_DATA_FILE;
  }
  if (app != APPLICATION_ID) {
    detail = "application_id " + std::to_string(app);
    return INVALID_DATA_FILE;
  }
  std::map<std::string, std::string> schema;
  {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT name, sql FROM sqlite_schema WHERE sql IS NOT NULL", -1, &s, nullptr);
    if (rc == SQLITE_OK)
      while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        schema[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    st = status_of(rc, "schema");
    sqlite3_finalize(s);
    if (!st.ok()) {
      detail = st.detail;
      return INVALID_DATA_FILE;
    }
  }
  if (!schema.count("card") || !schema.count("freed") || !schema.count("layout")) {
    detail = "tables missing";
    return INVALID_DATA_FILE;
  }
  if (version != FORMAT_VERSION) {
    detail = "format version " + std::to_string(version);
    return INVALID_DATA_FILE_MATCH;
  }
  std::string signature;
  {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT signature FROM layout", -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW)
      signature = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    st = status_of(rc, "layout");
    sqlite3_finalize(s);
    if (!st.ok()) {
      detail = st.detail;
      return INVALID_DATA_FILE;
    }
  }
  if (signature != layout_signature() || schema["card"] != TABLE_SQL) {
    detail = "declared for: " + signature;
    return INVALID_DATA_FILE_MATCH;
  }
  if (mode == OpenMode::ForBuild) return NO_ERROR;
  bool missing = false;
  int differs = NO_ERROR;
  for (const Key* key : CARD_KEYS) {
    const auto it = schema.find(index_name(*key));
    if (it == schema.end()) {
      missing = true;
      continue;
    }
    const std::string expected = index_sql(*key);
    if (it->second == expected) continue;
    detail = "index " + it->first + ": " + it->second;
    if (without_attributes(it->second) == without_attributes(expected))
      differs = INVALID_KEY_DECLARATION;
    else if (differs == NO_ERROR)
      differs = INVALID_KEY_FILE;
  }
  // A missing index comes first: rebuilding makes every index anew, the
  // differing ones too.
  if (missing) {
    detail = "an index is missing";
    return KEY_FILE_MUST_BE_REBUILT;
  }
  return differs;
}

int SqliteDriver::open(const std::string& path, OpenMode mode, std::string& detail) {
  if (db_) return FILE_ALREADY_OPEN;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    detail = std::strerror(err);
    if (err == ENOENT) {
      // The file is missing; when its directory is missing too, the path is.
      const auto slash = path.rfind('/');
      struct stat dir{};
      if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &dir) != 0)
        return PATH_NOT_FOUND;
      return FILE_NOT_FOUND;
    }
    return code_of_errno(err);
  }
  if (S_ISDIR(st.st_mode)) {
    detail = "a directory";
    return ACCESS_DENIED;
  }
  // A file whose permission bits allow nobody to read it is denied, and one
  // that nobody may write is opened for reading only, even for a user (root)
  // whom the system would let through: the marks on the file are honoured.
  if ((st.st_mode & 0444) == 0 || ::access(path.c_str(), R_OK) != 0) {
    detail = "not readable";
    return ACCESS_DENIED;
  }
  const bool writable = (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
  const bool hot = hot_journal_present(path);
  if (st.st_size == 0 && !hot) {
    detail = "empty file";  // holds no card file yet: CREATE makes one there
    return FILE_NOT_FOUND;
  }
  if (!hot) {
    const int header = check_header(path, st.st_size);
    if (header != NO_ERROR) {
      detail = "header";
      return header;
    }
  }
  int code = open_connection(path, writable, detail);
  if (code != NO_ERROR) return code;
  code = check_file(mode, detail);
  if (code != NO_ERROR) {
    close();
    return code;
  }
  return writable ? NO_ERROR : FILE_OPENED_READ_ONLY;
}

Status SqliteDriver::create(const std::string& path) {
  if (db_) return {FILE_ALREADY_OPEN, "already open"};
  struct stat st{};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && st.st_size > 0) {
    // A file is there: never write over it.  Open it as OPEN does.
    std::string detail;
    const int code = open(path, OpenMode::Normal, detail);
    if (code == FILE_NOT_FOUND) {
      // It holds no database yet (a creation cut short): make it below.
    } else {
      return {code, detail};
    }
  }
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                           vfs_);
  if (rc != SQLITE_OK) {
    const Status fail = status_of(rc, "create");
    close();
    return fail;
  }
  close();  // the file now exists; open it the ordinary way, with the lock
  std::string detail;
  Status made;
  if (open_connection(path, true, detail) != NO_ERROR) {
    made = {ACCESS_DENIED, detail};
  } else {
    std::string script = "BEGIN EXCLUSIVE;";
    script += TABLE_SQL;
    script += ";CREATE TABLE freed(seq INTEGER PRIMARY KEY, recno INTEGER NOT NULL UNIQUE)";
    script += ";CREATE TABLE layout(signature TEXT NOT NULL)";
    for (const Key* key : CARD_KEYS) script += ";" + index_sql(*key);
    script += ";INSERT INTO layout VALUES('" + layout_signature() + "')";
    script += ";PRAGMA application_id=" + std::to_string(APPLICATION_ID);
    script += ";PRAGMA user_version=" + std::to_string(FORMAT_VERSION);
    script += ";COMMIT";
    made = exec(script.c_str());
    if (!made.ok()) rollback();
  }
  if (!made.ok()) {
    close();
    if (!existed) ::unlink(path.c_str());
    return made;
  }
  fsync_directory_of(path);
  return {};
}

Status SqliteDriver::build() {
  if (!db_) return {FILE_NOT_OPEN, "not open"};
  if (read_only_) return {ACCESS_DENIED, "read-only"};
  cursor_end();
  std::string script = "BEGIN IMMEDIATE;";
  for (const Key* key : CARD_KEYS) script += "DROP INDEX IF EXISTS " + index_name(*key) + ";";
  // Key values are derived from the records: put right any that disagree.
  std::string set, where;
  for (const Key* key : CARD_KEYS) {
    const std::string k = key_column(*key), v = "gs_key(rec, " + std::to_string(key->number) + ")";
    set += (set.empty() ? "" : ", ") + k + " = " + v;
    where += (where.empty() ? "" : " OR ") + k + " IS NOT " + v;
  }
  script += "UPDATE card SET " + set + " WHERE " + where + ";";
  for (const Key* key : CARD_KEYS) script += index_sql(*key) + ";";
  script += "COMMIT";
  const Status st = exec(script.c_str());
  if (!st.ok()) rollback();
  return st;
}

// Each write is a transaction of its own, except inside a batch, whose
// transaction holds them all.
Status SqliteDriver::begin() {
  cursor_end();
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
  Status st = prepare(max_recno_, "SELECT max(recno) FROM card");
  if (!st.ok()) return st;
  cursor_end();
  const int rc = sqlite3_step(max_recno_);
  st = status_of(rc, "max");
  const std::int64_t highest = rc == SQLITE_ROW ? sqlite3_column_int64(max_recno_, 0) : 0;
  sqlite3_reset(max_recno_);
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
  for (const Key* key : CARD_KEYS) script += "DROP INDEX " + index_name(*key) + ";";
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

Status SqliteDriver::has_records(bool& any) {
  Status st = prepare(any_, "SELECT EXISTS(SELECT 1 FROM card)");
  if (!st.ok()) return st;
  const int rc = sqlite3_step(any_);
  any = rc == SQLITE_ROW && sqlite3_column_int(any_, 0) != 0;
  st = status_of(rc, "has_records");
  sqlite3_reset(any_);
  return st;
}

Status SqliteDriver::row_of(sqlite3_stmt* stmt, Row& row) {
  if (sqlite3_column_bytes(stmt, 1) != RECORD_LENGTH) return {INVALID_DATA_FILE, "record of the wrong length"};
  row.recno = sqlite3_column_int64(stmt, 0);
  std::memcpy(row.record.bytes.data(), sqlite3_column_blob(stmt, 1), RECORD_LENGTH);
  return {};
}

Status SqliteDriver::read(std::int64_t recno, Row& row, bool& found) {
  found = false;
  Status st = prepare(read_, "SELECT recno, rec FROM card WHERE recno = ?1");
  if (!st.ok()) return st;
  sqlite3_bind_int64(read_, 1, recno);
  const int rc = sqlite3_step(read_);
  st = status_of(rc, "read");
  if (rc == SQLITE_ROW) {
    st = row_of(read_, row);
    found = st.ok();
  }
  sqlite3_reset(read_);
  return st;
}

Status SqliteDriver::insert(const CardRecord& record, std::int64_t& recno) {
  if (read_only_) return {ACCESS_DENIED, "read-only"};
  std::string sql = "INSERT INTO card(recno, rec";
  for (const Key* key : CARD_KEYS) sql += ", " + key_column(*key);
  sql += ") VALUES (?1, ?2";
  for (const Key* key : CARD_KEYS) sql += ", gs_key(?2, " + std::to_string(key->number) + ")";
  sql += ")";
  Status st = prepare(insert_, sql);
  if (st.ok()) st = prepare(take_freed_, "SELECT seq, recno FROM freed ORDER BY seq DESC LIMIT 1");
  if (st.ok()) st = prepare(drop_freed_, "DELETE FROM freed WHERE seq = ?1");
  if (st.ok()) st = prepare(max_recno_, "SELECT max(recno) FROM card");
  if (st.ok()) st = begin();
  if (!st.ok()) return st;

  // The most recently freed number first; else one past the highest in use.
  int rc = sqlite3_step(take_freed_);
  st = status_of(rc, "freed");
  recno = 0;
  if (rc == SQLITE_ROW) {
    const std::int64_t seq = sqlite3_column_int64(take_freed_, 0);
    recno = sqlite3_column_int64(take_freed_, 1);
    sqlite3_reset(take_freed_);
    sqlite3_bind_int64(drop_freed_, 1, seq);
    st = status_of(sqlite3_step(drop_freed_), "freed");
    sqlite3_reset(drop_freed_);
  } else {
    sqlite3_reset(take_freed_);
    if (st.ok()) {
      rc = sqlite3_step(max_recno_);
      st = status_of(rc, "max");
      if (rc == SQLITE_ROW) recno = sqlite3_column_int64(max_recno_, 0) + 1;
      sqlite3_reset(max_recno_);
      if (st.ok() && recno > 2147483647) st = {RECORD_NUMBERS_EXHAUSTED, "no record number left"};
    }
  }
  if (st.ok()) {
    sqlite3_bind_int64(insert_, 1, recno);
    sqlite3_bind_blob(insert_, 2, record.bytes.data(), RECORD_LENGTH, SQLITE_STATIC);
    st = status_of(sqlite3_step(insert_), "insert");
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
  }
  if (st.ok() && batch_) st = count_batch_insert();
  if (st.ok()) st = commit();
  if (!st.ok()) rollback();
  return st;
}

Status SqliteDriver::update(std::int64_t recno, const CardRecord& record, bool& found) {
  found = false;
  if (read_only_) return {ACCESS_DENIED, "read-only"};
  Status st = begin();
  if (!st.ok()) return st;
  Row old;
  st = read(recno, old, found);
  if (st.ok() && found) {
    // Only the keys whose values change are rewritten.
    unsigned mask = 0;
    for (const Key* key : CARD_KEYS) {
      const bool was_out = key_excludes(*key, old.record), is_out = key_excludes(*key, record);
      if (was_out != is_out || (!is_out && !(key_value(*key, old.record) == key_value(*key, record))))
        mask |= 1u << (key->number - 1);
    }
    std::string sql = "UPDATE card SET rec = ?2";
    for (const Key* key : CARD_KEYS)
      if (mask & (1u << (key->number - 1)))
        sql += ", " + key_column(*key) + " = gs_key(?2, " + std::to_string(key->number) + ")";
    sql += " WHERE recno = ?1";
    st = prepare(update_[mask], sql);
    if (st.ok()) {
      sqlite3_bind_int64(update_[mask], 1, recno);
      sqlite3_bind_blob(update_[mask], 2, record.bytes.data(), RECORD_LENGTH, SQLITE_STATIC);
      st = status_of(sqlite3_step(update_[mask]), "update");
      sqlite3_reset(update_[mask]);
      sqlite3_clear_bindings(update_[mask]);
    }
  }
  if (st.ok() && found) st = commit();
  if (!st.ok() || (!found && !batch_)) rollback();
  return st;
}

Status SqliteDriver::remove(std::int64_t recno, bool& found) {
  found = false;
  if (read_only_) return {ACCESS_DENIED, "read-only"};
  Status st = prepare(delete_, "DELETE FROM card WHERE recno = ?1");
  if (st.ok()) st = prepare(add_freed_, "INSERT OR REPLACE INTO freed(recno) VALUES (?1)");
  if (st.ok()) st = begin();
  if (!st.ok()) return st;
  sqlite3_bind_int64(delete_, 1, recno);
  st = status_of(sqlite3_step(delete_), "delete");
  sqlite3_reset(delete_);
  found = st.ok() && sqlite3_changes(db_) == 1;
  if (st.ok() && found) {
    sqlite3_bind_int64(add_freed_, 1, recno);
    st = status_of(sqlite3_step(add_freed_), "free");
    sqlite3_reset(add_freed_);
  }
  if (st.ok() && found) st = commit();
  if (!st.ok() || (!found && !batch_)) rollback();
  return st;
}

Status SqliteDriver::bind_entry(sqlite3_stmt* stmt, const Entry& entry) {
  int rc = entry.value.numeric
               ? sqlite3_bind_int64(stmt, 1, entry.value.number)
               : sqlite3_bind_blob(stmt, 1, entry.value.text.data(), static_cast<int>(entry.value.text.size()),
                                   SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 2, entry.recno);
  return status_of(rc, "bind");
}

namespace {

// The ordering condition and ORDER BY of a walk in direction `dir` from an
// entry, for the key column k.
std::string walk_condition(const std::string& k, Direction dir, From from) {
  std::string sql = k + " IS NOT NULL";
  if (from != From::End) {
    const char* op = dir == Direction::Forward ? (from == From::Beyond ? ">" : ">=") : (from == From::Beyond ? "<" : "<=");
    sql += " AND (" + k + ", rn) " + op + " (?1, ?2)";
  }
  return sql;
}

}  // namespace

Status SqliteDriver::cursor_start(const Key& key, Direction dir, From from, const Entry& entry) {
  cursor_end();
  auto& slot = cursor_sql_[static_cast<std::size_t>(key.number - 1)][dir == Direction::Forward ? 0 : 1]
                          [static_cast<std::size_t>(from)];
  const std::string k = key_column(key);
  const char* order = dir == Direction::Forward ? "" : " DESC";
  Status st = prepare(slot, "SELECT rn, rec FROM card WHERE " + walk_condition(k, dir, from) + " ORDER BY " + k +
                                order + ", rn" + order);
  if (!st.ok()) return st;
  if (from != From::End) {
    st = bind_entry(slot, entry);
    if (!st.ok()) return st;
  }
  cursor_ = slot;
  return {};
}

Status SqliteDriver::cursor_step(bool& has, Row& row) {
  has = false;
  if (!cursor_) return {};
  const int rc = sqlite3_step(cursor_);
  if (rc == SQLITE_ROW) {
    const Status st = row_of(cursor_, row);
    has = st.ok();
    return st;
  }
  const Status st = status_of(rc, "walk");
  cursor_end();
  return st;
}

Status SqliteDriver::read_after(std::int64_t after, Row& row, bool& found) {
  found = false;
  Status st = prepare(after_, "SELECT recno, rec FROM card WHERE recno > ?1 ORDER BY recno");
  if (!st.ok()) return st;
  // Asked for the number after the one just read: the running walk goes on.
  if (cursor_ != after_ || after != after_last_) {
    cursor_end();
    sqlite3_bind_int64(after_, 1, after);
    cursor_ = after_;
  }
  const int rc = sqlite3_step(after_);
  if (rc == SQLITE_ROW) {
    st = row_of(after_, row);
    found = st.ok();
    after_last_ = row.recno;
    if (!found) cursor_end();
    return st;
  }
  st = status_of(rc, "read_after");
  cursor_end();
  return st;
}

void SqliteDriver::cursor_end() {
  if (!cursor_) return;
  sqlite3_reset(cursor_);
  cursor_ = nullptr;
}

Status SqliteDriver::entry_exists(const Key& key, Direction dir, From from, const Entry& entry, bool& exists) {
  exists = false;
  auto& slot = exists_sql_[static_cast<std::size_t>(key.number - 1)][dir == Direction::Forward ? 0 : 1]
                          [static_cast<std::size_t>(from)];
  Status st = prepare(slot, "SELECT EXISTS(SELECT 1 FROM card WHERE " +
                                walk_condition(key_column(key), dir, from) + ")");
  if (!st.ok()) return st;
  if (from != From::End) {
    st = bind_entry(slot, entry);
    if (!st.ok()) return st;
  }
  const int rc = sqlite3_step(slot);
  exists = rc == SQLITE_ROW && sqlite3_column_int(slot, 0) != 0;
  st = status_of(rc, "exists");
  sqlite3_reset(slot);
  return st;
}

}  // namespace gs::data
