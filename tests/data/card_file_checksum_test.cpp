// The checksum each card carries beside its record: written with the record
// by every write, checked by every read, given to a file of the format
// before it only when its cards agree with their stored keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_files.h"
#include "support/card_walk.h"
#include "support/program_end.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::card_checksums;
using gs::testing::make_card_file;
using gs::testing::make_file_before_checksums;
using gs::testing::open_code;
using gs::testing::poke;
using gs::testing::query_numbers;
using gs::testing::read_file;
using gs::testing::replace_in_file;
using gs::testing::TempDir;

constexpr int kCards = 10;  // card n is "Player n-1"

// Whether every card of the file carries the checksum it must, and the
// numbers of those that do not.
std::vector<std::int64_t> cards_without_their_checksum(const std::string& path) {
  std::vector<std::int64_t> wrong;
  for (const auto& c : card_checksums(path))
    if (!c.right) wrong.push_back(c.recno);
  return wrong;
}

TEST(CardFileChecksum, EveryWriteStoresTheChecksumOfTheNumberAndTheRecord) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 3);
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    ASSERT_EQ(file.error_code(), 0);
    file.get(2);
    buffer.set_text(kCarName, "player One");  // only the case of a letter differs from what the keys hold
    file.put();
    ASSERT_EQ(file.error_code(), 0);
    file.get(3);
    buffer.set_units(kCarValue, 12345);
    file.put();
    file.get(1);
    file.remove();
    buffer.set_text(kCarName, "Takes the freed number");
    file.add();
    EXPECT_EQ(file.current_record(), 1);
    file.begin_batch();
    for (int i = 0; i < 3; ++i) file.add();
    file.commit_batch();
    ASSERT_EQ(file.error_code(), 0);
  }
  const auto cards = card_checksums(path);
  ASSERT_EQ(cards.size(), 6u);
  for (const auto& c : cards) {
    EXPECT_TRUE(c.present) << c.recno;
    EXPECT_TRUE(c.right) << c.recno;
  }
  // The same record under two numbers carries two checksums.
  const auto ck = query_numbers(path, "SELECT ck FROM card WHERE recno IN (4, 5)");
  ASSERT_EQ(ck.size(), 2u);
  EXPECT_NE(ck[0], ck[1]);
}

// Damage that leaves a card's record well formed, as a bad copy, a failing
// disk or another program leaves it: `damage` makes it in the file, in card
// `card`.
struct Damage {
  const char* name;
  std::function<void(const std::string&)> damage;
  std::int64_t card;
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all = {
      // The stored keys are folded: only the checksum tells the two apart.
      {"a letter's case flipped", [](const std::string& p) { replace_in_file(p, "Player 3", "PLayer 3"); }, 4},
      {"one byte of a record changed", [](const std::string& p) { replace_in_file(p, "Player 6", "Plbyer 6"); }, 7},
      // The whole row of card 3 (record, stored keys, checksum) in card 8's.
      {"a record copied to another row",
       [](const std::string& p) {
         poke(p,
              "UPDATE card SET (rec, k1, k2, k3, k4, k5, k6, k7, ck) = "
              "(SELECT rec, k1, k2, k3, k4, k5, k6, k7, ck FROM card WHERE recno = 3) WHERE recno = 8");
       },
       8},
  };
  return all;
}

// A read of the whole file or of one card, with the words its orderly stop
// begins with.
struct Reader {
  const char* name;
  const char* words;
  std::function<void(CardFile&, std::int64_t card)> read;
};

TEST(CardFileChecksum, EveryReadFindsARecordThatDiffersFromItsChecksum) {
  std::vector<Reader> readers = {
      {"a read by number", "ERROR FROM GET", [](CardFile& f, std::int64_t card) { f.get(card); }},
      {"the record-number walk of export, totals and find", "ERROR FROM GET",
       [](CardFile& f, std::int64_t) {
         for (std::int64_t after = 0; f.get_after(after), f.error_code() == 0;) after = f.current_record();
       }},
  };
  // Every walk of a key that holds the card (the cards have no team,
  // position or brand).
  for (const Key* key : {&kCarBySport, &kCarByName, &kCarByYear, &kCarByValue})
    readers.push_back(
        {key->name, "ERROR IN NEXT", [key](CardFile& f, std::int64_t) { gs::testing::walk_key(f, *key); }});
  for (const Damage& d : damages()) {
    for (const Reader& r : readers) {
      const std::string name = std::string(d.name) + ", " + r.name;
      TempDir dir;
      const std::string path = dir.file("CARD.DAT");
      make_card_file(path, kCards);
      d.damage(path);
      const std::string log = gs::testing::log_of_fatal_read(path, name, [&](CardFile& f) { r.read(f, d.card); });
      EXPECT_NE(log.find(std::string(r.words) + ": 36 INVALID DATA FILE (record " + std::to_string(d.card) + ": "),
                std::string::npos)
          << name << "\n"
          << log;
    }
    // The check of the whole file lists the card.
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, kCards);
    d.damage(path);
    SqliteDriver driver;
    const base::Outcome opened = driver.open(path, OpenMode::Inspect);
    ASSERT_EQ(opened.code(), kFileOpenedReadOnly) << opened.text();
    std::vector<std::string> problems;
    ASSERT_TRUE(driver.verify(problems).ok());
    const std::string line = "record " + std::to_string(d.card) + ": the record differs from its checksum";
    EXPECT_NE(std::find(problems.begin(), problems.end(), line), problems.end()) << d.name;
  }
}

// With the checksum vouching for the record, a read by number no longer
// compares the seven stored keys with it: a damaged stored key is met by
// the walk of that key and by the check of the file.
TEST(CardFileChecksum, AStoredKeyIsCheckedByItsOwnWalkAndByTheCheck) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kCards);
  poke(path, "UPDATE card SET k1 = CAST('GOLZ      ' AS BLOB) WHERE recno = 3");
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    ASSERT_EQ(file.error_code(), 0);
    file.get(3);
    ASSERT_EQ(file.error_code(), 0);
    EXPECT_EQ(buffer.text(kCarSport), "Golf      ");
    EXPECT_EQ(gs::testing::walk_key(file, kCarByName).size(), static_cast<std::size_t>(kCards));
  }
  const std::string log = gs::testing::log_of_fatal_read(path, "the sport walk",
                                                         [](CardFile& f) { gs::testing::walk_key(f, kCarBySport); });
  EXPECT_NE(log.find("ERROR IN NEXT: 36 INVALID DATA FILE (record 3: stored BY_SPORT differs from the record"),
            std::string::npos)
      << log;
  SqliteDriver driver;
  const base::Outcome opened = driver.open(path, OpenMode::Inspect);
  ASSERT_EQ(opened.code(), kFileOpenedReadOnly) << opened.text();
  std::vector<std::string> problems;
  ASSERT_TRUE(driver.verify(problems).ok());
  EXPECT_NE(std::find(problems.begin(), problems.end(), "record 3: stored BY_SPORT differs from the record"),
            problems.end());
}

// A file of the format before the checksums, with and without the counts
// of the format before them: the first opening that may write it gives it,
// in one change, its counts, its checksum column, every card its checksum
// and the format version that a program of the earlier format refuses.
TEST(CardFileChecksum, AnOpeningThatMayWriteGivesAnEarlierFileItsChecksums) {
  for (const bool counts : {false, true}) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_file_before_checksums(path, kCards, counts);
    ASSERT_EQ(query_numbers(path, "PRAGMA user_version"), std::vector<std::int64_t>{1});
    ASSERT_EQ(query_numbers(path, "SELECT count(*) FROM pragma_table_info('card') WHERE name = 'ck'"),
              std::vector<std::int64_t>{0});
    {
      CardRecord buffer;
      CardFile file(buffer, path);
      file.open();
      ASSERT_EQ(file.error_code(), 0) << counts;
      EXPECT_EQ(gs::testing::walk_key(file, kCarByName).size(), static_cast<std::size_t>(kCards)) << counts;
      file.get(4);
      EXPECT_EQ(buffer.text(kCarName).substr(0, 8), "Player 3") << counts;
    }
    EXPECT_EQ(query_numbers(path, "PRAGMA user_version"), std::vector<std::int64_t>{SqliteDriver::kFormatVersion});
    EXPECT_GT(SqliteDriver::kFormatVersion, SqliteDriver::kFormatVersionBeforeChecksums);
    EXPECT_EQ(card_checksums(path).size(), static_cast<std::size_t>(kCards)) << counts;
    EXPECT_EQ(cards_without_their_checksum(path), std::vector<std::int64_t>{}) << counts;
    EXPECT_EQ(query_numbers(path, "SELECT n FROM counts WHERE what = 0"), std::vector<std::int64_t>{kCards}) << counts;
    EXPECT_EQ(open_code(path), kNoError) << counts;
    SqliteDriver driver;
    const base::Outcome opened = driver.open(path, OpenMode::Inspect);
    ASSERT_EQ(opened.code(), kFileOpenedReadOnly) << opened.text();
    std::vector<std::string> problems;
    ASSERT_TRUE(driver.verify(problems).ok());
    EXPECT_EQ(problems, std::vector<std::string>{}) << counts;
  }
}

// A card of such a file whose stored keys disagree with its record cannot
// be vouched for: the opening refuses the file as damaged, naming the card,
// and leaves it exactly as it was.  A card with no stored key at all
// (written by a program that left its keys to be made) is no disagreement:
// it is left without a checksum, for BUILD to make both.
TEST(CardFileChecksum, AnEarlierFileWithACardThatDisagreesIsRefusedUnchanged) {
  for (const bool counts : {false, true}) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_file_before_checksums(path, kCards, counts);
    poke(path,
         "UPDATE card SET k2 = CAST('PLAYER 7X            ' AS BLOB) WHERE recno = 8; "
         "UPDATE card SET k5 = 1999 WHERE recno = 9");
    const std::string before = read_file(path);
    SqliteDriver driver;
    const base::Outcome opened = driver.open(path, OpenMode::Normal);
    EXPECT_EQ(opened.code(), kInvalidDataFile) << counts;
    EXPECT_EQ(opened.text(),
              "record 8: stored BY_NAME differs from the record (and 1 more card that disagrees with its "
              "stored keys); a card that disagrees with its stored keys is never given a checksum: the file "
              "is left as it was")
        << counts;
    EXPECT_FALSE(driver.is_open());
    EXPECT_EQ(open_code(path), kInvalidDataFile) << counts;
    EXPECT_EQ(read_file(path), before) << counts;
    EXPECT_FALSE(gs::testing::file_exists(path + "-journal")) << counts;
  }
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_file_before_checksums(path, kCards, true);
  poke(path, "INSERT INTO card(recno, rec) SELECT 100, rec FROM card WHERE recno = 1");
  // The start: OPEN counts the small file's records (one more than kept)
  // and BUILD makes the new card's keys and checksum.
  EXPECT_EQ(open_code(path), kKeyFileMustBeRebuilt);
  EXPECT_EQ(query_numbers(path, "SELECT count(*) FROM card WHERE ck IS NULL"), std::vector<std::int64_t>{1});
  CardRecord buffer;
  CardFile file(buffer, path);
  file.build_keys();
  EXPECT_EQ(file.unkeyed_cards(), 1);
  file.get(100);
  ASSERT_EQ(file.error_code(), 0);
  EXPECT_EQ(buffer.text(kCarName).substr(0, 8), "Player 0");
  file.close();
  EXPECT_EQ(cards_without_their_checksum(path), std::vector<std::int64_t>{});
}

// Such a file that may only be read is read as it is, and every card read
// is checked against all seven of its stored keys in the place of the
// checksum it does not have yet.
TEST(CardFileChecksum, AnEarlierFileThatMayOnlyBeReadIsCheckedByItsKeys) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_file_before_checksums(path, kCards, true);
  poke(path, "UPDATE card SET k1 = CAST('GOLZ      ' AS BLOB) WHERE recno = 3");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const std::string before = read_file(path);
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    ASSERT_EQ(file.error_code(), kFileOpenedReadOnly);
    EXPECT_EQ(gs::testing::walk_key(file, kCarByName).size(), static_cast<std::size_t>(kCards));
    file.get(2);
    EXPECT_EQ(file.error_code(), 0);
  }
  EXPECT_EQ(read_file(path), before);
  base::set_error_log_path(dir.file("CARD.ERR"));
  const int code = gs::testing::program_end_code([&] {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    file.get(3);
  });
  EXPECT_EQ(code, base::kFatalExitCode);
  EXPECT_NE(read_file(dir.file("CARD.ERR"))
                .find("ERROR FROM GET: 36 INVALID DATA FILE (record 3: stored BY_SPORT differs from the record"),
            std::string::npos)
      << read_file(dir.file("CARD.ERR"));
  EXPECT_EQ(read_file(path), before);
}

// BUILD makes the keys anew from the records, but only from records that
// their checksums vouch for: a record that differs from its checksum stops
// it, with the file as it was.
TEST(CardFileChecksum, BuildRefusesARecordThatDiffersFromItsChecksum) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kCards);
  poke(path, "DROP INDEX card_by_team");
  replace_in_file(path, "Player 3", "PLayer 3");
  ASSERT_EQ(open_code(path), kKeyFileMustBeRebuilt);
  const std::string before = read_file(path);
  base::set_error_log_path(dir.file("CARD.ERR"));
  const int code = gs::testing::program_end_code([&] {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.build_keys();
  });
  EXPECT_EQ(code, base::kFatalExitCode);
  const std::string log = read_file(dir.file("CARD.ERR"));
  EXPECT_NE(log.find("ERROR IN BUILD: 36 INVALID DATA FILE (record 4: the record differs from its checksum; "
                     "grandstand rebuild makes the file anew from its sound cards)"),
            std::string::npos)
      << log;
  EXPECT_EQ(read_file(path), before);
}

}  // namespace
}  // namespace gs::data
