// The collection's backups: the rotation over a simulated month with the
// clock as an input, the names that say when, and the program killed at
// each step of a backup.
#include "app/backups.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/error_codes.h"
#include "support/card_files.h"
#include "support/temp_dir.h"

namespace gs::app {
namespace {

using gs::testing::make_card_file;
using gs::testing::read_file;
using gs::testing::TempDir;

// The moment of `day` of January 2027 (later days run on into February) at
// `hour`, local time.
std::time_t january(int day, int hour) {
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mon = 0;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The names of the backups in `folder`, in order; the hidden files left
// beside them in `hidden`.
std::vector<std::string> listed(const std::string& folder, std::vector<std::string>* hidden = nullptr) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      if (hidden) hidden->push_back(name);
    } else {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "CARD-2027-01-DD-090000.DAT" for each day, those of February as 32, 33 ...
std::vector<std::string> at_nine(const std::vector<int>& days) {
  std::vector<std::string> names;
  for (const int d : days) names.push_back(backup_name("CARD.DAT", backup_time_of(january(d, 9))));
  return names;
}

std::vector<int> days(int from, int to) {
  std::vector<int> list;
  for (int d = from; d <= to; ++d) list.push_back(d);
  return list;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

TEST(Backups, TheRotationOverASimulatedMonthKeepsDailyWeeklyAndMonthly) {
  ::unsetenv(kBackupsVariable);
  ::unsetenv(kBackupKeepVariable);
  TempDir dir;
  const std::string card = dir.file("CARD.DAT");
  make_card_file(card, 3);
  const std::string folder = dir.file("backups");
  // The program is opened at nine every morning, and once more at nine in
  // the evening, from Friday 1 January 2027 to Wednesday 3 February; after
  // the days below, the backups that remain.  7 daily, 4 weekly (Monday to
  // Sunday), 12 monthly.
  struct Remaining {
    int day;
    std::vector<int> days;
  };
  const std::vector<Remaining> table = {
      {1, {1}},
      {3, {1, 2, 3}},
      {7, days(1, 7)},
      {8, days(2, 8)},                           // Jan 1 leaves the days; Jan 3 is its week's newest
      {10, joined({3}, days(4, 10))},            // Sunday: week of 4 to 10 complete
      {15, joined({3, 10}, days(9, 15))},        // three weeks
      {24, joined({3, 10, 17}, days(18, 24))},   // four weeks: 3 still the oldest week's newest
      {25, joined({10, 17, 24}, days(19, 25))},  // a fifth week begins: the week of 3 goes
      {31, joined({10, 17, 24}, days(25, 31))},  // the month's last day: the newest of January
      {34, joined({17, 24, 31}, days(28, 34))},  // 3 February: February's newest and January's
  };
  std::size_t next = 0;
  for (int day = 1; day <= 34; ++day) {
    for (const int hour : {9, 21}) {
      BackupMade made;
      bool made_one = false;
      const base::Outcome st = daily_backup(card, january(day, hour), nullptr, made, made_one);
      ASSERT_TRUE(st.ok()) << st.text();
      // One backup a day: the evening's opening is less than a day after the morning's.
      EXPECT_EQ(made_one, hour == 9) << "day " << day << " at " << hour;
    }
    if (next < table.size() && table[next].day == day) {
      EXPECT_EQ(listed(folder), at_nine(table[next].days)) << "after day " << day;
      ++next;
    }
  }
  EXPECT_EQ(next, table.size());
}

TEST(Backups, ABackupIsDueOnceADayOld) {
  const BackupTime nine{2027, 1, 5, 9, 0, 0};
  struct Case {
    std::optional<BackupTime> newest;
    bool due;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},
      {BackupTime{2027, 1, 4, 9, 0, 0}, true},   // a day old
      {BackupTime{2027, 1, 4, 9, 0, 1}, false},  // a second less
      {BackupTime{2027, 1, 5, 8, 0, 0}, false},
      {BackupTime{2026, 12, 31, 23, 0, 0}, true},  // across the year's end
      {BackupTime{2027, 1, 6, 9, 0, 0}, false},    // a day ahead
      {BackupTime{2027, 1, 6, 9, 0, 1}, true},     // more than a day ahead: the clock was set back
  };
  for (const Case& c : cases) EXPECT_EQ(backup_due(c.newest, nine), c.due);
}

TEST(Backups, NamesSayWhenAndOnlyBackupsAreTakenForThem) {
  const BackupTime t{2027, 1, 3, 19, 25, 18};
  EXPECT_EQ(backup_name("CARD.DAT", t), "CARD-2027-01-03-192518.DAT");
  EXPECT_EQ(backup_name("CARD.DAT", t, 2), "CARD-2027-01-03-192518-2.DAT");
  EXPECT_EQ(backup_time_in("CARD.DAT", "CARD-2027-01-03-192518.DAT"), t);
  EXPECT_EQ(backup_time_in("CARD.DAT", "CARD-2027-01-03-192518-2.DAT"), t);
  for (const char* other :
       {"CARD.DAT", "CARD.DAT.bak", "CARD-2027-01-03-192518.DAT.partial", "CARD-2027-1-03-192518.DAT",
        "CARD-2027-13-03-192518.DAT", "CARD-2027-01-03-192518-0.DAT", "CARD-2027-01-03-192518-x.DAT",
        ".CARD.DAT.abcdefghijkl.partial", "OTHER-2027-01-03-192518.DAT"})
    EXPECT_FALSE(backup_time_in("CARD.DAT", other)) << other;
}

TEST(Backups, TheRotationSettingIsThreeNumbers) {
  struct Case {
    const char* text;
    std::optional<std::array<int, 3>> rotation;
  };
  const std::vector<Case> cases = {
      {nullptr, std::array{7, 4, 12}}, {"", std::array{7, 4, 12}},         {"7,4,12", std::array{7, 4, 12}},
      {"1,0,0", std::array{1, 0, 0}},  {"30,8,24", std::array{30, 8, 24}}, {"0,4,12", std::nullopt},
      {"7,4", std::nullopt},           {"7,4,12,1", std::nullopt},         {"7, 4, 12", std::nullopt},
      {"-1,4,12", std::nullopt},       {"1001,0,0", std::nullopt},         {"seven", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Rotation> r = rotation_from(c.text);
    ASSERT_EQ(r.has_value(), c.rotation.has_value()) << (c.text ? c.text : "unset");
    if (r) {
      EXPECT_EQ((std::array{r->daily, r->weekly, r->monthly}), *c.rotation);
    }
  }
}

// Stops the program as kill -9 would, at the chosen step of a backup.
class KilledAt final : public BackupWatch {
 public:
  explicit KilledAt(std::string step) : step_(std::move(step)) {}
  void copied(std::int64_t done, std::int64_t total) override {
    if ((step_ == "copying" && done < total) || (step_ == "copied" && done == total)) ::raise(SIGKILL);
  }
  void synced() override { at("synced"); }
  void placed(const std::string&) override { at("placed"); }
  void removed(const std::string&) override { at("removed"); }

 private:
  void at(const char* step) {
    if (step_ == step) ::raise(SIGKILL);
  }
  std::string step_;
};

// Whether the card file at `path` checks clean, as `check` checks it.
bool checks_clean(const std::string& path) {
  data::SqliteDriver driver;
  if (driver.open(path, data::OpenMode::Inspect).code() != data::kFileOpenedReadOnly) return false;
  std::vector<std::string> problems;
  return driver.verify(problems).ok() && problems.empty();
}

TEST(Backups, KilledAtAnyStepTheCollectionAndEveryEarlierBackupStayWhole) {
  // More pages than one stretch of the copy, so that it is stopped half-way.
  TempDir made_once;
  make_card_file(made_once.file("CARD.DAT"), 20000);
  const std::string cards = read_file(made_once.file("CARD.DAT"));
  for (const std::string step : {"copying", "copied", "synced", "placed", "removed"}) {
    SCOPED_TRACE(step);
    TempDir dir;
    const std::string card = dir.file("CARD.DAT");
    gs::testing::write_file(card, cards);
    const std::string folder = dir.file("backups");
    const Rotation keep_one{1, 0, 0};
    BackupMade made;
    ASSERT_TRUE(make_backup(card, "", folder, keep_one, january(4, 9), nullptr, made).ok());
    const std::string earlier = made.path;
    const std::string earlier_bytes = read_file(earlier);
    const std::string collection = read_file(card);
    ASSERT_FALSE(collection.empty());
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      KilledAt watch(step);
      BackupMade in_child;
      const base::Outcome st = make_backup(card, "", folder, keep_one, january(5, 9), &watch, in_child);
      ::_exit(st.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the backup was not stopped there";
    EXPECT_TRUE(read_file(card) == collection) << "the collection changed";
    const std::string today = backup_name("CARD.DAT", backup_time_of(january(5, 9)));
    const std::string yesterday = backup_name("CARD.DAT", backup_time_of(january(4, 9)));
    const std::vector<std::string> names = listed(folder);
    if (step == "placed") {
      EXPECT_EQ(names, (std::vector<std::string>{yesterday, today}));
    } else if (step == "removed") {
      EXPECT_EQ(names, (std::vector<std::string>{today}));  // the rotation keeps one, the newest
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{yesterday}));
    }
    if (std::find(names.begin(), names.end(), yesterday) != names.end()) {
      EXPECT_TRUE(read_file(earlier) == earlier_bytes) << "the earlier backup changed";
    }
    if (std::find(names.begin(), names.end(), today) != names.end()) {
      EXPECT_TRUE(checks_clean(folder + "/" + today));
    }
    // The next backup throws away what the stopped one left behind.
    ASSERT_TRUE(make_backup(card, "", folder, keep_one, january(6, 9), nullptr, made).ok());
    std::vector<std::string> hidden;
    EXPECT_EQ(listed(folder, &hidden),
              (std::vector<std::string>{backup_name("CARD.DAT", backup_time_of(january(6, 9)))}));
    EXPECT_TRUE(hidden.empty()) << hidden.front();
  }
}

TEST(Backups, ACollectionThatDoesNotCheckCleanIsNotCopiedAndNoBackupIsRemoved) {
  TempDir dir;
  const std::string card = dir.file("CARD.DAT");
  make_card_file(card, 10);
  const std::string folder = dir.file("backups");
  const Rotation keep_one{1, 0, 0};
  BackupMade made;
  ASSERT_TRUE(make_backup(card, "", folder, keep_one, january(4, 9), nullptr, made).ok());
  const std::string clean = read_file(made.path);
  ASSERT_TRUE(gs::testing::poke(card, "UPDATE card SET ck = ck + 1 WHERE recno = 3"));
  const base::Outcome st = make_backup(card, "", folder, keep_one, january(5, 9), nullptr, made);
  EXPECT_EQ(st.code(), data::kInvalidDataFile);
  EXPECT_FALSE(made.problems.empty());
  std::vector<std::string> hidden;
  EXPECT_EQ(listed(folder, &hidden), at_nine({4}));
  EXPECT_TRUE(hidden.empty());
  EXPECT_TRUE(read_file(folder + "/" + at_nine({4}).front()) == clean) << "the clean backup changed";
}

}  // namespace
}  // namespace gs::app
