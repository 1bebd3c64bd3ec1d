// The collection's backups, made without asking: when the program, or a
// subcommand that writes the card file, opens a collection whose last
// backup is older than a day, it first copies the card file whole into the
// backup folder (`backups/` beside it, or the folder GRANDSTAND_BACKUPS
// names), under a name that says when ("CARD-2027-01-03-192518.DAT", in
// local time), and keeps a rotation of them: the newest backup of each of
// the last 7 days that have one, of each of the last 4 weeks (Monday to
// Sunday) and of each of the last 12 months (GRANDSTAND_BACKUP_KEEP=7,4,12).
//
// A backup is made under a temporary name in the folder it goes to, checked
// as `check` checks a file, and only then given its name, which never
// replaces a file there; the rotation removes old backups only after that.
// A copy that does not check clean is no backup: it is thrown away, and
// every backup made before stays.  Neither a full disk nor the program
// killed during a backup changes the collection or an earlier backup.
//
// `grandstand backup [PATH]` makes one now; `grandstand restore FILE` puts
// a backup in the collection's place.
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "storage/sqlite_driver.h"

namespace gs::app {

// These variables name the backup folder and the rotation.
inline constexpr const char* kBackupsVariable = "GRANDSTAND_BACKUPS";
inline constexpr const char* kBackupKeepVariable = "GRANDSTAND_BACKUP_KEEP";
// The backup folder beside the card file, when GRANDSTAND_BACKUPS names none.
inline constexpr const char* kBackupsFolder = "backups";

// A BackupTime is the moment a backup was made, in local time, to the second.
struct BackupTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  auto operator<=>(const BackupTime&) const = default;
};

// Gives the local time of `t`.
BackupTime backup_time_of(std::time_t t);

// A Rotation says how many backups are kept: the newest of each of the last
// `daily` days that have a backup, of the last `weekly` weeks and of the last
// `monthly` months.
struct Rotation {
  int daily = 7, weekly = 4, monthly = 12;
};

// Reads the rotation from GRANDSTAND_BACKUP_KEEP's value, "DAILY,WEEKLY,MONTHLY"
// ("7,4,12"); nullptr or "" gives the rotation above.  Nothing for any
// other text: three whole numbers, the first at least 1, the others at
// least 0, each at most 1000.
std::optional<Rotation> rotation_from(const char* text);

// Gives the name of the backup of the card file named `card_name` made at
// `when`: "CARD-2027-01-03-192518.DAT"; `n` above 1 makes the name of the
// n-th made in that second ("CARD-2027-01-03-192518-2.DAT").
std::string backup_name(const std::string& card_name, const BackupTime& when, int n = 1);
// Gives the time a backup of `card_name` named `file_name` was made; nothing
// when the name is not such a backup's.
std::optional<BackupTime> backup_time_in(const std::string& card_name, const std::string& file_name);

// Tells for each backup of `made` (the times they were made, in any order)
// whether the rotation keeps it.  The newest is always kept.
std::vector<bool> kept_by_rotation(const std::vector<BackupTime>& made, const Rotation& rotation);

// Tells whether a backup is due at `now`, the newest backup having been made
// at `newest` (nothing when there is none): when it is a day old or more, or
// lies more than a day ahead (a clock set back).
bool backup_due(const std::optional<BackupTime>& newest, const BackupTime& now);

// Gives the backup folder of the card file `card_path`: the folder
// `variable` names (GRANDSTAND_BACKUPS; nullptr or "" for none), else
// backups/ beside the card file.
std::string backup_folder(const std::string& card_path, const char* variable);

// A BackupWatch is told the steps of a backup: the pages copied, the copy
// synced, the backup given its name, and each old backup the rotation
// removed.
class BackupWatch : public data::SqliteDriver::CopyWatch {
 public:
  void copied(std::int64_t, std::int64_t) override {}
  void synced() override {}
  virtual void placed(const std::string&) {}
  virtual void removed(const std::string&) {}
};

// BackupMade says what a backup did: the backup's name, the problems found
// in a copy that did not check clean, and the old backups removed.
struct BackupMade {
  std::string path;
  std::vector<std::string> problems;
  std::vector<std::string> removed;
};

// Makes a backup of the card file `card_path` at `now`: into `destination`
// when it is given (a file that is not there yet, or a folder to make it in
// under its dated name), else into `folder` (made when it is not there),
// under its dated name, followed by the rotation of that folder.  Old
// backups are removed only after the new one has its name.  The failure
// tells what is true in the user's words; nothing is left behind but what
// was there.
base::Outcome make_backup(const std::string& card_path, const std::string& destination, const std::string& folder,
                          const Rotation& rotation, std::time_t now, BackupWatch* watch, BackupMade& made);

// Makes the daily backup of `card_path` at `now` when it is due (backup_due
// in its folder), with the folder and the rotation the settings name.
// `made_one` tells whether one was made.  Nothing is made, and nothing
// told, for a card file that is not there, that this user may not write,
// that has an interrupted change in its journal, that does not open as a
// card file, that another program holds, or whose copy does not check
// clean: the opening that follows tells or mends each of these.
base::Outcome daily_backup(const std::string& card_path, std::time_t now, BackupWatch* watch, BackupMade& made,
                           bool& made_one);

// The daily backup before a subcommand writes the collection: its progress
// on `err` while it takes longer than a moment, when `err` is a terminal;
// a failure told on `err` and in the error log, after which the subcommand
// goes on.
void daily_backup_before_writing(std::FILE* err);

// The daily backup as the program on the screen opens the collection: its
// progress on the bottom row while it takes longer than a moment; a failure
// told in the error log and on the bottom row until a key is pressed, after
// which the program goes on.
void daily_backup_on_screen();

// The subcommands: `backup [PATH]` and `restore FILE`, as the command line runs them.
inline constexpr const char* kBackupArguments = "[PATH]";
inline constexpr const char* kBackupSummary =
    "copy CARD.DAT whole, checked, into the backup folder (PATH when named: a new file, or a folder)";
inline constexpr const char* kRestoreArguments = "FILE";
inline constexpr const char* kRestoreSummary =
    "check FILE as check does and put it in CARD.DAT's place, the collection kept as CARD.DAT.bak";
int run_backup(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
int run_restore(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace gs::app
