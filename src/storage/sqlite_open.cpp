// This part of the SQLite driver opens, makes and closes the data file.
#include "storage/sqlite_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/escaped_names.h"
#include "base/file_descriptor.h"
#include "base/file_system.h"
#include "storage/card_checksum.h"
#include "storage/error_codes.h"
#include "storage/sqlite_common.h"

namespace gs::data {

using sqlite::code_of_errno;
using sqlite::fsync_directory_of;
using sqlite::real_path;

namespace {

// The SQL function gs_key(rec, n) gives the value that key n holds for the
// record, or NULL when the key leaves the record out.  Inserts, updates and
// BUILD all form key values through it, so they cannot disagree.
void gs_key_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int n = sqlite3_value_int(argv[1]);
  if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || sqlite3_value_bytes(argv[0]) != kRecordLength || n < 1 ||
      n > static_cast<int>(kCardKeys.size())) {
    sqlite3_result_null(ctx);
    return;
  }
  CardRecord record;
  std::memcpy(record.bytes.data(), sqlite3_value_blob(argv[0]), kRecordLength);
  const Key& key = *kCardKeys[static_cast<std::size_t>(n - 1)];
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

// The SQL function gs_checksum(recno, rec) gives the checksum of the card
// (data/card_checksum.h), or NULL when `rec` is not a whole record.  The
// raising of a file to the format with checksums and BUILD give cards their
// checksums through it; ADD and PUT bind the same checksum themselves.
void gs_checksum_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER || sqlite3_value_type(argv[1]) != SQLITE_BLOB ||
      sqlite3_value_bytes(argv[1]) != kRecordLength) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int64(ctx, card_checksum(sqlite3_value_int64(argv[0]),
                                          static_cast<const std::uint8_t*>(sqlite3_value_blob(argv[1]))));
}

// Judges what the 100-byte database header says before the engine reads the
// file: gives 0 when the file looks whole and of the format this layer writes,
// else an OPEN code, its text saying what is wrong ("header", or more).
base::Outcome judge_header(const unsigned char* h, std::size_t got, off_t size) {
  if (got < 100 || std::memcmp(h, "SQLite format 3", 16) != 0)
    return base::Outcome::failure(kInvalidDataFile, "header");
  auto be = [h](int at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | h[at + i];
    return v;
  };
  std::uint64_t page_size = be(16, 2);
  if (page_size == 1) page_size = 65536;
  const std::uint64_t pages = be(28, 4);
  const bool size_valid = std::memcmp(h + 24, h + 92, 4) == 0 && pages != 0;
  if (size_valid && static_cast<std::uint64_t>(size) < pages * page_size)
    return base::Outcome::failure(kInvalidDataFile, "header");
  // Write-version (byte 18) and read-version (byte 19) are 1 for a rollback
  // journal, as CREATE makes every card file, whose every write rests on that
  // journal; 2 for a write-ahead log, higher for formats to come.  A file with
  // any other is not a card file this layer made, whatever the engine would
  // make of it.
  if (h[18] != 1 || h[19] != 1)
    return base::Outcome::failure(kInvalidDataFile, "header: the file format's write and read versions are " +
                                                        std::to_string(h[18]) + " and " + std::to_string(h[19]) +
                                                        ", a card file's 1 and 1");
  // CREATE makes every card file with one page size.
  if (page_size != SqliteDriver::kPageSize) return base::Outcome::failure(kInvalidDataFile, "header");
  // The schema format number (bytes 44-47) is 1 to 4, or 0 in a file that holds
  // no schema yet; once there is one, its text is UTF-8 (bytes 56-59).
  const std::uint64_t format = be(44, 4);
  if (format > 4 || (format != 0 && be(56, 4) != 1)) return base::Outcome::failure(kInvalidDataFile, "header");
  return {};
}

// Tells what a file that is not a regular file is, in the words of the log and
// the command line: "a FIFO".
std::string kind_words(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// Tells the same as the user is shown it beside an error text: "A FIFO".
std::string kind_of(mode_t mode) {
  std::string words = kind_words(mode);
  for (char& c : words) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return words;
}

// Opens `path` for reading without waiting for anything (a FIFO would make
// an ordinary open wait for a writer for ever) and only when it is a regular
// file, its links followed: the descriptor, or none with `err` set (EINVAL
// for a file of another kind, with `mode` telling which).
base::FileDescriptor open_regular(const std::string& path, int& err, mode_t& mode) {
  mode = 0;
  base::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    err = errno;
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    err = EINVAL;
    mode = st.st_mode;
    fd.reset();
  }
  return fd;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// This is the smallest sector, and so the smallest header, of a journal the
// engine writes.
constexpr off_t kSmallestSector = 512;

// These are the first bytes of a rollback journal that the engine writes.
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// Tells whether the header `h` of a journal of `journal_size` bytes could put
// back a change of the card file whose page size is `page_size` and which holds
// `pages` pages: the engine's own header, the file's page size, a size to put
// the file back to that is not 0 and not beyond the pages the file and the
// journal hold, and a count of records that the journal's length holds. Gives
// success when it could; else kInvalidDataFile, its text saying what is wrong.
// (A journal cut short within its header holds nothing to put back:
// judge_journal is not asked about it.)
base::Outcome judge_journal(const unsigned char* h, std::uint64_t journal_size, std::uint64_t page_size,
                            std::uint64_t pages) {
  if (std::memcmp(h, kJournalMagic, sizeof kJournalMagic) != 0)
    return base::Outcome::failure(kInvalidDataFile, "not a journal of this engine");
  const std::uint64_t records = be32(h + 8), size = be32(h + 16), sector = be32(h + 20), journal_page = be32(h + 24);
  if (journal_page != page_size)
    return base::Outcome::failure(kInvalidDataFile, "page size " + std::to_string(journal_page) + ", the file's " +
                                                        std::to_string(page_size));
  if (sector < 32 || sector > 65536 || (sector & (sector - 1)) != 0)
    return base::Outcome::failure(kInvalidDataFile, "sector size " + std::to_string(sector));
  const std::uint64_t record_size = page_size + 8;
  const std::uint64_t held = records == 0xFFFFFFFFu ? (journal_size - sector) / record_size : records;
  if (sector + held * record_size > journal_size)
    return base::Outcome::failure(kInvalidDataFile, std::to_string(records) + " records, the journal holds " +
                                                        std::to_string((journal_size - sector) / record_size));
  if (size == 0) return base::Outcome::failure(kInvalidDataFile, "it would put the file back to 0 pages");
  if (size > pages + held)
    return base::Outcome::failure(kInvalidDataFile, "it would put the file back to " + std::to_string(size) +
                                                        " pages, from " + std::to_string(pages) + " and " +
                                                        std::to_string(held) + " in the journal");
  return {};
}

// Reads the header of the file at `path` (without blocking, and only from a
// regular file) into `h`, `got` bytes of it: success, or OPEN's code.
base::Outcome read_header(const std::string& path, unsigned char (&h)[100], std::size_t& got) {
  got = 0;
  int err = 0;
  mode_t mode = 0;
  base::FileDescriptor fd = open_regular(path, err, mode);
  if (!fd) {
    if (err == EINVAL) return base::Outcome::failure(kAccessDenied, kind_words(mode));
    return base::Outcome::failure(code_of_errno(err), std::strerror(err));
  }
  const ssize_t n = ::pread(fd.get(), h, sizeof h, 0);
  err = errno;
  fd.reset();
  if (n < 0) return base::Outcome::failure(code_of_errno(err), std::strerror(err));
  got = static_cast<std::size_t>(n);
  return {};
}

// Reads the header of the file at `path` and judges it (judge_header).  An
// empty file passes: it holds no card file yet.  Must not be called while the
// engine holds the file open: closing a second descriptor of a file drops the
// process's locks on it.
base::Outcome check_header(const std::string& path, off_t size) {
  if (size == 0) return {};
  unsigned char h[100];
  std::size_t got = 0;
  const base::Outcome read = read_header(path, h, got);
  if (!read.ok()) return read;
  return judge_header(h, got, size);
}

// Tells whether a journal file exists and may still hold a write to finish: it
// is not empty and its header's first byte is not zero.  One that is not a
// regular file, or cannot be read, is kept too.
bool journal_has_content(const std::string& journal) {
  int err = 0;
  mode_t mode = 0;
  base::FileDescriptor fd = open_regular(journal, err, mode);
  if (!fd) return err != ENOENT;  // missing (nothing to remove) or not to be touched
  unsigned char first = 0;
  const ssize_t got = ::pread(fd.get(), &first, 1, 0);
  fd.reset();
  return got != 0 && (got != 1 || first != 0);
}

// A write beyond the largest file this process may write (ulimit -f) raises
// SIGXFSZ, which would end the program on the spot.  With the signal ignored,
// the write fails with EFBIG instead, and the failure takes the ordinary way: a
// full disk, the orderly stop, the error log.  This is done at every opening of
// a file (a system call), so that it holds whatever was done to the signal
// meanwhile.
void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// Gives the directory that holds the file `path` names.
std::string directory_of(const std::string& path) {
  const std::string real = real_path(path);
  const auto slash = real.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : real.substr(0, slash));
}

// Tells why `path` could not be looked at (stat failed with `err`): a missing
// file, a missing directory on the way to it, or what the errno names.
base::Outcome missing_file(const std::string& path, int err) {
  if (err == ENOENT) {
    // The file is missing; when its directory is missing too, the path is.
    const auto slash = path.rfind('/');
    struct stat dir {};
    if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &dir) != 0)
      return base::Outcome::failure(kPathNotFound, std::strerror(err));
    return base::Outcome::failure(kFileNotFound, std::strerror(err));
  }
  return base::Outcome::failure(code_of_errno(err), std::strerror(err));
}

// Tells whether the file `path` (whose status is `st`) may be read, and sets
// `writable` to whether it may be written too.  A file whose permission bits
// allow nobody to read it is denied, and one that nobody may write is opened
// for reading only, even for a user (root) whom the system would let through:
// the marks on the file are honoured.  Writing needs the file and its
// directory, where the journal is made beside it; the marks on both are
// honoured alike.
base::Outcome access_to(const std::string& path, const struct stat& st, bool& writable) {
  writable = false;
  if ((st.st_mode & 0444) == 0 || ::access(path.c_str(), R_OK) != 0)
    return base::Outcome::failure(kAccessDenied, "not readable");
  const std::string dir = directory_of(path);
  struct stat dst {};
  writable = (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0 && ::stat(dir.c_str(), &dst) == 0 &&
             (dst.st_mode & 0222) != 0 && ::access(dir.c_str(), W_OK | X_OK) == 0;
  return {};
}

// Tells whether the directory `dir` may be written, its marks honoured as
// access_to() honours them.
bool directory_writable(const std::string& dir) {
  struct stat dst {};
  return ::stat(dir.c_str(), &dst) == 0 && (dst.st_mode & 0222) != 0 && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// Gives the file that `path` names once made: the target of a symbolic link
// that names no file yet (relative to the link's own directory), else `path`.
std::string target_of(const std::string& path) {
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return path;
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return path;
  const std::string to(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  if (to[0] == '/' || slash == std::string::npos) return to;
  return path.substr(0, slash + 1) + to;
}

// Gives the card file's journal: its name beside the file itself (links
// followed).
std::string journal_of(const std::string& path) { return real_path(path) + "-journal"; }

// Gives the base name of `path`, for the user's words (escaped).
std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return base::escaped_name(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

base::Outcome SqliteDriver::inspect_journal(const std::string& path, bool& hot, std::string& shown) {
  hot = false;
  const std::string journal = journal_of(path);
  struct stat lst {
  }, st{};
  if (::lstat(journal.c_str(), &lst) != 0) return {};  // none: nothing awaits
  const std::string name = base_name(journal);
  if (::stat(journal.c_str(), &st) != 0) {
    shown = "ACCESS DENIED: JOURNAL IS A LINK TO NOTHING";
    return base::Outcome::failure(kAccessDenied,
                                  name + " is a link to a file that does not exist; both files are left as they are");
  }
  int err = 0;
  mode_t mode = 0;
  base::FileDescriptor fd = open_regular(journal, err, mode);
  if (!fd && err == EINVAL) {
    shown = std::string("ACCESS DENIED: JOURNAL IS ") + kind_of(mode);
    return base::Outcome::failure(kAccessDenied, name + " is " + kind_words(mode) +
                                                     ", not a journal; both files are left as they are");
  }
  if (!fd) return base::Outcome::failure(code_of_errno(err), name + ": " + std::strerror(err));
  struct stat jst {};
  unsigned char h[28] = {};
  const bool sized = ::fstat(fd.get(), &jst) == 0;
  const ssize_t got = sized && jst.st_size > 0 ? ::pread(fd.get(), h, sizeof h, 0) : 0;
  err = errno;
  fd.reset();
  if (!sized || got < 0) return base::Outcome::failure(code_of_errno(err), name + ": " + std::strerror(err));
  // The engine finishes a journal that holds something and whose first byte
  // is not zero; any other journal it passes by.
  if (got == 0 || h[0] == 0) return {};
  // A journal of the engine's cut short within its first header (the engine
  // reads a header only from a journal of at least its smallest sector, 512
  // bytes) holds nothing the engine would put back: it passes it by too.
  const bool engine_magic = static_cast<std::size_t>(got) >= sizeof kJournalMagic &&
                            std::memcmp(h, kJournalMagic, sizeof kJournalMagic) == 0;
  if (engine_magic && jst.st_size < kSmallestSector) return {};
  hot = true;
  // The change it would put back must fit the file beside it.
  base::Outcome fits;
  if (static_cast<std::size_t>(got) < sizeof h)
    fits = base::Outcome::failure(kInvalidDataFile, "not a journal of this engine");
  unsigned char dh[100];
  std::size_t dgot = 0;
  const base::Outcome read = read_header(path, dh, dgot);
  if (!read.ok()) return read;
  struct stat dst {};
  ::stat(path.c_str(), &dst);
  std::uint64_t page_size = dgot >= 100 && std::memcmp(dh, "SQLite format 3", 16) == 0
                                ? (std::uint64_t{dh[16]} << 8 | dh[17])
                                : 0;
  if (page_size == 1) page_size = 65536;
  if (fits.ok() && page_size == 0)
    fits = base::Outcome::failure(kInvalidDataFile, "the file beside it holds no card file");
  if (fits.ok())
    fits = judge_journal(h, static_cast<std::uint64_t>(jst.st_size), page_size,
                         static_cast<std::uint64_t>(dst.st_size) / page_size);
  if (fits.ok()) return {};
  shown = "INVALID DATA FILE: BAD JOURNAL";
  return sqlite::told_further(fits.told_as(name + " does not fit the file ("),
                              "): it is not put back, both files are left as they are");
}

void SqliteDriver::close() {
  if (!db_) return;
  // Every statement goes before the connection: a connection with a
  // statement left is not closed.
  cursor_.reset();
  statements_ = Statements{};
  forget_recent();
  tally_on_ = false;
  counts_kept_ = checksums_ = false;
  const char* name = sqlite3_db_filename(db_, "main");
  const std::string journal = name && *name ? std::string(name) + "-journal" : std::string();
  const bool closed = sqlite3_close(db_) == SQLITE_OK;
  if (!closed) sqlite3_close_v2(db_);
  db_ = nullptr;
  read_only_ = false;
  const bool inspected = inspecting_;
  inspecting_ = false;
  if (inspected) return;               // a file only looked at is left exactly as it was
  batch_ = indexes_deferred_ = false;  // an open batch was rolled back by the close
  // After rolling back a journal left by a crash, the engine keeps the
  // journal file, emptied or with its header zeroed, instead of removing it.
  // Such a journal holds nothing to finish (the engine itself ignores a
  // journal whose first byte is zero), so it is removed; one with a live
  // header is left for the next start to finish the interrupted write.
  // The removal goes through the one file system; one that fails leaves a
  // journal that changes nothing (the engine passes over it), and the next
  // close of the file tries again.
  struct stat there {};
  if (closed && !journal.empty() && ::lstat(journal.c_str(), &there) == 0 && !journal_has_content(journal))
    base::file_system().unlink(journal).ignore();
}

void configure_sqlite_engine() {
  static const bool configured = [] {
    // The call gives SQLITE_MISUSE when the engine has started already: it is
    // then left as it is.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

base::Outcome SqliteDriver::open_connection(const std::string& path, bool writable) {
  configure_sqlite_engine();
  ignore_file_size_signal();
  // A symbolic link is followed: the engine opens the file it names and keeps
  // the journal beside that file.
  // One thread uses the connection, so the engine's per-call locking of it
  // (taken on every column read) is left out.
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX | open_flags_;
  base::Outcome st = status_of(sqlite3_open_v2(path.c_str(), &db_, flags, vfs_), "open");
  if (st.ok()) {
    read_only_ = !writable;
    st = configure_connection();
  }
  if (st.ok()) st = take_lock(writable);
  if (!st.ok()) close();
  return st;
}

// Sets the newly opened connection up: the engine's full error codes, its
// defences, the gs_key function and the settings of locking and durability.
base::Outcome SqliteDriver::configure_connection() {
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
  sqlite3_create_function(db_, "gs_checksum", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                          gs_checksum_function, nullptr, nullptr);
  // With exclusive locking the lock taken below is held until the file is
  // closed, so a second copy of the program meets a locked file; the kernel
  // drops the lock if this program dies.  Full synchronous commits make every
  // write durable before it returns; the journal is truncated to nothing after
  // each write and deleted at close.
  for (const char* pragma : {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA synchronous=FULL", "PRAGMA journal_size_limit=0",
                             "PRAGMA cache_size=-16384", "PRAGMA cell_size_check=ON"}) {
    const base::Outcome st = exec(pragma);
    if (!st.ok()) return st;
  }
  return {};
}

// Takes the lock now: exclusive for a writable file, shared for a read-only
// one.
base::Outcome SqliteDriver::take_lock(bool writable) {
  const base::Outcome st = writable ? exec("BEGIN EXCLUSIVE; COMMIT") : exec("SELECT count(*) FROM sqlite_schema");
  if (!st.ok() && writable) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return st;
}

base::Outcome SqliteDriver::open(const std::string& path, OpenMode mode) {
  if (db_) return base::Outcome::failure(kFileAlreadyOpen, "");
  reason_.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    struct stat lst {};
    if (err == ENOENT && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      // For a link to a file that does not exist (yet), CREATE makes the file
      // it names, and the link itself is left alone.
      return base::Outcome::failure(kFileNotFound, "a link to a file that does not exist");
    }
    return missing_file(path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    // Only a regular file is a card file; the engine would wait for ever on
    // a FIFO and misread anything else.
    reason_ = std::string("ACCESS DENIED: ") + kind_of(st.st_mode);
    return base::Outcome::failure(kAccessDenied, kind_words(st.st_mode) + ", not a file");
  }
  bool writable = false;
  const base::Outcome access = access_to(path, st, writable);
  if (!access.ok()) return access;
  if (mode == OpenMode::Inspect) writable = false;
  bool hot = false;
  const base::Outcome journal = inspect_journal(path, hot, reason_);
  if (!journal.ok()) return journal;
  if (hot && mode == OpenMode::Inspect) {
    // Looking at the file must not finish the interrupted change.
    return base::Outcome::failure(kInvalidDataFile,
                                  "an interrupted change awaits recovery in " + base_name(journal_of(path)));
  }
  if (st.st_size == 0 && !hot) {
    return base::Outcome::failure(kFileNotFound, "empty file");  // holds no card file yet: CREATE makes one there
  }
  if (!hot) {
    // With a journal to finish the header may be stale until the engine has
    // put the interrupted write back; it is judged after that (checked_open).
    const base::Outcome header = check_header(path, st.st_size);
    if (!header.ok()) return header;
  }
  inspecting_ = mode == OpenMode::Inspect;
  base::Outcome opened = checked_open(path, mode, writable, hot);
  if (!opened.ok() && opened.code() != kFileOpenedReadOnly) inspecting_ = false;
  return opened;
}

// Opens the connection and checks the file it holds (check_file), the header
// too when a journal was there to finish (`hot`).  Returns OPEN's outcome,
// with the connection closed again for any code but 0 and 67.
base::Outcome SqliteDriver::checked_open(const std::string& path, OpenMode mode, bool writable, bool hot) {
  const base::Outcome connected = open_connection(path, writable);
  if (!connected.ok()) return connected;
  base::Outcome checked = check_file(mode);
  if (hot && (checked.ok() || checked.code() == kKeyFileMustBeRebuilt)) {
    const base::Outcome header = header_after_recovery();
    if (!header.ok()) checked = header;
  }
  // A file that can only be read is reported as such first: a missing index
  // could not be rebuilt in it anyway.
  if (!writable && checked.code() == kKeyFileMustBeRebuilt) checked = {};
  // A file of an earlier format (made before the counts were kept, before
  // the checksums or before the history) is raised to this one now, when it may be written
  // and is not only read to be copied; else it is read as it is, its counts
  // unknown, every card read checked against all seven stored keys in the
  // place of its checksum.  A write that fails there is told by its own
  // code (a full disk, a write fault), which OPEN makes the orderly stop.
  if (writable && mode != OpenMode::Inspect && !read_to_copy_ && (!counts_kept_ || !checksums_ || !history_kept_) &&
      (checked.ok() || checked.code() == kKeyFileMustBeRebuilt)) {
    const base::Outcome added = upgrade();
    if (!added.ok())
      checked = added.text().empty()
                    ? base::Outcome::failure(added.code(), "the file could not be raised to this program's format",
                                             added.origin())
                    : added;
  }
  if (checked.ok()) {
    const base::Outcome counted = read_change_counter(change_counter_);
    counter_known_ = counted.ok();
    if (!counted.ok()) checked = counted;
  }
  if (!checked.ok()) {
    close();
    return checked;
  }
  if (!writable) return base::Outcome::failure(kFileOpenedReadOnly, "");
  return {};
}

// Judges the header of the open file as check_header() does, reading it
// through the engine (the engine holds the file's lock).
base::Outcome SqliteDriver::header_after_recovery() {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return base::Outcome::failure(kInvalidDataFile, "header");
  sqlite3_int64 size = 0;
  unsigned char h[100] = {};
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return base::Outcome::failure(kReadFault, "header");
  if (size == 0) return {};
  const int rc = file->pMethods->xRead(file, h, sizeof h, 0);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return base::Outcome::failure(kReadFault, "header");
  return judge_header(h, rc == SQLITE_OK ? sizeof h : 0, static_cast<off_t>(size));
}

base::Outcome SqliteDriver::create(const std::string& path) {
  if (db_) return base::Outcome::failure(kFileAlreadyOpen, "already open");
  reason_.clear();
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) {
    reason_ = std::string("ACCESS DENIED: ") + kind_of(st.st_mode);
    return base::Outcome::failure(kAccessDenied, kind_words(st.st_mode) + ", not a file");
  }
  if (existed && st.st_size > 0) {
    // A file is there: it is never written over, but opened as OPEN does.
    base::Outcome opened = open(path, OpenMode::Normal);
    // One that holds no database yet (a creation cut short) is made below.
    if (opened.code() != kFileNotFound) return opened;
  }
  // The file is made where `path` leads (through a link to a file not made
  // yet); the marks on that directory are honoured as OPEN honours them.
  const std::string target = existed ? real_path(path) : target_of(path);
  const std::string dir = directory_of(target);
  struct stat dst {};
  if (::stat(dir.c_str(), &dst) != 0)
    return base::Outcome::failure(kPathNotFound, base::escaped_name(dir) + ": " + std::strerror(errno));
  if (!directory_writable(dir))
    return base::Outcome::failure(kAccessDenied, base::escaped_name(dir) + ": the directory may not be written");
  // A journal beside the file that is not there, or empty, is not finished
  // into it either: the engine would throw it away.
  bool hot = false;
  const base::Outcome journal = inspect_journal(target, hot, reason_);
  if (!journal.ok()) return journal;
  if (hot) {
    reason_ = "INVALID DATA FILE: BAD JOURNAL";
    return base::Outcome::failure(kInvalidDataFile,
                                  base_name(journal_of(target)) +
                                      " holds a change for a file that is not there: both are left as they are");
  }
  ignore_file_size_signal();
  // Tells whether this CREATE made the file, so that a failure removes only
  // what it made, never a link or a file of someone else's.
  auto made_here = [&] {
    struct stat now {};
    return !existed && ::stat(target.c_str(), &now) == 0 && S_ISREG(now.st_mode);
  };
  // A file cut short that cannot be removed holds no database: the next
  // OPEN or CREATE makes it anew.
  auto undo = [&] {
    if (made_here()) base::file_system().unlink(real_path(target)).ignore();
  };
  configure_sqlite_engine();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | open_flags_;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, vfs_);
  if (rc != SQLITE_OK) {
    base::Outcome fail = status_of(rc, "create");
    // The file was to be made: its directory is missing.
    if (fail.code() == kFileNotFound) fail = base::Outcome::failure(kPathNotFound, fail.text(), fail.origin());
    if (error_text(fail.code()) == error_text(kEngineFailure)) reason_ = engine_words(rc);
    close();
    undo();  // the engine may have made it before failing
    return fail;
  }
  close();  // the file now exists; open it the ordinary way, with the lock
  const base::Outcome opened = open_connection(path, true);
  base::Outcome made = opened.ok() ? make_tables() : opened;
  if (made.ok()) note_change_counter();
  if (!made.ok()) {
    if (error_text(made.code()) == error_text(kEngineFailure)) reason_ = made.text();
    close();
    undo();
    return made;
  }
  fsync_directory_of(path);
  return {};
}

base::Outcome SqliteDriver::read_change_counter(std::uint32_t& counter) {
  counter = 0;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return base::Outcome::failure(kEngineFailure, "the file of the connection");
  unsigned char c[4] = {};
  const int rc = file->pMethods->xRead(file, c, sizeof c, 24);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return status_of(rc, "change counter");
  counter = be32(c);
  return {};
}

void SqliteDriver::note_change_counter() {
  // A commit that is made stays made: when the counter cannot be read now,
  // the check before the next write takes the one it reads as this one's.
  counter_known_ = read_change_counter(change_counter_).ok();
}

base::Outcome SqliteDriver::check_unchanged() {
  std::uint32_t now = 0;
  const base::Outcome st = read_change_counter(now);
  if (!st.ok()) return st;
  if (!counter_known_) {
    change_counter_ = now;
    counter_known_ = true;
  }
  if (now == change_counter_) return {};
  return base::Outcome::failure(kFileChangedElsewhere,
                                "another program wrote the file while it was open here (change counter " +
                                    std::to_string(change_counter_) + ", now " + std::to_string(now) +
                                    "); nothing more was written: end the program and run grandstand check");
}

base::Outcome SqliteDriver::after_failed_commit(const base::Outcome& failed, const std::function<bool()>& written) {
  const char* name = sqlite3_db_filename(db_, "main");
  const std::string path = name ? name : "";
  // A journal left with something in it takes the change back out (the
  // rollback puts it back at once, or else the next opening): not written.
  const bool undone = path.empty() || journal_has_content(path + "-journal");
  rollback().ignore();
  if (undone) return failed;
  // The engine keeps the failure of a commit on the connection until it
  // ends: the file is looked at again through a new one, as the next start
  // would see it.
  const bool writable = !read_only_, counts = counts_kept_, checksums = checksums_;
  close();
  if (!open_connection(path, writable).ok()) return failed;
  // The file stays the same, and its counts table and its checksums with it.
  counts_kept_ = counts;
  checksums_ = checksums;
  if (!written()) return failed;
  note_change_counter();
  return base::Outcome::failure(kWrittenNotDurable,
                                "the change is in the file, but the disk failed after it was written, so it may not "
                                "be kept: check the file before making the change again");
}

base::Outcome SqliteDriver::put_back_journal() {
  if (!db_ || read_only_ || inspecting_) return {};
  const char* name = sqlite3_db_filename(db_, "main");
  if (!name || !*name) return {};
  const std::string journal = std::string(name) + "-journal";
  if (!journal_has_content(journal)) return {};
  // Inside a transaction the journal is the transaction's own.
  if (!sqlite3_get_autocommit(db_))
    return base::Outcome::failure(kWriteFault, base_name(journal) + " holds a change not undone");
  const base::Outcome read = exec("SELECT count(*) FROM sqlite_schema");
  if (!journal_has_content(journal)) return {};
  return base::Outcome::failure(read.ok() ? kWriteFault : read.code(), "the undone change awaits recovery in " +
                                                                           base_name(journal) +
                                                                           (read.ok() ? "" : " (" + read.text() + ")"));
}

std::string SqliteDriver::engine_words(int rc) {
  std::string words = sqlite3_errstr(rc);
  for (char& c : words) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return words;
}

namespace sqlite {

std::string real_path(const std::string& path) {
  std::string real = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  return real;
}

void fsync_directory_of(const std::string& path) { base::sync_directory(directory_of(path)).ignore(); }

}  // namespace sqlite

}  // namespace gs::data
