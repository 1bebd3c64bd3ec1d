// This part of the SQLite driver makes a card file anew from its card table
// alone, when its key indexes may be too damaged to be dropped in place.
#include "storage/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/escaped_names.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/new_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_common.h"

namespace gs::data {

using namespace sqlite;

namespace {

// Tells what becomes of a card of the old card table in the new file.
enum class Fate {
  Kept,        // in the new file under its own number, as it was
  Renumbered,  // in the new file as it was, under a new number: its own is out of range
  SetAside,    // not in the new file, which cannot vouch for it: in the rescue file
};

struct Judgement {
  Fate fate = Fate::Kept;
  // Kept and Renumbered hold the record; SetAside holds what is known of the
  // card.
  CardRecord record;
  bool unkeyed = false;  // the row held no stored key value at all: its keys are made from the record
  std::string reason;    // SetAside: why, in the user's words
};

// Decides the fate of the card that `row` stands on (its number, its record,
// its seven stored key values from column 2 on and, in a file that has
// them, its checksum in column `checksum`).  This is where the rebuild
// decides which cards it can vouch for.  A record that is not whole cannot
// be (what its stored keys hold is what is left of the card), nor can a
// record whose checksum fails.  A record whose checksum holds is the card,
// whatever its stored keys say: a stored key that disagrees is made anew
// from it, and the difference is added to `resolved`.  In a file from
// before the checksums nothing tells the two apart, so a record whose
// stored keys disagree with it cannot be vouched for (no program can know
// which of the two is right).  A row with no stored key value at all (and
// no checksum) was written by a program that left them to be made, and its
// record is kept.  A card kept whose number is out of range is given a new
// one; no checksum can hold for it, made as it was under its old number.
Judgement judge_card(const Statement::Use& row, bool checksums, int checksum, std::vector<std::string>& resolved) {
  Judgement judged;
  const std::int64_t recno = row.int64(0);
  if (row.type(0) != SQLITE_INTEGER || row.type(1) != SQLITE_BLOB || row.bytes(1) != kRecordLength) {
    judged.fate = Fate::SetAside;
    judged.record = record_of_stored_keys(row, 2);
    judged.reason = "the record is not whole (" + std::to_string(row.bytes(1)) +
                    " bytes); the fields are what its stored keys hold";
    return judged;
  }
  std::memcpy(judged.record.bytes.data(), row.blob(1), kRecordLength);
  const bool in_range = recno >= 1 && recno <= kHighestRecno;
  if (!in_range) judged.fate = Fate::Renumbered;
  const bool left_to_be_made = row.type(checksum) == SQLITE_NULL && unkeyed(row, 2);
  if (checksums && in_range && !left_to_be_made) {
    if (const char* fault = checksum_fault(row, checksum, recno, judged.record.bytes.data())) {
      judged.fate = Fate::SetAside;
      judged.reason = fault;
      return judged;
    }
    judged.unkeyed = !disagreements(row, 2, resolved);
    return judged;
  }
  std::vector<std::string> differences;
  judged.unkeyed = !key_differences(row, 2, differences);
  if (!differences.empty()) {
    judged.fate = Fate::SetAside;
    judged.reason = "its stored keys disagree with its record: ";
    for (std::size_t i = 0; i < differences.size(); ++i) judged.reason += (i == 0 ? "" : "; ") + differences[i];
  }
  return judged;
}

// At most this many freed numbers are made anew when the freed list cannot
// be read: the lowest ones.  A number left out is not lost: a new card takes
// it once every number above the highest card is used.
constexpr std::int64_t kMostFreedMade = std::int64_t{1} << 20;

// Holds a card missing from the card table as its key entries tell it: each
// field that an entry holds, blank where none does (text in capitals, as the
// indexes keep it).
CardRecord record_of_key_entries(const SqliteDriver::MissingCard& card) {
  CardRecord record;
  for (const auto& [key, value] : card.keys) {
    if (value.numeric)
      record.set_units(*key->component, value.number);
    else
      record.set_text(*key->component, std::string_view(value.text));
  }
  return record;
}

// Gives "1 number" or "7 numbers".
std::string numbers_text(std::int64_t n) { return std::to_string(n) + (n == 1 ? " number" : " numbers"); }

}  // namespace

base::Outcome SqliteDriver::rebuild_file(const std::string& path, Rebuilt& rebuilt, const RescueWriter& write_rescue) {
  rebuilt = Rebuilt{};
  SqliteDriver old;
  old.read_to_copy_ = true;
  const base::Outcome opened = old.open(path, OpenMode::ForBuild);
  if (opened.code() == kFileOpenedReadOnly)
    return base::Outcome::failure(kFileOpenedReadOnly, "the file may only be read");
  if (!opened.ok()) return opened;
  const std::string target = real_path(path);
  // The fresh file, and the journal the engine makes beside it, lie in a
  // directory of the rebuild's own beside the card file, which nobody else
  // can put anything in: no name planted there beforehand is ever opened.
  // The directory goes with whatever is in it on every way out: removed
  // here, told when that fails, or by its owner as a stop of the program
  // unwinds through here.
  const auto slash = target.rfind('/');
  const std::string directory = target.substr(0, slash + 1);
  const std::string name = target.substr(slash + 1);
  base::PrivateDirectory work;
  if (!work.create(directory, "." + name + ".rebuilding.")) {
    const int why = work.error();
    return base::Outcome::failure(code_of_errno(why), (directory.empty() ? std::string(".") : directory) + ": " +
                                                          std::strerror(why) + "; nothing was changed");
  }
  const std::string work_path = work.path();
  // The fresh file is made in the work directory; the cards set aside go to a
  // file of their own beside the card file, made once the fresh file is
  // complete (below).
  base::NewFile made;
  base::NewFile rescue;
  SqliteDriver fresh;
  fresh.open_flags_ = SQLITE_OPEN_NOFOLLOW;
  // A rebuild that gives up removes what it made: the rescue file, and the
  // work directory with the fresh file in it.  A removal that fails leaves
  // that file or directory beside the card file, and is told after `why`.
  auto give_up = [&](const base::Outcome& why) {
    fresh.close();
    rebuilt = Rebuilt{};
    std::string left;
    if (rescue.held()) {
      const std::string rescue_path = rescue.path();
      if (const base::Outcome removed = rescue.discard(); !removed)
        left += "; the rescue file " + base::escaped_name(rescue_path) + " is left: " + removed.text();
    }
    made.leave();  // the fresh file goes with the work directory, in one removal of each name
    if (const base::Outcome removed = work.remove(); !removed)
      left += "; the rebuild's work directory " + base::escaped_name(work_path) + " is left: " + removed.text();
    return told_further(why, left);
  };
  if (!made.create(work_path, name + ".", "", 0600)) {
    const std::string why = made.own_file().empty() ? std::strerror(made.error()) : "it is " + made.own_file();
    return give_up(base::Outcome::failure(kAccessDenied, work_path + ": " + why + "; nothing was changed"));
  }
  const std::string fresh_path = made.path();
  base::Outcome st = fresh.create(fresh_path);
  // The engine opened the file made for it: its name leads to it still.
  if (st.ok() && !made.named())
    st = base::Outcome::failure(kAccessDenied, fresh_path + ": the fresh file was replaced; nothing was changed");
  if (!st.ok()) return give_up(st);
  st = fresh.begin_batch();
  if (!st.ok()) return give_up(st);

  // Every row of the card table is read in the table's own order, never through
  // an index, and judged (judge_card): a card kept goes to the fresh file under
  // its own number (a number out of range gets a new one at the end); a card
  // set aside goes to the rescue file.
  std::vector<CardRecord> renumber;
  std::vector<std::int64_t> renumbered_from;
  constexpr int checksum = 2 + static_cast<int>(kKeyCount);
  const std::string sql = "SELECT recno, rec, " + key_columns() + (old.checksums_ ? ", ck" : ", NULL") +
                          " FROM card NOT INDEXED";
  std::int64_t last_read = 0, rows_met = 0;
  {
    Statement rows;
    int rc = rows.prepare(old.db_, sql, Statement::Life::OneUse);
    if (rc != SQLITE_OK) return give_up(old.status_of(rc, "rebuild"));
    auto use = rows.use();
    while ((rc = use.step()) == SQLITE_ROW) {
      const std::int64_t recno = use.int64(0);
      last_read = recno;
      ++rows_met;
      Judgement judged = judge_card(use, old.checksums_, checksum, rebuilt.resolved);
      if (judged.unkeyed) ++rebuilt.unkeyed;
      if (judged.fate == Fate::SetAside) {
        rebuilt.rescued.push_back({recno, judged.record, std::move(judged.reason)});
        continue;
      }
      if (judged.fate == Fate::Renumbered) {
        renumber.push_back(judged.record);
        renumbered_from.push_back(recno);
        continue;
      }
      st = fresh.insert_row(recno, judged.record);
      if (st.ok()) st = fresh.count_batch_insert();
      if (!st.ok()) return give_up(st);
      ++rebuilt.cards;
    }
    st = old.status_of(rc, "rebuild");
  }
  if (!st.ok()) {
    const std::string past = "the card table cannot be read past card " + std::to_string(last_read);
    return give_up(told_further(st.told_as(st.text().empty() ? past : past + ": "), "; nothing was changed"));
  }
  // The old file's count of its cards is the collection's own record: a
  // card table that holds fewer has lost cards.  The fresh file holds what
  // is left, and the cards missing are set aside as far as the old key
  // indexes still hold entries of them (their fields as those entries tell
  // them), so that the rebuild says what it lost and never lowers the count
  // unsaid.
  {
    std::int64_t counted = 0;
    bool known = false;
    st = old.kept_count(kCountOfRecords, counted, known);
    if (!st.ok()) return give_up(st);
    if (known && rows_met < counted) {
      std::vector<MissingCard> missing;
      st = old.missing_cards(missing);
      if (!st.ok()) return give_up(st);
      rebuilt.missing_count = counted - rows_met;
      for (const MissingCard& card : missing)
        rebuilt.rescued.push_back({card.recno, record_of_key_entries(card),
                                   "missing from the card table; the fields are what its key entries hold"});
      rebuilt.missing = std::move(missing);
    }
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
  st = fresh.prepare(fresh.statements_.add_freed, "INSERT OR REPLACE INTO freed(recno) VALUES (:recno)");
  if (!st.ok()) return give_up(st);
  auto add_freed = [&](std::int64_t n) {
    auto add = fresh.statements_.add_freed.use();
    base::Outcome added = fresh.status_of(add.bind(":recno", n), "bind");
    if (added.ok()) added = fresh.status_of(add.step(), "free");
    return added;
  };
  // The freed numbers that a new card could still be given are kept, in their
  // order; an entry that none could be given is dropped, and told.
  bool freed_readable = true;
  {
    std::vector<std::int64_t> freed_numbers;
    std::int64_t dropped = 0;
    Statement freed;
    int rc = freed.prepare(old.db_, "SELECT recno FROM freed ORDER BY seq", Statement::Life::OneUse);
    if (rc == SQLITE_OK) {
      auto use = freed.use();
      while ((rc = use.step()) == SQLITE_ROW) {
        const std::int64_t n = use.int64(0);
        if (use.type(0) == SQLITE_INTEGER && n >= 1 && n <= kHighestRecno)
          freed_numbers.push_back(n);
        else
          ++dropped;
      }
    }
    st = old.status_of(rc, "rebuild");
    // A freed list that cannot be read is damage in a list that only says
    // which numbers to give new cards: it is made anew below.  Any other
    // failure (the disk failing to read) stops the rebuild.
    if (st.code() == kInvalidDataFile) {
      freed_readable = false;
      st = {};
    }
    if (!st.ok()) return give_up(st);
    std::vector<std::int64_t> set_aside;
    for (const RescuedCard& card : rebuilt.rescued) set_aside.push_back(card.recno);
    std::sort(set_aside.begin(), set_aside.end());
    for (std::size_t i = 0; freed_readable && i < freed_numbers.size(); ++i) {
      // A number may be held by a card of the fresh file, or by a card set
      // aside.
      bool held = std::binary_search(set_aside.begin(), set_aside.end(), freed_numbers[i]);
      if (!held) {
        Row row;
        st = fresh.read(freed_numbers[i], row, held);
      }
      if (st.ok() && held) ++dropped;
      if (st.ok() && !held) st = add_freed(freed_numbers[i]);
      if (!st.ok()) return give_up(st);
    }
    if (freed_readable && dropped > 0)
      rebuilt.repaired.push_back(std::to_string(dropped) + (dropped == 1 ? " freed entry was" : " freed entries were") +
                                 " dropped: no new card could be given " + (dropped == 1 ? "it" : "them") +
                                 " (not a record number, or one that a card holds)");
  }
  // The history goes into the fresh file as it is, every change that agrees
  // with its checksums; one that does not is dropped, and told.
  if (old.history_kept_) {
    std::int64_t dropped = 0;
    Statement changes, copy;
    int rc = changes.prepare(old.db_,
                             "SELECT seq, at, what, recno, undone, before, before_ck, after, after_ck FROM history "
                             "ORDER BY seq",
                             Statement::Life::OneUse);
    if (rc == SQLITE_OK)
      rc = copy.prepare(fresh.db_,
                        "INSERT INTO history(seq, at, what, recno, undone, before, before_ck, after, after_ck) "
                        "VALUES (:seq, :at, :what, :recno, :undone, :before, :before_ck, :after, :after_ck)",
                        Statement::Life::OneUse);
    if (rc != SQLITE_OK) return give_up(old.status_of(rc, "rebuild"));
    auto use = changes.use();
    while ((rc = use.step()) == SQLITE_ROW) {
      Change change;
      if (!change_of(use, change, nullptr).ok()) {
        ++dropped;
        continue;
      }
      auto put = copy.use();
      static constexpr const char* kNames[] = {":seq",    ":at",        ":what",  ":recno",   ":undone",
                                               ":before", ":before_ck", ":after", ":after_ck"};
      int bound = SQLITE_OK;
      for (int col = 0; col < 9 && bound == SQLITE_OK; ++col) {
        if (use.type(col) == SQLITE_INTEGER) bound = put.bind(kNames[col], use.int64(col));
        if (use.type(col) == SQLITE_BLOB) bound = put.bind_bytes(kNames[col], use.blob(col), use.bytes(col));
      }
      st = fresh.status_of(bound, "bind");
      if (st.ok()) st = fresh.status_of(put.step(), "history");
      if (!st.ok()) return give_up(st);
    }
    st = old.status_of(rc, "rebuild");
    if (st.code() == kInvalidDataFile) {
      rebuilt.repaired.push_back("the history could not be read to its end: the changes before the damage are kept");
      st = {};
    }
    if (!st.ok()) return give_up(st);
    if (dropped > 0)
      rebuilt.repaired.push_back(
          std::to_string(dropped) + (dropped == 1 ? " change of the history was" : " changes of the history were") +
          " dropped: " + (dropped == 1 ? "it differs from its checksums" : "they differ from their checksums"));
  }
  if (!freed_readable) {
    // Every number below the highest card's that no card of the old file holds
    // (a card set aside keeps its number out of use) is listed, the lowest to be
    // given first: the list gives its last entry first.
    std::vector<std::int64_t> held;
    {
      Statement numbers;
      int rc = numbers.prepare(fresh.db_, "SELECT recno FROM card ORDER BY recno", Statement::Life::OneUse);
      if (rc == SQLITE_OK) {
        auto use = numbers.use();
        while ((rc = use.step()) == SQLITE_ROW) held.push_back(use.int64(0));
      }
      st = fresh.status_of(rc, "rebuild");
      if (!st.ok()) return give_up(st);
    }
    for (const RescuedCard& card : rebuilt.rescued)
      if (card.recno >= 1 && card.recno <= kHighestRecno) held.push_back(card.recno);
    std::sort(held.begin(), held.end());
    std::vector<std::int64_t> unheld;
    std::int64_t unheld_total = 0, next = 1;
    for (const std::int64_t n : held) {
      if (n > next) unheld_total += n - next;
      for (std::int64_t u = next; u < n && static_cast<std::int64_t>(unheld.size()) < kMostFreedMade; ++u)
        unheld.push_back(u);
      next = std::max(next, n + 1);
    }
    for (auto it = unheld.rbegin(); it != unheld.rend(); ++it) {
      st = add_freed(*it);
      if (!st.ok()) return give_up(st);
    }
    const auto made_anew = static_cast<std::int64_t>(unheld.size());
    rebuilt.repaired.push_back("the freed list cannot be read (the file is damaged there); it was made anew: " +
                               (made_anew == unheld_total ? numbers_text(made_anew)
                                                          : "the lowest " + numbers_text(made_anew) + " of the " +
                                                                std::to_string(unheld_total)) +
                               " below the highest card's that no card holds, the lowest to be given first" +
                               (made_anew == unheld_total ? "" : " (the others once every number above it is used)"));
  }
  st = fresh.commit_batch();
  if (!st.ok()) return give_up(st);
  // The fresh file is verified whole before it takes the old one's place.
  std::vector<std::string> problems;
  st = fresh.verify(problems);
  if (st.ok() && !problems.empty())
    st = base::Outcome::failure(kInvalidDataFile, "the rebuilt file does not verify: " + problems.front());
  if (!st.ok()) return give_up(st);
  fresh.close();
  struct stat mode {};
  const bool mode_known = ::stat(target.c_str(), &mode) == 0;
  if (mode_known && ::fchmod(made.fd(), mode.st_mode & 07777) != 0) {
    // The fresh file keeps its owner-only permissions.
  }
  // The cards set aside are in a file of their own, whole and synced, before
  // the fresh file takes the old one's place; until then it is removed on
  // every way out.
  if (!rebuilt.rescued.empty()) {
    if (!rescue.create(directory, name + ".rescue.", ".csv", 0600)) {
      const std::string why = rescue.own_file().empty() ? std::strerror(rescue.error()) : "it is " + rescue.own_file();
      return give_up(base::Outcome::failure(code_of_errno(rescue.error()),
                                            base::escaped_name(directory.empty() ? "." : directory) +
                                                ": the rescue file: " + why + "; nothing was changed"));
    }
    if (mode_known && ::fchmod(rescue.fd(), mode.st_mode & 07777) != 0) {
      // The rescue file keeps its owner-only permissions.
    }
    int failed = write_rescue ? write_rescue(rescue.fd(), rebuilt.rescued) : EINVAL;
    if (failed == 0) failed = rescue.sync().code();
    if (failed == 0) failed = rescue.close_writing().code();
    if (failed != 0) {
      return give_up(base::Outcome::failure(code_of_errno(failed), base::escaped_name(rescue.path()) + ": " +
                                                                       std::strerror(failed) +
                                                                       "; nothing was changed"));
    }
    rebuilt.rescue_file = rescue.path();
  }
  // The old file keeps a second name, then the fresh one takes the first in
  // one rename: at every moment the name holds one whole card file.
  rebuilt.backup = base::kept_file_name(target);
  if (const base::Outcome linked = base::file_system().link(target, rebuilt.backup); !linked) {
    const std::string why = linked.text();
    const std::string backup = rebuilt.backup;
    return give_up(
        base::Outcome::failure(kAccessDenied, base::escaped_name(backup) + ": " + why + "; nothing was changed"));
  }
  if (const base::Outcome placed = made.place_over(target); !placed) {
    const std::string why = placed.text();
    base::file_system().unlink(rebuilt.backup).ignore();
    return give_up(
        base::Outcome::failure(kAccessDenied, base::escaped_name(target) + ": " + why + "; nothing was changed"));
  }
  // The names reach the disk with their directory; a sync that fails leaves
  // them in place, only not yet sure to last.
  base::sync_directory_of(target).ignore();
  if (rescue.held()) rescue.leave();
  old.close();
  // The work directory is empty now.  One that cannot be removed leaves the
  // rebuild done, and is told: it holds nothing the card file needs.  A disk
  // that fails the removal fails a change to the directory, a write fault.
  if (const base::Outcome removed = work.remove(); !removed)
    rebuilt.left_behind = base::Outcome::failure(removed.code() == EIO ? kWriteFault : code_of_errno(removed.code()),
                                                 "the rebuild's work directory " + base::escaped_name(work_path) +
                                                     " could not be removed: " + removed.text() +
                                                     "; nothing of the card file is in it, and it may be removed");
  return {};
}

}  // namespace gs::data
