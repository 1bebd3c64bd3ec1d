#include "data/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <span>

#include "data/error_codes.h"
#include "data/packed_decimal.h"

namespace gs::data {

namespace {

constexpr const char* TABLE_SQL =
    "CREATE TABLE card(recno INTEGER PRIMARY KEY, rec BLOB NOT NULL CHECK(length(rec) = 60), "
    "k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB, k5 INTEGER, k6 BLOB, k7 INTEGER, "
    "rn INTEGER GENERATED ALWAYS AS (recno) VIRTUAL)";

constexpr const char* FREED_SQL = "CREATE TABLE freed(seq INTEGER PRIMARY KEY, recno INTEGER NOT NULL UNIQUE)";
constexpr const char* LAYOUT_SQL = "CREATE TABLE layout(signature TEXT NOT NULL)";

// The highest record number: record numbers are positive 32-bit numbers.
constexpr std::int64_t HIGHEST_RECNO = 2147483647;

// A text column as a string, every byte of it (an embedded zero byte
// included); empty for NULL.
std::string column_string(sqlite3_stmt* s, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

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

// What the 100-byte database header says, judged before the engine reads
// the file: 0 when the file looks whole and of a format this layer writes,
// else an OPEN code.  `write_refused` is set when the header asks writers to
// keep out (a write-version this engine does not know): the file can only be
// read.
int judge_header(const unsigned char* h, std::size_t got, off_t size, bool& write_refused) {
  write_refused = false;
  if (got < 100 || std::memcmp(h, "SQLite format 3", 16) != 0) return INVALID_DATA_FILE;
  auto be = [h](int at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | h[at + i];
    return v;
  };
  std::uint64_t page_size = be(16, 2);
  if (page_size == 1) page_size = 65536;
  const std::uint64_t pages = be(28, 4);
  const bool size_valid = std::memcmp(h + 24, h + 92, 4) == 0 && pages != 0;
  if (size_valid && static_cast<std::uint64_t>(size) < pages * page_size) return INVALID_DATA_FILE;
  // Read-version (byte 19) and write-version (byte 18): 1 for a rollback
  // journal, 2 for a write-ahead log.  A higher read-version is a format that
  // cannot be read at all; a higher write-version may be read, not written.
  if (h[19] < 1 || h[19] > 2 || h[18] < 1) return INVALID_DATA_FILE;
  if (h[18] > 2) write_refused = true;
  // The schema format number (bytes 44-47): 1 to 4, or 0 in a file that
  // holds no schema yet.
  if (be(44, 4) > 4) return INVALID_DATA_FILE;
  return NO_ERROR;
}

// Reads the header of the file at `path` and judges it (judge_header).  An
// empty file passes: it holds no card file yet.  Must not be called while the
// engine holds the file open: closing a second descriptor of a file drops the
// process's locks on it.
int check_header(const std::string& path, off_t size, bool& write_refused) {
  write_refused = false;
  if (size == 0) return NO_ERROR;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return code_of_errno(errno);
  unsigned char h[100];
  const ssize_t got = ::pread(fd, h, sizeof h, 0);
  const int err = errno;
  ::close(fd);
  if (got < 0) return code_of_errno(err);
  return judge_header(h, static_cast<std::size_t>(got), size, write_refused);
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

// A write beyond the largest file this process may write (ulimit -f) raises
// SIGXFSZ, which would end the program on the spot.  Ignored, the write fails
// with EFBIG instead, and the failure takes the ordinary way: a full disk,
// the orderly stop, the error log.  Done at every opening of a file (a
// system call), so that it holds whatever was done to the signal meanwhile.
void ignore_file_size_signal() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// The file that `path` names, its symbolic links followed: where the engine
// reads and writes, and makes the journal beside.  `path` itself when it
// names nothing yet.
std::string real_path(const std::string& path) {
  std::string real = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  return real;
}

// The directory that holds the file `path` names.
std::string directory_of(const std::string& path) {
  const std::string real = real_path(path);
  const auto slash = real.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : real.substr(0, slash));
}

void fsync_directory_of(const std::string& path) {
  const std::string dir = directory_of(path);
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
                           &in_use_, &read_keys_, &after_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  for (auto& s : update_) {
    sqlite3_finalize(s);
    s = nullptr;
  }
  for (auto& per_key : probe_sql_)
    for (auto& s : per_key) {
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
  forget_recent();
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
  ignore_file_size_signal();
  // A symbolic link is followed: the engine opens the file it names and keeps
  // the journal beside that file.
  // One thread uses the connection, so the engine's per-call locking of it
  // (taken on every column read) is left out.
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, vfs_);
  if (rc != SQLITE_OK) {
    const Status st = status_of(rc, "open");
    detail = st.detail;
    close();
    return st.code;
  }
  read_only_ = !writable;
  sqlite3_extended_result_codes(db_, 1);
  // Nothing stored in a file may run: no schema-borne SQL functions, no
  // triggers or views, and the schema itself cannot be written through SQL.
  // The schema check at OPEN refuses such objects; these settings make sure
  // the engine could not run them even before that check.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  // gs_key may be called from this layer's own statements only, never from
  // anything a file holds.
  sqlite3_create_function(db_, "gs_key", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                          gs_key_function, nullptr, nullptr);
  // Exclusive locking: the lock taken below is held until the file is closed,
  // so a second copy of the program meets a locked file; the kernel drops the
  // lock if this program dies.  Full synchronous commits make every write
  // durable before it returns; the journal is truncated to nothing after each
  // write and deleted at close.
  for (const char* pragma : {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA synchronous=FULL",
                             "PRAGMA journal_size_limit=0", "PRAGMA cache_size=-16384",
                             "PRAGMA cell_size_check=ON"}) {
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

// Tells whether the open database is a card file made for this declaration,
// and nothing more: exactly the tables, columns and indexes that CREATE makes
// (the schema is small, so this costs the same for any number of cards), and
// one well-formed layout row.  Returns 0 or an OPEN code: 36 for anything
// this layer did not make, 27 for a card file of another format or
// declaration, and, unless `mode` is ForBuild, 46 / 38 / 42 for the key
// indexes.  `detail` tells what was found.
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

  // Every object of the schema, by name: type, table and SQL text.
  struct Object {
    std::string type, table, sql;
    bool has_sql = false;
  };
  std::map<std::string, Object> schema;
  {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &s, nullptr);
    bool well_formed = true;
    if (rc == SQLITE_OK)
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int i = 0; i < 3; ++i) well_formed = well_formed && sqlite3_column_type(s, i) == SQLITE_TEXT;
        const int sql_type = sqlite3_column_type(s, 3);
        well_formed = well_formed && (sql_type == SQLITE_TEXT || sql_type == SQLITE_NULL);
        if (!well_formed) break;
        Object& o = schema[column_string(s, 1)];
        o.type = column_string(s, 0);
        o.table = column_string(s, 2);
        o.has_sql = sql_type == SQLITE_TEXT;
        o.sql = column_string(s, 3);
      }
    st = status_of(rc, "schema");
    sqlite3_finalize(s);
    if (!st.ok() || !well_formed) {
      detail = st.ok() ? "a schema entry of the wrong type" : st.detail;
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
  // What CREATE makes besides the key indexes, and nothing else: no other
  // table, index, view or trigger.
  struct Made {
    const char* name;
    const char* type;
    const char* table;
    const char* sql;  // nullptr: an index the engine makes for a constraint
  };
  const Made made[] = {
      {"card", "table", "card", TABLE_SQL},
      {"freed", "table", "freed", FREED_SQL},
      {"sqlite_autoindex_freed_1", "index", "freed", nullptr},
      {"layout", "table", "layout", LAYOUT_SQL},
  };
  for (const auto& [name, o] : schema) {
    bool ours = false;
    for (const Made& m : made) ours = ours || name == m.name;
    for (const Key* key : CARD_KEYS) ours = ours || (name == index_name(*key) && o.type == "index" && o.table == "card");
    if (!ours) {
      detail = o.type + " " + name + " is not part of a card file";
      return INVALID_DATA_FILE;
    }
  }
  for (const Made& m : made) {
    const auto it = schema.find(m.name);
    if (it == schema.end() || it->second.type != m.type || it->second.table != m.table ||
        it->second.has_sql != (m.sql != nullptr)) {
      detail = std::string(m.name) + " is not as a card file has it";
      return INVALID_DATA_FILE;
    }
    if (m.sql && it->second.sql != m.sql && std::string(m.name) != "card") {
      detail = "table " + it->first + ": " + it->second.sql;
      return INVALID_DATA_FILE;
    }
  }

  // The layout: one row, a text without stray bytes.
  std::string signature;
  {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT signature FROM layout LIMIT 2", -1, &s, nullptr);
    int rows = 0;
    bool text = false;
    if (rc == SQLITE_OK)
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (++rows == 1) {
          text = sqlite3_column_type(s, 0) == SQLITE_TEXT;
          signature = column_string(s, 0);
        }
      }
    st = status_of(rc, "layout");
    sqlite3_finalize(s);
    if (!st.ok()) {
      detail = st.detail;
      return INVALID_DATA_FILE;
    }
    if (rows != 1 || !text || signature.find('\0') != std::string::npos) {
      detail = "layout: " + std::to_string(rows) + " rows" + (text ? "" : ", not a text");
      return INVALID_DATA_FILE;
    }
  }
  if (signature != layout_signature() || schema["card"].sql != TABLE_SQL) {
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
    if (it->second.sql == expected) continue;
    detail = "index " + it->first + ": " + it->second.sql;
    if (without_attributes(it->second.sql) == without_attributes(expected))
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
  // Writing needs the file and its directory, where the journal is made
  // beside it; the marks on both are honoured as above.
  const std::string dir = directory_of(path);
  struct stat dst{};
  bool writable = (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0 && ::stat(dir.c_str(), &dst) == 0 &&
                  (dst.st_mode & 0222) != 0 && ::access(dir.c_str(), W_OK | X_OK) == 0;
  const bool hot = hot_journal_present(real_path(path));  // the journal lies beside the file itself
  if (st.st_size == 0 && !hot) {
    detail = "empty file";  // holds no card file yet: CREATE makes one there
    return FILE_NOT_FOUND;
  }
  if (!hot) {
    // With a journal to finish the header may be stale until the engine has
    // put the interrupted write back; it is judged after that, below.
    bool write_refused = false;
    const int header = check_header(path, st.st_size, write_refused);
    if (header != NO_ERROR) {
      detail = "header";
      return header;
    }
    writable = writable && !write_refused;
  }
  int code = open_connection(path, writable, detail);
  if (code != NO_ERROR) return code;
  code = check_file(mode, detail);
  if (hot && (code == NO_ERROR || code == KEY_FILE_MUST_BE_REBUILT)) {
    bool write_refused = false;
    const int header = header_after_recovery(write_refused);
    if (header != NO_ERROR) {
      detail = "header";
      code = header;
    }
    if (write_refused) read_only_ = writable = false;
  }
  // A file that can only be read is reported as such first: a missing index
  // could not be rebuilt in it anyway.
  if (!writable && code == KEY_FILE_MUST_BE_REBUILT) code = NO_ERROR;
  if (code != NO_ERROR) {
    close();
    return code;
  }
  return writable ? NO_ERROR : FILE_OPENED_READ_ONLY;
}

// Judges the header of the open file as check_header() does, reading it
// through the engine (the engine holds the file's lock).
int SqliteDriver::header_after_recovery(bool& write_refused) {
  write_refused = false;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return INVALID_DATA_FILE;
  sqlite3_int64 size = 0;
  unsigned char h[100] = {};
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return INVALID_DATA_FILE;
  if (size == 0) return NO_ERROR;
  const int rc = file->pMethods->xRead(file, h, sizeof h, 0);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return INVALID_DATA_FILE;
  return judge_header(h, rc == SQLITE_OK ? sizeof h : 0, static_cast<off_t>(size), write_refused);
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
  ignore_file_size_signal();
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs_);
  if (rc != SQLITE_OK) {
    const Status fail = status_of(rc, "create");
    close();
    if (!existed) ::unlink(real_path(path).c_str());  // the engine may have made it before failing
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
    script += std::string(";") + FREED_SQL;
    script += std::string(";") + LAYOUT_SQL;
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
    if (!existed) ::unlink(real_path(path).c_str());
    return made;
  }
  fsync_directory_of(path);
  return {};
}

Status SqliteDriver::build() {
  if (!db_) return {FILE_NOT_OPEN, "not open"};
  if (read_only_) return {ACCESS_DENIED, "read-only"};
  cursor_end();
  forget_recent();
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
  // A freed entry that no ADD could use (not a record number, or one that a
  // record holds) is dropped, as ADD itself would drop it.
  script += "DELETE FROM freed WHERE typeof(recno) != 'integer' OR recno < 1 OR recno > " +
            std::to_string(HIGHEST_RECNO) + " OR recno IN (SELECT recno FROM card);";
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

namespace {

// The columns that every read of rows selects, in this order: the record
// number twice (the row's own, and the copy that the key indexes hold), the
// record, and the seven stored key values.
std::string row_columns() {
  std::string sql = "recno, rn, rec";
  for (const Key* key : CARD_KEYS) sql += ", " + key_column(*key);
  return sql;
}
constexpr int FIRST_KEY_COLUMN = 3;

// Whether the key value stored in column `col` is the one that `key` derives
// from the record `rec` (its 60 bytes): NULL for a record the key leaves out
// (a text field of spaces, a number of zero), else the folded bytes of a text
// field or the number of a decimal one.  Works on the bytes in place, so that
// a walk needs no heap and no copy for it.
bool stored_key_matches(sqlite3_stmt* s, int col, const Key& key, const std::uint8_t* rec) {
  const int type = sqlite3_column_type(s, col);
  const Field& f = *key.component;
  const std::uint8_t* field = rec + f.offset;
  const bool keeps_empty = key.attributes & KEY_INCLUDE_EMPTY;
  if (f.type == FieldType::Decimal) {
    const std::int64_t units =
        unpack_decimal(std::span<const std::uint8_t>(field, static_cast<std::size_t>(f.width)));
    if (units == 0 && !keeps_empty) return type == SQLITE_NULL;
    return type == SQLITE_INTEGER && sqlite3_column_int64(s, col) == units;
  }
  if (type != SQLITE_BLOB) {
    if (type != SQLITE_NULL || keeps_empty) return false;
    for (int i = 0; i < f.width; ++i)  // NULL: right only for a field of spaces
      if (field[i] != ' ') return false;
    return true;
  }
  // A stored value of the field's width: a field of spaces is left out, so
  // it has none; otherwise the bytes, folded, must be the stored ones.
  if (sqlite3_column_bytes(s, col) != f.width) return false;
  const auto* stored = static_cast<const unsigned char*>(sqlite3_column_blob(s, col));
  const bool fold = key.attributes & KEY_CASE_FOLDED;
  bool blank = true;
  for (int i = 0; i < f.width; ++i) {
    unsigned char c = field[i];
    blank = blank && c == ' ';
    if (fold && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (stored[i] != c) return false;
  }
  return !blank || keeps_empty;
}

Status damaged(std::int64_t recno, const std::string& what) {
  return {INVALID_DATA_FILE, "record " + std::to_string(recno) + ": " + what};
}

}  // namespace

// Checks the row under `stmt` (row_columns()): a record number in range,
// the same in the row and in the index, a record of the right length, and the
// seven stored key values equal to those derived from the record.  On success
// gives the record number and copies the record's bytes to `rec`; damage is
// INVALID_DATA_FILE, and `rec` may then hold anything.
Status SqliteDriver::checked_row(sqlite3_stmt* stmt, std::int64_t& recno, std::uint8_t* rec) {
  recno = sqlite3_column_int64(stmt, 0);
  if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER || sqlite3_column_type(stmt, 1) != SQLITE_INTEGER ||
      sqlite3_column_int64(stmt, 1) != recno)
    return damaged(recno, "the index holds another record number");
  if (recno < 1 || recno > HIGHEST_RECNO) return damaged(recno, "record number out of range");
  if (sqlite3_column_type(stmt, 2) != SQLITE_BLOB || sqlite3_column_bytes(stmt, 2) != RECORD_LENGTH)
    return damaged(recno, "record of the wrong length");
  std::memcpy(rec, sqlite3_column_blob(stmt, 2), RECORD_LENGTH);
  for (const Key* key : CARD_KEYS)
    if (!stored_key_matches(stmt, FIRST_KEY_COLUMN + key->number - 1, *key, rec))
      return damaged(recno, std::string("stored ") + key->name + " differs from the record");
  return {};
}

// Takes the row under `stmt` after checking it (checked_row).  Damage is
// INVALID_DATA_FILE; `row` is then untouched.
Status SqliteDriver::row_of(sqlite3_stmt* stmt, Row& row) {
  std::int64_t recno = 0;
  std::uint8_t rec[RECORD_LENGTH];
  const Status st = checked_row(stmt, recno, rec);
  if (!st.ok()) return st;
  row.recno = recno;
  std::memcpy(row.record.bytes.data(), rec, RECORD_LENGTH);
  return {};
}

Status SqliteDriver::read(std::int64_t recno, Row& row, bool& found) {
  found = false;
  Status st = read_ ? Status{} : prepare(read_, "SELECT " + row_columns() + " FROM card WHERE recno = ?1");
  if (!st.ok()) return st;
  sqlite3_bind_int64(read_, 1, recno);
  const int rc = sqlite3_step(read_);
  st = status_of(rc, "read");
  if (rc == SQLITE_ROW) {
    st = row_of(read_, row);
    if (st.ok() && row.recno != recno) st = damaged(recno, "another record in its place");
    found = st.ok();
  }
  sqlite3_reset(read_);
  return st;
}

Status SqliteDriver::insert(const CardRecord& record, std::int64_t& recno) {
  if (read_only_) return {ACCESS_DENIED, "read-only"};
  Status st;
  if (!insert_) {
    std::string sql = "INSERT INTO card(recno, rec";
    for (const Key* key : CARD_KEYS) sql += ", " + key_column(*key);
    sql += ") VALUES (?1, ?2";
    for (const Key* key : CARD_KEYS) sql += ", gs_key(?2, " + std::to_string(key->number) + ")";
    sql += ")";
    st = prepare(insert_, sql);
  }
  if (st.ok()) st = prepare(take_freed_, "SELECT seq, recno FROM freed ORDER BY seq DESC LIMIT 1");
  if (st.ok()) st = prepare(drop_freed_, "DELETE FROM freed WHERE seq = ?1");
  if (st.ok()) st = prepare(max_recno_, "SELECT max(recno) FROM card");
  if (st.ok()) st = prepare(in_use_, "SELECT 1 FROM card WHERE recno = ?1");
  if (st.ok()) st = begin();
  if (!st.ok()) return st;

  // The most recently freed number first; else one past the highest in use.
  // A freed entry is checked before it is used: one that is not a record
  // number, or that a record holds, is damage in a list that only says which
  // numbers to reuse; it is dropped and the next one is taken.
  recno = 0;
  int rc = SQLITE_OK;
  for (;;) {
    rc = sqlite3_step(take_freed_);
    st = status_of(rc, "freed");
    if (rc != SQLITE_ROW) {
      sqlite3_reset(take_freed_);
      break;
    }
    const std::int64_t seq = sqlite3_column_int64(take_freed_, 0);
    const bool number = sqlite3_column_type(take_freed_, 1) == SQLITE_INTEGER;
    const std::int64_t candidate = sqlite3_column_int64(take_freed_, 1);
    sqlite3_reset(take_freed_);
    sqlite3_bind_int64(drop_freed_, 1, seq);
    st = status_of(sqlite3_step(drop_freed_), "freed");
    sqlite3_reset(drop_freed_);
    if (!st.ok()) break;
    if (!number || candidate < 1 || candidate > HIGHEST_RECNO) continue;
    sqlite3_bind_int64(in_use_, 1, candidate);
    rc = sqlite3_step(in_use_);
    st = status_of(rc, "freed");
    sqlite3_reset(in_use_);
    if (!st.ok()) break;
    if (rc == SQLITE_DONE) {
      recno = candidate;
      break;
    }
  }
  if (st.ok() && recno == 0) {
    rc = sqlite3_step(max_recno_);
    st = status_of(rc, "max");
    if (rc == SQLITE_ROW) recno = sqlite3_column_int64(max_recno_, 0) + 1;
    sqlite3_reset(max_recno_);
    if (st.ok() && recno > HIGHEST_RECNO) st = {RECORD_NUMBERS_EXHAUSTED, "no record number left"};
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
    if (!update_[mask]) {
      std::string sql = "UPDATE card SET rec = ?2";
      for (const Key* key : CARD_KEYS)
        if (mask & (1u << (key->number - 1)))
          sql += ", " + key_column(*key) + " = gs_key(?2, " + std::to_string(key->number) + ")";
      sql += " WHERE recno = ?1";
      st = prepare(update_[mask], sql);
    }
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

// Binds `entry` to the statement's two parameters.  The text is bound in
// place from `held`, which takes a copy of the entry and must stay unchanged
// while the statement runs (each statement kind has its own), so no bind
// copies it to the heap.
Status SqliteDriver::bind_entry(sqlite3_stmt* stmt, Entry& held, const Entry& entry) {
  held = entry;
  int rc = held.value.numeric
               ? sqlite3_bind_int64(stmt, 1, held.value.number)
               : sqlite3_bind_blob(stmt, 1, held.value.text.data(), static_cast<int>(held.value.text.size()),
                                   SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 2, held.recno);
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
  if (!slot) {
    const std::string k = key_column(key);
    const char* order = dir == Direction::Forward ? "" : " DESC";
    const Status st = prepare(slot, "SELECT " + row_columns() + " FROM card WHERE " + walk_condition(k, dir, from) +
                                        " ORDER BY " + k + order + ", rn" + order);
    if (!st.ok()) return st;
  }
  if (from != From::End) {
    const Status st = bind_entry(slot, cursor_bind_, entry);
    if (!st.ok()) return st;
  }
  cursor_ = slot;
  cursor_key_ = &key;
  cursor_dir_ = dir;
  cursor_from_ = from;
  cursor_bound_ = entry;
  cursor_seeked_ = from != From::End;
  return {};
}

// Reads the next row of the walk, checked as checked_row() checks it, and
// checks that it lies where the walk goes: beyond the row before it (or
// beyond, or at, the entry the walk started from) in the walk's direction.
// So every walk moves one way through the index's own order and ends, and a
// damaged index is reported instead of read out of order.  `entry` receives
// the row's entry in the walk's key.  On failure `row` and `entry` are
// untouched.
Status SqliteDriver::cursor_step(bool& has, Row& row, Entry& entry) {
  has = false;
  if (!cursor_) return {};
  const int rc = sqlite3_step(cursor_);
  if (rc == SQLITE_ROW) {
    std::int64_t recno = 0;
    std::uint8_t rec[RECORD_LENGTH];
    Status st = checked_row(cursor_, recno, rec);
    Entry e;
    if (st.ok()) {
      // The stored value equals the one derived from the record (checked
      // above), so the entry is formed from the record's bytes.
      std::memcpy(row_scratch_.bytes.data(), rec, RECORD_LENGTH);
      e = Entry{key_value(*cursor_key_, row_scratch_), recno};
      if (cursor_from_ != From::End) {
        const auto order = e.value != cursor_bound_.value ? e.value <=> cursor_bound_.value
                                                          : e.recno <=> cursor_bound_.recno;
        const bool beyond = cursor_dir_ == Direction::Forward ? order > 0 : order < 0;
        if (!beyond && !(cursor_from_ == From::AtOrBeyond && order == 0))
          st = damaged(recno, std::string("out of order in ") + cursor_key_->name);
      }
      // Only the row that a seek landed on is checked the other way; the
      // rows after it come from the same scan, checked for order above.
      if (st.ok() && cursor_seeked_) st = verify_seek(e);
      cursor_seeked_ = false;
    }
    if (!st.ok()) {
      cursor_end();
      return st;
    }
    cursor_from_ = From::Beyond;
    cursor_bound_ = e;
    remember(e);
    row.recno = recno;
    std::memcpy(row.record.bytes.data(), rec, RECORD_LENGTH);
    entry = e;
    has = true;
    return st;
  }
  const Status st = status_of(rc, "walk");
  cursor_end();
  return st;
}

Status SqliteDriver::read_after(std::int64_t after, Row& row, bool& found) {
  found = false;
  Status st =
      after_ ? Status{} : prepare(after_, "SELECT " + row_columns() + " FROM card WHERE recno > ?1 ORDER BY recno");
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
    // The walk goes up the record numbers; one that does not is damage.
    if (st.ok() && row.recno <= after) st = damaged(row.recno, "record numbers out of order");
    found = st.ok();
    after_last_ = row.recno;
    if (!found) cursor_end();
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
Status SqliteDriver::verify_seek(const Entry& first) {
  // A seek from an entry just read that lands on that very entry skipped
  // nothing: there is nothing between the two to miss.
  if (cursor_from_ == From::AtOrBeyond && first.recno == cursor_bound_.recno && first.value == cursor_bound_.value &&
      remembered(cursor_bound_))
    return {};
  const bool forward = cursor_dir_ == Direction::Forward;
  const Direction back = forward ? Direction::Backward : Direction::Forward;
  auto& slot = probe_sql_[static_cast<std::size_t>(cursor_key_->number - 1)][forward ? 1 : 0];
  Status st;
  if (!slot) {
    // Only the index's own entry (its value and record number) is selected,
    // so the probe is answered by the index alone: it asks where the entry
    // lies in the index's order, and the walk's rows have their stored
    // values checked against their records as they are read.
    const std::string k = key_column(*cursor_key_);
    const char* order = back == Direction::Forward ? "" : " DESC";
    st = prepare(slot, "SELECT " + k + ", recno FROM card WHERE " + walk_condition(k, back, From::Beyond) +
                           " ORDER BY " + k + order + ", rn" + order + " LIMIT 1");
  }
  if (st.ok()) st = bind_entry(slot, probe_bind_, first);
  if (!st.ok()) return st;
  const int rc = sqlite3_step(slot);
  st = status_of(rc, "seek");
  Entry probe;
  bool found = false;
  if (rc == SQLITE_ROW) {
    probe.recno = sqlite3_column_int64(slot, 1);
    const int type = sqlite3_column_type(slot, 0);
    const Field& f = *cursor_key_->component;
    if (f.type == FieldType::Decimal) {
      probe.value.numeric = true;
      probe.value.number = sqlite3_column_int64(slot, 0);
      if (type != SQLITE_INTEGER) st = damaged(probe.recno, std::string("stored ") + cursor_key_->name + " is not a number");
    } else if (type != SQLITE_BLOB || sqlite3_column_bytes(slot, 0) != f.width) {
      st = damaged(probe.recno, std::string("stored ") + cursor_key_->name + " is not a key text");
    } else {
      probe.value.text.assign(std::string_view(static_cast<const char*>(sqlite3_column_blob(slot, 0)),
                                               static_cast<std::size_t>(f.width)));
    }
    found = st.ok();
  }
  sqlite3_reset(slot);
  if (!st.ok()) return st;
  // Order of a against b in the cursor's direction: < 0 when a comes first.
  auto in_walk_order = [forward](const Entry& a, const Entry& b) {
    const auto o = a.value != b.value ? a.value <=> b.value : a.recno <=> b.recno;
    const int c = o < 0 ? -1 : o > 0 ? 1 : 0;
    return forward ? c : -c;
  };
  const Entry& bound = cursor_bound_;
  const bool known = remembered(bound);
  bool consistent = true;
  if (cursor_from_ == From::Beyond) {
    if (known)
      consistent = found && in_walk_order(probe, bound) == 0;
    else
      consistent = !found || in_walk_order(probe, bound) <= 0;
  } else {  // AtOrBeyond
    consistent = (!known || in_walk_order(first, bound) == 0) && (!found || in_walk_order(probe, bound) < 0);
  }
  if (!consistent) return damaged(first.recno, std::string("the index of ") + cursor_key_->name + " is damaged");
  return {};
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

void SqliteDriver::cursor_end() {
  if (!cursor_) return;
  sqlite3_reset(cursor_);
  cursor_ = nullptr;
}

Status SqliteDriver::entry_exists(const Key& key, Direction dir, From from, const Entry& entry, bool& exists) {
  exists = false;
  auto& slot = exists_sql_[static_cast<std::size_t>(key.number - 1)][dir == Direction::Forward ? 0 : 1]
                          [static_cast<std::size_t>(from)];
  Status st = slot ? Status{}
                   : prepare(slot, "SELECT EXISTS(SELECT 1 FROM card WHERE " +
                                       walk_condition(key_column(key), dir, from) + ")");
  if (!st.ok()) return st;
  if (from != From::End) {
    st = bind_entry(slot, exists_bind_, entry);
    if (!st.ok()) return st;
  }
  const int rc = sqlite3_step(slot);
  exists = rc == SQLITE_ROW && sqlite3_column_int(slot, 0) != 0;
  st = status_of(rc, "exists");
  sqlite3_reset(slot);
  return st;
}

Status SqliteDriver::verify(std::vector<std::string>& problems) {
  if (!db_) return {FILE_NOT_OPEN, "not open"};
  cursor_end();
  // Runs `sql` and gives each row to `each`; the engine failing to read ends
  // the verification.
  auto rows = [this](const std::string& sql, const auto& each) -> Status {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    if (rc == SQLITE_OK)
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) each(s);
    const Status st = status_of(rc, "verify");
    sqlite3_finalize(s);
    return st;
  };
  Status st = rows("PRAGMA integrity_check(100)", [&](sqlite3_stmt* s) {
    const std::string line = column_string(s, 0);
    if (line != "ok") problems.push_back("engine: " + line);
  });
  if (!st.ok() && st.code != INVALID_DATA_FILE) return st;
  if (!st.ok()) problems.push_back("engine: " + st.detail);

  std::map<std::string, std::string> indexes;
  st = rows("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'card'",
            [&](sqlite3_stmt* s) { indexes[column_string(s, 0)] = column_string(s, 1); });
  if (!st.ok()) return st;
  for (const Key* key : CARD_KEYS) {
    const auto it = indexes.find(index_name(*key));
    if (it == indexes.end())
      problems.push_back("index " + index_name(*key) + " is missing");
    else if (it->second != index_sql(*key))
      problems.push_back("index " + index_name(*key) + " is not as declared: " + it->second);
  }

  // Every record, and how many entries each key should hold.
  std::vector<std::int64_t> numbers;
  std::array<std::int64_t, 7> entries{};
  st = rows("SELECT " + row_columns() + " FROM card ORDER BY recno", [&](sqlite3_stmt* s) {
    Row row;
    const Status damage = row_of(s, row);
    if (!damage.ok()) {
      problems.push_back(damage.detail);
      return;
    }
    numbers.push_back(row.recno);
    for (const Key* key : CARD_KEYS)
      if (!key_excludes(*key, row.record)) ++entries[static_cast<std::size_t>(key->number - 1)];
  });
  if (!st.ok() && st.code != INVALID_DATA_FILE) return st;
  if (!st.ok()) problems.push_back("records: " + st.detail);

  // Every key walked as the program walks it.
  for (const Key* key : CARD_KEYS) {
    std::int64_t walked = 0;
    st = cursor_start(*key, Direction::Forward, From::End, Entry{});
    bool has = st.ok();
    Row row;
    while (has) {
      Entry entry;
      st = cursor_step(has, row, entry);
      if (has) ++walked;
    }
    cursor_end();
    if (!st.ok() && st.code != INVALID_DATA_FILE) return st;
    if (!st.ok())
      problems.push_back(std::string(key->name) + ": " + st.detail);
    else if (walked != entries[static_cast<std::size_t>(key->number - 1)])
      problems.push_back(std::string(key->name) + " holds " + std::to_string(walked) + " entries, the records " +
                         std::to_string(entries[static_cast<std::size_t>(key->number - 1)]));
  }

  // The freed list: record numbers that no record holds.
  st = rows("SELECT seq, recno FROM freed ORDER BY seq", [&](sqlite3_stmt* s) {
    const std::string entry = "freed entry " + std::to_string(sqlite3_column_int64(s, 0)) + ": ";
    const std::int64_t n = sqlite3_column_int64(s, 1);
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER)
      problems.push_back(entry + "not a record number");
    else if (n < 1 || n > HIGHEST_RECNO)
      problems.push_back(entry + std::to_string(n) + " is out of range");
    else if (std::binary_search(numbers.begin(), numbers.end(), n))
      problems.push_back(entry + std::to_string(n) + " is held by a record");
  });
  if (!st.ok() && st.code != INVALID_DATA_FILE) return st;
  if (!st.ok()) problems.push_back("freed: " + st.detail);
  return {};
}

}  // namespace gs::data
