// The SQLite driver: opening, making and closing the data file.
#include "data/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "data/error_codes.h"
#include "data/sqlite_common.h"

namespace gs::data {

using sqlite::code_of_errno;

namespace {

// The SQL function gs_key(rec, n): the value that key n holds for the record,
// or NULL when the key leaves the record out.  Inserts, updates and BUILD all
// form key values through it, so they cannot disagree.
void gs_key_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int n = sqlite3_value_int(argv[1]);
  if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || sqlite3_value_bytes(argv[0]) != RECORD_LENGTH || n < 1 ||
      n > static_cast<int>(CARD_KEYS.size())) {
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

// Why `path` could not be looked at (stat failed with `err`): a missing file,
// a missing directory on the way to it, or what the errno names.
int missing_file(const std::string& path, int err, std::string& detail) {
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

// Whether the file `path` (whose status is `st`) may be read, and `writable`
// whether it may be written too.  A file whose permission bits allow nobody
// to read it is denied, and one that nobody may write is opened for reading
// only, even for a user (root) whom the system would let through: the marks
// on the file are honoured.  Writing needs the file and its directory, where
// the journal is made beside it; the marks on both are honoured alike.
int access_to(const std::string& path, const struct stat& st, bool& writable, std::string& detail) {
  writable = false;
  if (S_ISDIR(st.st_mode)) {
    detail = "a directory";
    return ACCESS_DENIED;
  }
  if ((st.st_mode & 0444) == 0 || ::access(path.c_str(), R_OK) != 0) {
    detail = "not readable";
    return ACCESS_DENIED;
  }
  const std::string dir = directory_of(path);
  struct stat dst{};
  writable = (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0 && ::stat(dir.c_str(), &dst) == 0 &&
             (dst.st_mode & 0222) != 0 && ::access(dir.c_str(), W_OK | X_OK) == 0;
  return NO_ERROR;
}

}  // namespace

void SqliteDriver::close() {
  if (!db_) return;
  // Every statement goes before the connection: a connection with a
  // statement left is not closed.
  cursor_.reset();
  statements_ = Statements{};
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
  Status st = status_of(sqlite3_open_v2(path.c_str(), &db_, flags, vfs_), "open");
  if (st.ok()) {
    read_only_ = !writable;
    st = configure_connection();
  }
  if (st.ok()) st = take_lock(writable);
  if (!st.ok()) {
    detail = st.detail;
    close();
    return st.code;
  }
  return NO_ERROR;
}

// Sets the newly opened connection up: the engine's full error codes, its
// defences, the gs_key function and the settings of locking and durability.
Status SqliteDriver::configure_connection() {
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
    if (!st.ok()) return st;
  }
  return {};
}

// Takes the lock now: exclusive for a writable file, shared for a read-only
// one.
Status SqliteDriver::take_lock(bool writable) {
  const Status st = writable ? exec("BEGIN EXCLUSIVE; COMMIT") : exec("SELECT count(*) FROM sqlite_schema");
  if (!st.ok() && writable) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return st;
}

int SqliteDriver::open(const std::string& path, OpenMode mode, std::string& detail) {
  if (db_) return FILE_ALREADY_OPEN;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return missing_file(path, errno, detail);
  bool writable = false;
  const int access = access_to(path, st, writable, detail);
  if (access != NO_ERROR) return access;
  const bool hot = hot_journal_present(real_path(path));  // the journal lies beside the file itself
  if (st.st_size == 0 && !hot) {
    detail = "empty file";  // holds no card file yet: CREATE makes one there
    return FILE_NOT_FOUND;
  }
  if (!hot) {
    // With a journal to finish the header may be stale until the engine has
    // put the interrupted write back; it is judged after that (checked_open).
    bool write_refused = false;
    const int header = check_header(path, st.st_size, write_refused);
    if (header != NO_ERROR) {
      detail = "header";
      return header;
    }
    writable = writable && !write_refused;
  }
  return checked_open(path, mode, writable, hot, detail);
}

// Opens the connection and checks the file it holds (check_file), the header
// too when a journal was there to finish (`hot`).  Returns OPEN's code, with
// the connection closed again for any code but 0 and 67.
int SqliteDriver::checked_open(const std::string& path, OpenMode mode, bool writable, bool hot, std::string& detail) {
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
  const Status made = open_connection(path, true, detail) != NO_ERROR ? Status{ACCESS_DENIED, detail} : make_tables();
  if (!made.ok()) {
    close();
    if (!existed) ::unlink(real_path(path).c_str());
    return made;
  }
  fsync_directory_of(path);
  return {};
}

}  // namespace gs::data
