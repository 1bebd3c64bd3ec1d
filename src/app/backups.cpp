#include "app/backups.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>

#include "app/command_line.h"
#include "app/maintenance.h"
#include "app/own_files.h"
#include "base/escaped_names.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/new_file.h"
#include "base/program_end.h"
#include "data/card_globals.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"
#include "storage/error_codes.h"

namespace gs::app {

namespace {

using base::escaped_name;

constexpr std::int64_t kDaySeconds = std::int64_t{24} * 60 * 60;

// Counts the days from 1970-01-01 to the date (of the proleptic Gregorian
// calendar).
std::int64_t days_from_civil(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::int64_t seconds_of(const BackupTime& t) {
  return days_from_civil(t.year, t.month, t.day) * kDaySeconds + std::int64_t{t.hour} * 3600 +
         std::int64_t{t.minute} * 60 + t.second;
}

// Gives the week a day lies in, counted from the Monday before 1970-01-01 (a
// Thursday), so that a week runs from Monday to Sunday.
std::int64_t week_of(const BackupTime& t) {
  const std::int64_t days = days_from_civil(t.year, t.month, t.day) + 3;
  return (days >= 0 ? days : days - 6) / 7;
}

// Splits the card file's name at its last dot: "CARD" and ".DAT".
std::pair<std::string, std::string> name_parts(const std::string& card_name) {
  const auto dot = card_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {card_name, ""};
  return {card_name.substr(0, dot), card_name.substr(dot)};
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// These give the prefix and the suffix of the temporary name a copy has until
// it is checked: ".CARD.DAT.<random>.partial".
std::string partial_prefix(const std::string& card_name) { return "." + card_name + "."; }
constexpr const char* kPartialSuffix = ".partial";

bool is_partial_copy(const std::string& card_name, std::string_view name) {
  const std::string prefix = partial_prefix(card_name);
  const std::string_view suffix = kPartialSuffix;
  if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() < prefix.size() + suffix.size()) return false;
  return base::is_random_part(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// Holds the backups of `card_name` in `folder`: their names and times.
struct Listed {
  std::vector<std::string> names;
  std::vector<BackupTime> times;
};
Listed backups_in(const std::string& folder, const std::string& card_name) {
  Listed listed;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return listed;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (const auto when = backup_time_in(card_name, name)) {
      listed.names.push_back(name);
      listed.times.push_back(*when);
    }
  }
  return listed;
}

// Gives a failure of the card file's engine in the user's words: "DISK FULL",
// and what more its text says.
base::Outcome in_words(const base::Outcome& failure) {
  if (failure.ok()) return failure;
  std::string words = data::error_text(failure.code());
  if (!failure.text().empty() && failure.code() != data::kFileLocked) words += " (" + failure.text() + ")";
  return base::Outcome::failure(failure.code(), words, failure.origin());
}

base::Outcome system_failure(int error, const std::string& path, const std::string& what) {
  return base::Outcome::failure(error, escaped_name(path) + ": " + what + std::strerror(error));
}

// Makes the copy's temporary file, or gives the failure that kept it from being
// made.
base::Outcome make_partial(base::NewFile& copy, const std::string& folder, const std::string& card_name) {
  if (copy.create(folder, partial_prefix(card_name), kPartialSuffix, 0600)) return {};
  if (!copy.own_file().empty())
    return base::Outcome::failure(data::kAccessDenied, escaped_name(copy.path()) + " is " + copy.own_file());
  return system_failure(copy.error(), folder.empty() ? "." : folder, "");
}

// Shows the progress of a copy on a terminal's line, once it has taken longer
// than a moment: "grandstand: backing up CARD.DAT: 42%", the line cleared at
// the end.
class ProgressLine final : public BackupWatch {
 public:
  ProgressLine(std::FILE* terminal, std::string what) : out_(terminal), what_(std::move(what)) {}
  ~ProgressLine() override {
    if (shown_ >= 0) std::fprintf(out_, "\r\033[K");
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  void copied(std::int64_t done, std::int64_t total) override {
    if (!out_ || total <= 0 || std::chrono::steady_clock::now() - start_ < kMoment) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shown_) return;
    shown_ = percent;
    std::fprintf(out_, "\rgrandstand: %s: %d%%", what_.c_str(), percent);
    (void)std::fflush(out_);
  }

 private:
  static constexpr std::chrono::milliseconds kMoment{500};
  std::FILE* out_;
  std::string what_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int shown_ = -1;
};

// Gives the rotation's words: "7 daily, 4 weekly, 12 monthly".
std::string rotation_words(const Rotation& r) {
  return std::to_string(r.daily) + " daily, " + std::to_string(r.weekly) + " weekly, " + std::to_string(r.monthly) +
         " monthly";
}

}  // namespace

BackupTime backup_time_of(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::optional<Rotation> rotation_from(const char* text) {
  if (!text || !*text) return Rotation{};
  int numbers[3] = {};
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9') return std::nullopt;
    int n = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + (*p++ - '0');
      if (n > 1000) return std::nullopt;
    }
    numbers[i] = n;
    if (i < 2 && *p++ != ',') return std::nullopt;
  }
  if (*p != '\0' || numbers[0] < 1) return std::nullopt;
  return Rotation{numbers[0], numbers[1], numbers[2]};
}

std::string backup_name(const std::string& card_name, const BackupTime& when, int n) {
  const auto [stem, extension] = name_parts(card_name);
  char stamp[48];
  (void)std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d%02d%02d", when.year, when.month, when.day, when.hour,
                      when.minute, when.second);
  return stem + stamp + (n > 1 ? "-" + std::to_string(n) : "") + extension;
}

std::optional<BackupTime> backup_time_in(const std::string& card_name, const std::string& file_name) {
  const auto [stem, extension] = name_parts(card_name);
  const std::string_view name = file_name;
  if (!name.starts_with(stem + "-") || !name.ends_with(extension)) return std::nullopt;
  const std::string_view middle = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - extension.size());
  // A dated name is "2027-01-03-192518", then "-N" for the n-th of that second.
  constexpr std::string_view kShape = "dddd-dd-dd-dddddd";
  if (middle.size() < kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] == 'd' ? (middle[i] < '0' || middle[i] > '9') : middle[i] != '-') return std::nullopt;
  const std::string_view rest = middle.substr(kShape.size());
  if (!rest.empty()) {
    if (rest.size() < 2 || rest[0] != '-' || rest[1] == '0') return std::nullopt;
    for (const char c : rest.substr(1))
      if (c < '0' || c > '9') return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t length) {
    int n = 0;
    for (std::size_t i = at; i < at + length; ++i) n = n * 10 + (middle[i] - '0');
    return n;
  };
  const BackupTime t{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(13, 2), number(15, 2)};
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60)
    return std::nullopt;
  return t;
}

std::vector<bool> kept_by_rotation(const std::vector<BackupTime>& made, const Rotation& rotation) {
  std::vector<bool> kept(made.size(), false);
  std::vector<std::size_t> newest_first(made.size());
  std::iota(newest_first.begin(), newest_first.end(), std::size_t{0});
  std::stable_sort(newest_first.begin(), newest_first.end(),
                   [&](std::size_t a, std::size_t b) { return made[b] < made[a]; });
  if (!newest_first.empty()) kept[newest_first.front()] = true;
  // The newest backup of each of the last `count` periods that have one is
  // kept.
  auto keep_newest_of = [&](int count, auto period_of) {
    std::optional<std::int64_t> last;
    for (const std::size_t i : newest_first) {
      if (count <= 0) break;
      const std::int64_t period = period_of(made[i]);
      if (last && *last == period) continue;
      last = period;
      kept[i] = true;
      --count;
    }
  };
  keep_newest_of(rotation.daily, [](const BackupTime& t) { return days_from_civil(t.year, t.month, t.day); });
  keep_newest_of(rotation.weekly, week_of);
  keep_newest_of(rotation.monthly, [](const BackupTime& t) { return std::int64_t{t.year} * 12 + t.month; });
  return kept;
}

bool backup_due(const std::optional<BackupTime>& newest, const BackupTime& now) {
  if (!newest) return true;
  const std::int64_t age = seconds_of(now) - seconds_of(*newest);
  return age >= kDaySeconds || age < -kDaySeconds;
}

std::string backup_folder(const std::string& card_path, const char* variable) {
  if (variable && *variable) return variable;
  return directory_of(card_path) + kBackupsFolder;
}

base::Outcome make_backup(const std::string& card_path, const std::string& destination, const std::string& folder,
                          const Rotation& rotation, std::time_t now, BackupWatch* watch, BackupMade& made) {
  made = BackupMade{};
  const std::string card_name = name_of(card_path);
  const BackupTime when = backup_time_of(now);
  // The backup goes into a folder under its dated name in it, or into the one
  // file named.
  std::string into = folder;
  std::string named;
  const bool rotate = destination.empty();
  if (!rotate) {
    if (const std::string own = own_file_at(destination); !own.empty())
      return base::Outcome::failure(data::kAccessDenied, escaped_name(destination) + " is " + own);
    if (is_directory(destination)) {
      into = destination;
    } else {
      if (exists(destination))
        return base::Outcome::failure(EEXIST,
                                      escaped_name(destination) + " is there already; a backup never replaces a file");
      into = directory_of(destination);
      named = destination;
    }
  } else if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return system_failure(errno, folder, "the backup folder cannot be made: ");
  } else if (!is_directory(folder)) {
    return base::Outcome::failure(ENOTDIR, escaped_name(folder) + " is not a folder; the backups go in a folder");
  }
  // Copies that a program killed during a backup left behind are thrown away.
  base::remove_left_behind(into, [&](std::string_view name) { return is_partial_copy(card_name, name); });
  base::NewFile copy;
  if (const base::Outcome st = make_partial(copy, into, card_name); !st.ok()) return st;
  if (const base::Outcome st = data::SqliteDriver::copy_file(card_path, copy, made.problems, watch); !st.ok()) {
    copy.remove();
    return in_words(st);
  }
  // The checked copy takes its name, never one that is there already.
  base::Outcome placed;
  if (!named.empty()) {
    placed = copy.place_new(named);
    made.path = named;
  } else {
    for (int n = 1;; ++n) {
      made.path = base::path_in(into, backup_name(card_name, when, n));
      placed = copy.place_new(made.path);
      if (placed.code() != EEXIST) break;
    }
  }
  if (!placed.ok()) {
    copy.remove();
    const std::string path = made.path;
    made.path.clear();
    return placed.code() == EEXIST
               ? base::Outcome::failure(EEXIST,
                                        escaped_name(path) + " is there already; a backup never replaces a file")
               : system_failure(placed.code(), path, "");
  }
  base::sync_directory(into).ignore();  // the name is in place; only its lasting is unconfirmed
  if (watch) watch->placed(made.path);
  if (!rotate) return {};
  // Old backups are removed only once the new one has its name.
  const Listed listed = backups_in(folder, card_name);
  const std::vector<bool> kept = kept_by_rotation(listed.times, rotation);
  for (std::size_t i = 0; i < listed.names.size(); ++i) {
    const std::string path = base::path_in(folder, listed.names[i]);
    if (kept[i] || path == made.path) continue;
    if (base::file_system().unlink(path).ok()) {
      made.removed.push_back(path);
      if (watch) watch->removed(path);
    }
  }
  if (!made.removed.empty()) base::sync_directory(folder).ignore();
  return {};
}

base::Outcome daily_backup(const std::string& card_path, std::time_t now, BackupWatch* watch, BackupMade& made,
                           bool& made_one) {
  made_one = false;
  made = BackupMade{};
  // Only a collection that is there, that this user may write, and that has
  // no interrupted change waiting (its opening finishes that first).
  if (::access(card_path.c_str(), W_OK) != 0) return {};
  bool hot = false;
  std::string shown;
  if (!data::SqliteDriver::inspect_journal(card_path, hot, shown).ok() || hot) return {};
  const char* keep = std::getenv(kBackupKeepVariable);
  const std::optional<Rotation> rotation = rotation_from(keep);
  if (!rotation)
    return base::Outcome::failure(EINVAL, std::string(kBackupKeepVariable) + "=" + escaped_name(keep ? keep : "") +
                                              ": not DAILY,WEEKLY,MONTHLY (such as 7,4,12, DAILY at least 1)");
  const std::string folder = backup_folder(card_path, std::getenv(kBackupsVariable));
  const Listed listed = backups_in(folder, name_of(card_path));
  std::optional<BackupTime> newest;
  for (const BackupTime& t : listed.times)
    if (!newest || *newest < t) newest = t;
  if (!backup_due(newest, backup_time_of(now))) return {};
  // A collection that does not open as a card file, or is held by another
  // program, is not copied: its opening, which follows, tells what is wrong.
  {
    data::SqliteDriver looked_at;
    if (looked_at.open(card_path, data::OpenMode::Inspect).code() != data::kFileOpenedReadOnly) return {};
  }
  const base::Outcome st = make_backup(card_path, "", folder, *rotation, now, watch, made);
  // Nor is a collection whose copy does not check clean (a missing index,
  // damage): every earlier backup stays, the opening tells or mends the
  // damage, and the next opening makes the backup.
  if (!made.problems.empty() || st.code() == data::kFileLocked) return {};
  made_one = st.ok();
  return st;
}

namespace {

// Notes a daily backup that failed in the error log beside the card file.
bool log_failure(const base::Outcome& st) { return base::append_error_log({"BACKUP", 0, "NO BACKUP MADE", st.text()}); }

}  // namespace

void daily_backup_before_writing(std::FILE* err) {
  const std::string card = data::card_file.path();
  ProgressLine progress(::isatty(::fileno(err)) ? err : nullptr, "making the daily backup of " + escaped_name(card));
  BackupMade made;
  bool made_one = false;
  const base::Outcome st = daily_backup(card, std::time(nullptr), &progress, made, made_one);
  if (st.ok()) return;
  log_failure(st);
  std::fprintf(err, "grandstand: %s: no backup made: %s\n", escaped_name(card).c_str(), st.text().c_str());
}

namespace {

// Shows the progress of the daily backup on the bottom row, once it has taken
// longer than a moment: "MAKING THE DAILY BACKUP OF CARD: 42%".
class ScreenProgress final : public BackupWatch {
 public:
  void copied(std::int64_t done, std::int64_t total) override {
    if (total <= 0 || std::chrono::steady_clock::now() - start_ < kMoment) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shown_) return;
    shown_ = percent;
    bottom_line("MAKING THE DAILY BACKUP OF CARD: " + std::to_string(percent) + "%");
  }
  bool shown() const { return shown_ >= 0; }
  static void bottom_line(const std::string& text) {
    screen::show_text(terminal::kDisplayRows, 1, screen::centred_text(text, terminal::kDisplayColumns));
    screen::present();
  }

 private:
  static constexpr std::chrono::milliseconds kMoment{500};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int shown_ = -1;
};

}  // namespace

void daily_backup_on_screen() {
  ScreenProgress progress;
  BackupMade made;
  bool made_one = false;
  const base::Outcome st = daily_backup(data::card_file.path(), std::time(nullptr), &progress, made, made_one);
  if (!st.ok()) {
    const std::string log = name_of(base::error_log_path());
    ScreenProgress::bottom_line("NO BACKUP MADE: " + std::string(log_failure(st) ? "SEE " : "NOT IN ") + log +
                                " (PRESS A KEY)");
    screen::read_window_key();
  }
  if (progress.shown() || !st.ok()) ScreenProgress::bottom_line("OPENING FILE: CARD");
}

int run_backup(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  if (arguments.size() > 1) {
    std::fprintf(err, "grandstand backup: two paths named; backup writes one\n");
    return kUsageError;
  }
  if (arguments.size() == 1 && arguments[0].size() > 1 && arguments[0][0] == '-') {
    std::fprintf(err, "grandstand backup: %s: no such option; backup takes only a PATH\n",
                 escaped_name(arguments[0]).c_str());
    return kUsageError;
  }
  const std::string card = data::card_file.path();
  const std::string name = escaped_name(card);
  if (!exists(card)) {
    std::fprintf(err, "grandstand backup: %s is not there; there is nothing to back up\n", name.c_str());
    return 1;
  }
  const char* keep = std::getenv(kBackupKeepVariable);
  const std::optional<Rotation> rotation = rotation_from(keep);
  if (!rotation) {
    std::fprintf(err, "grandstand backup: %s=%s: not DAILY,WEEKLY,MONTHLY (such as 7,4,12, DAILY at least 1)\n",
                 kBackupKeepVariable, escaped_name(keep ? keep : "").c_str());
    return 1;
  }
  ProgressLine progress(::isatty(::fileno(err)) ? err : nullptr, "backing up " + name);
  BackupMade made;
  const base::Outcome st = make_backup(card, arguments.empty() ? "" : arguments[0],
                                       backup_folder(card, std::getenv(kBackupsVariable)), *rotation,
                                       std::time(nullptr), &progress, made);
  if (!st.ok()) {
    for (const std::string& p : made.problems)
      std::fprintf(err, "grandstand backup: %s: %s\n", name.c_str(), p.c_str());
    std::fprintf(err, "grandstand backup: %s: no backup made: %s\n", name.c_str(), st.text().c_str());
    return 1;
  }
  std::fprintf(out, "%s: backed up as %s, checked: no damage found\n", name.c_str(), escaped_name(made.path).c_str());
  for (const std::string& removed : made.removed)
    std::fprintf(out, "%s: removed by the rotation (%s kept)\n", escaped_name(removed).c_str(),
                 rotation_words(*rotation).c_str());
  return 0;
}

int run_restore(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  if (arguments.size() != 1) {
    std::fprintf(err, "grandstand restore: %s\n",
                 arguments.empty() ? "no FILE named" : "two files named; restore puts back one");
    return kUsageError;
  }
  const std::string& file = arguments[0];
  if (file.size() > 1 && file[0] == '-') {
    std::fprintf(err, "grandstand restore: %s: no such option; restore takes only a FILE\n",
                 escaped_name(file).c_str());
    return kUsageError;
  }
  const std::string card = data::card_file.path();
  const std::string name = escaped_name(card);
  auto refuse = [&](const std::string& why) {
    std::fprintf(err, "grandstand restore: %s: nothing restored: %s\n", escaped_name(file).c_str(), why.c_str());
    return 1;
  };
  struct stat a {
  }, b{};
  if (::stat(file.c_str(), &a) == 0 && ::stat(card.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return refuse("it is the card file " + name + " itself");
  // FILE is checked as check checks a file, in its words.
  {
    std::string word = "check";
    std::string path = file;
    char* argv[] = {word.data(), path.data(), nullptr};
    if (check_command(2, argv, out, err) != 0) return refuse("it does not check clean; " + name + " is as it was");
  }
  // The collection is looked at first: a program that holds it, or an
  // interrupted change waiting in its journal, keeps it where it is.
  char* resolved = ::realpath(card.c_str(), nullptr);
  const std::string target = resolved ? resolved : card;
  std::free(resolved);
  bool hot = false;
  std::string shown;
  if (const base::Outcome journal = data::SqliteDriver::inspect_journal(target, hot, shown); journal.ok() && hot)
    return refuse("an interrupted change of " + name +
                  " awaits recovery in its journal; start grandstand to finish it, then restore");
  data::SqliteDriver current;
  if (exists(target)) {
    const base::Outcome held = current.open(target, data::OpenMode::Inspect);
    if (held.code() == data::kFileLocked) return refuse(name + ": " + data::error_text(data::kFileLocked));
  }
  // Copies that a restore killed half-way left beside the collection are thrown away.
  base::remove_left_behind(directory_of(target),
                           [&](std::string_view left) { return is_partial_copy(name_of(target), left); });
  base::NewFile copy;
  if (const base::Outcome st = make_partial(copy, directory_of(target), name_of(target)); !st.ok())
    return refuse(st.text());
  ProgressLine progress(::isatty(::fileno(err)) ? err : nullptr, "restoring " + escaped_name(file));
  std::vector<std::string> problems;
  if (const base::Outcome st = data::SqliteDriver::copy_file(file, copy, problems, &progress); !st.ok()) {
    copy.remove();
    return refuse(in_words(st).text());
  }
  // The collection keeps a second name, then the copy takes the first in
  // one rename: at every moment the name holds one whole card file.
  std::string kept;
  if (exists(target)) {
    kept = base::kept_file_name(target);
    if (const base::Outcome linked = base::file_system().link(target, kept); !linked.ok()) {
      copy.remove();
      return refuse(escaped_name(kept) + ": " + linked.text());
    }
  }
  if (const base::Outcome placed = copy.place_over(target); !placed.ok()) {
    if (!kept.empty()) base::file_system().unlink(kept).ignore();
    copy.remove();
    return refuse(name + ": " + placed.text());
  }
  base::sync_directory_of(target).ignore();  // the names are in place; only their lasting is unconfirmed
  current.close();
  if (kept.empty())
    std::fprintf(out, "%s: restored from %s\n", name.c_str(), escaped_name(file).c_str());
  else
    std::fprintf(out, "%s: restored from %s; the collection before it is kept as %s\n", name.c_str(),
                 escaped_name(file).c_str(), escaped_name(kept).c_str());
  return 0;
}

}  // namespace gs::app
