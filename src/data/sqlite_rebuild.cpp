// The SQLite driver: a card file made anew from its card table alone, when
// its key indexes may be too damaged to be dropped in place.
#include "data/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/escaped_names.h"
#include "base/new_file.h"
#include "base/program_end.h"
#include "data/error_codes.h"
#include "data/sqlite_common.h"

namespace gs::data {

using namespace sqlite;

namespace {

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The name the old file is kept under: FILE.bak, or FILE.YYYYMMDD-HHMMSS.bak
// when that is taken.
std::string backup_name(const std::string& target) {
  if (!exists(target + ".bak")) return target + ".bak";
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = target + "." + stamp + ".bak";
  for (int n = 2; exists(name); ++n) name = target + "." + stamp + "-" + std::to_string(n) + ".bak";
  return name;
}

// The clean-up of a rebuild stopped half-way: its own directory removed,
// with the fresh file in it.  `context` is the directory.
void remove_work_directory(void* context) { static_cast<base::PrivateDirectory*>(context)->remove(); }

}  // namespace

Status SqliteDriver::rebuild_file(const std::string& path, Rebuilt& rebuilt) {
  rebuilt = Rebuilt{};
  SqliteDriver old;
  // The old file is read as it is, of whatever format: its cards are
  // checked here, never raised to this format first.
  old.upgrades_ = false;
  std::string detail;
  const int opened = old.open(path, OpenMode::ForBuild, detail);
  if (opened == FILE_OPENED_READ_ONLY) return {FILE_OPENED_READ_ONLY, "the file may only be read"};
  if (opened != NO_ERROR) return {opened, detail};
  const std::string target = real_path(path);
  // The fresh file, and the journal the engine makes beside it, lie in a
  // directory of the rebuild's own beside the card file, which nobody else
  // can put anything in: no name planted there beforehand is ever opened.
  // The directory goes with whatever is in it on every way out.
  const auto slash = target.rfind('/');
  const std::string directory = target.substr(0, slash + 1);
  const std::string name = target.substr(slash + 1);
  base::PrivateDirectory work;
  if (!work.create(directory, "." + name + ".rebuilding.")) {
    const int why = work.error();
    return {code_of_errno(why), (directory.empty() ? std::string(".") : directory) + ": " + std::strerror(why) +
                                    "; nothing was changed"};
  }
  const int clean_up = base::add_clean_up(remove_work_directory, &work);
  struct Unregister {
    int handle;
    ~Unregister() { base::remove_clean_up(handle); }
  } unregister{clean_up};
  base::NewFile made;
  if (!made.create(work.path(), name + ".", "", 0600)) {
    const std::string why = made.own_file().empty() ? std::strerror(made.error()) : "it is " + made.own_file();
    return {ACCESS_DENIED, work.path() + ": " + why + "; nothing was changed"};
  }
  const std::string fresh_path = made.path();
  SqliteDriver fresh;
  fresh.open_flags_ = SQLITE_OPEN_NOFOLLOW;
  auto give_up = [&](const Status& why) {
    fresh.close();
    rebuilt = Rebuilt{};
    return why;
  };
  Status st = fresh.create(fresh_path);
  // The engine opened the file made for it: its name leads to it still.
  if (st.ok() && !made.named()) st = {ACCESS_DENIED, fresh_path + ": the fresh file was replaced; nothing was changed"};
  if (!st.ok()) return give_up(st);
  st = fresh.begin_batch();
  if (!st.ok()) return give_up(st);

  // Every row of the card table in the table's own order, never through an
  // index: a card that reads back whole, its checksum holding where the old
  // file has them, goes to the fresh file under its own number (a number out
  // of range, which no checksum can hold for, gets a new one at the end).
  std::vector<CardRecord> renumber;
  std::vector<std::int64_t> renumbered_from;
  constexpr int checksum = 2 + static_cast<int>(KEY_COUNT);
  const std::string sql =
      "SELECT recno, rec, " + key_columns() + (old.checksums_ ? ", ck" : ", NULL") + " FROM card NOT INDEXED";
  std::int64_t last_read = 0;
  {
    Statement rows;
    int rc = rows.prepare(old.db_, sql, Statement::Life::OneUse);
    if (rc != SQLITE_OK) return give_up(old.status_of(rc, "rebuild"));
    auto use = rows.use();
    while ((rc = use.step()) == SQLITE_ROW) {
      const std::int64_t recno = use.int64(0);
      last_read = recno;
      if (use.type(0) != SQLITE_INTEGER || use.type(1) != SQLITE_BLOB || use.bytes(1) != RECORD_LENGTH) {
        rebuilt.unread.push_back("card " + std::to_string(recno) + ": the record is not whole (" +
                                 std::to_string(use.bytes(1)) + " bytes); it is not in the rebuilt file");
        continue;
      }
      CardRecord record;
      std::memcpy(record.bytes.data(), use.blob(1), RECORD_LENGTH);
      const bool in_range = recno >= 1 && recno <= HIGHEST_RECNO;
      // A card written by a program that left its keys and its checksum to
      // be made has neither.
      if (old.checksums_ && in_range && !(use.type(checksum) == SQLITE_NULL && unkeyed(use, 2))) {
        if (const char* fault = checksum_fault(use, checksum, recno, record.bytes.data())) {
          rebuilt.unread.push_back("card " + std::to_string(recno) + ": " + fault + "; it is not in the rebuilt file");
          continue;
        }
      }
      if (!disagreements(use, 2, rebuilt.resolved)) ++rebuilt.unkeyed;
      if (!in_range) {
        renumber.push_back(record);
        renumbered_from.push_back(recno);
        continue;
      }
      st = fresh.insert_row(recno, record);
      if (st.ok()) st = fresh.count_batch_insert();
      if (!st.ok()) return give_up(st);
      ++rebuilt.cards;
    }
    st = old.status_of(rc, "rebuild");
  }
  if (!st.ok()) {
    st.detail = "the card table cannot be read past card " + std::to_string(last_read) +
                (st.detail.empty() ? "" : ": " + st.detail) + "; nothing was changed";
    return give_up(st);
  }
  for (std::size_t i = 0; i < renumber.size(); ++i) {
    std::int64_t recno = 0;
    st = fresh.next_new_number(recno);
    if (st.ok()) st = fresh.insert_row(recno, renumber[i]);
    if (!st.ok()) return give_up(st);
    ++rebuilt.cards;
    rebuilt.unread.push_back("card " + std::to_string(renumbered_from[i]) +
                             ": its record number is out of range; it is card " + std::to_string(recno) + " now");
  }
  // The freed numbers that a new card could still be given, in their order.
  {
    Statement freed;
    int rc = freed.prepare(old.db_, "SELECT recno FROM freed ORDER BY seq", Statement::Life::OneUse);
    if (rc != SQLITE_OK) return give_up(old.status_of(rc, "rebuild"));
    st = fresh.prepare(fresh.statements_.add_freed, "INSERT OR REPLACE INTO freed(recno) VALUES (:recno)");
    if (!st.ok()) return give_up(st);
    auto use = freed.use();
    while (st.ok() && (rc = use.step()) == SQLITE_ROW) {
      const std::int64_t n = use.int64(0);
      if (use.type(0) != SQLITE_INTEGER || n < 1 || n > HIGHEST_RECNO) continue;
      bool held = false;
      {
        Row row;
        st = fresh.read(n, row, held);
      }
      if (!st.ok() || held) continue;
      auto add = fresh.statements_.add_freed.use();
      st = fresh.status_of(add.bind(":recno", n), "bind");
      if (st.ok()) st = fresh.status_of(add.step(), "free");
    }
    if (st.ok()) st = old.status_of(rc, "rebuild");
    if (!st.ok()) return give_up(st);
  }
  st = fresh.commit_batch();
  if (!st.ok()) return give_up(st);
  // The fresh file is verified whole before it takes the old one's place.
  std::vector<std::string> problems;
  st = fresh.verify(problems);
  if (st.ok() && !problems.empty()) st = {INVALID_DATA_FILE, "the rebuilt file does not verify: " + problems.front()};
  if (!st.ok()) return give_up(st);
  fresh.close();
  struct stat mode{};
  if (::stat(target.c_str(), &mode) == 0 && ::fchmod(made.fd(), mode.st_mode & 07777) != 0) {
    // The fresh file keeps its owner-only permissions.
  }
  // The old file keeps a second name, then the fresh one takes the first in
  // one rename: at every moment the name holds one whole card file.
  rebuilt.backup = backup_name(target);
  if (::link(target.c_str(), rebuilt.backup.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    const std::string backup = rebuilt.backup;
    return give_up({ACCESS_DENIED, base::escaped_name(backup) + ": " + why + "; nothing was changed"});
  }
  if (const int failed = made.place_over(target); failed != 0) {
    const std::string why = std::strerror(failed);
    ::unlink(rebuilt.backup.c_str());
    return give_up({ACCESS_DENIED, base::escaped_name(target) + ": " + why + "; nothing was changed"});
  }
  fsync_directory_of(target);
  old.close();
  return {};
}

}  // namespace gs::data
