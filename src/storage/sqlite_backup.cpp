// This part of the SQLite driver makes a whole and consistent copy of a card
// file with the engine's online backup, and checks it before anyone may count
// on it.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/new_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_common.h"
#include "storage/sqlite_driver.h"

namespace gs::data {

using namespace sqlite;

namespace {

// The copy goes this many pages at a time (4 MiB of 4 KiB pages), so that
// its progress can be told while the source stays locked for the whole copy.
constexpr int kPagesPerStep = 1024;

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

}  // namespace

base::Outcome SqliteDriver::copy_file(const std::string& source, base::NewFile& copy,
                                      std::vector<std::string>& problems, CopyWatch* watch) {
  problems.clear();
  SqliteDriver from;
  base::Outcome st = from.open(source, OpenMode::Inspect);
  // A file only looked at is opened read-only, which OPEN tells as such.
  if (st.code() != kFileOpenedReadOnly) return st.ok() ? base::Outcome::failure(kAccessDenied, "not opened") : st;
  {
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(copy.path().c_str(), &opened,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    Connection to(opened);
    st = engine_status(to.get(), rc, "copy");
    if (!st.ok()) return st;
    // The engine opened the file made for it: its name leads to it still.
    if (!copy.named()) return base::Outcome::failure(kAccessDenied, copy.path() + ": the copy was replaced");
    // The copy has a temporary name until it is checked, so it needs no
    // journal of its own: a copy stopped half-way is thrown away whole.  Its
    // bytes are synced once, at the end.
    st = engine_status(to.get(),
                       sqlite3_exec(to.get(),
                                    "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=OFF; "
                                    "PRAGMA synchronous=OFF",
                                    nullptr, nullptr, nullptr),
                       "copy");
    if (!st.ok()) return st;
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.db_, "main");
    if (!backup) return engine_status(to.get(), sqlite3_errcode(to.get()), "copy");
    int step = SQLITE_OK;
    while ((step = sqlite3_backup_step(backup, kPagesPerStep)) == SQLITE_OK) {
      const std::int64_t total = sqlite3_backup_pagecount(backup);
      if (watch) watch->copied(total - sqlite3_backup_remaining(backup), total);
    }
    const std::int64_t total = sqlite3_backup_pagecount(backup);
    if (step == SQLITE_DONE && watch) watch->copied(total, total);
    const int finished = sqlite3_backup_finish(backup);
    st = engine_status(to.get(), step == SQLITE_DONE ? finished : step, "copy");
    if (!st.ok()) return st;
    const int closed = sqlite3_close(to.release());
    if (closed != SQLITE_OK) return engine_status(nullptr, closed, "copy");
  }
  struct stat mode {};
  if (::stat(source.c_str(), &mode) == 0 && ::fchmod(copy.fd(), mode.st_mode & 07777) != 0) {
    // The copy keeps the permissions it was made with, the owner's alone.
  }
  from.close();
  st = copy.sync();
  if (!st.ok()) return base::Outcome::failure(code_of_errno(st.code()), copy.path() + ": " + st.text(), st.origin());
  if (watch) watch->synced();
  SqliteDriver made;
  made.open_flags_ = SQLITE_OPEN_NOFOLLOW;
  st = made.open(copy.path(), OpenMode::Inspect);
  if (st.code() != kFileOpenedReadOnly) return st.ok() ? base::Outcome::failure(kAccessDenied, "not opened") : st;
  st = made.verify(problems);
  made.close();
  if (!st.ok()) return st;
  if (!problems.empty())
    return base::Outcome::failure(kInvalidDataFile, "the copy does not check clean: " + problems.front());
  return {};
}

}  // namespace gs::data
