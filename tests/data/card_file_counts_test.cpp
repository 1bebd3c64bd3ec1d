// The counts a card file keeps of its records and of each key's entries: kept
// in step with every write, compared by every walk that goes from one end
// of a key to the other, so that an index that holds fewer entries than the
// file counts stops the program and has the key files made anew at the next
// start, instead of showing a short list.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/card_file.h"
#include "data/error_codes.h"
#include "data/sqlite_driver.h"
#include "support/card_files.h"
#include "support/card_walk.h"
#include "support/program_end.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::make_card_file;
using gs::testing::open_code;
using gs::testing::patch_file;
using gs::testing::poke;
using gs::testing::TempDir;

constexpr int CARDS = 58;
// A file too large for OPEN to count its keys (more than 64 pages): only a
// walk that reaches an end finds a short index there.
constexpr int MANY_CARDS = 1500;

// The numbers the first row of `sql` gives, read through a connection of
// the test's own.
std::vector<std::int64_t> query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::int64_t> out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(st); ++i) out.push_back(sqlite3_column_int64(st, i));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// The counts the file keeps (records, then the keys in order) and the ones
// its card table gives.
std::vector<std::int64_t> kept_counts(const std::string& path) {
  std::vector<std::int64_t> kept;
  for (int what = 0; what <= static_cast<int>(CARD_KEYS.size()); ++what) {
    const auto n = query(path, "SELECT n FROM counts WHERE what = " + std::to_string(what));
    kept.push_back(n.empty() ? -1 : n[0]);
  }
  return kept;
}
std::vector<std::int64_t> table_counts(const std::string& path) {
  return query(path, "SELECT count(*), count(k1), count(k2), count(k3), count(k4), count(k5), count(k6), count(k7) "
                     "FROM card NOT INDEXED");
}

// The root page of the index `name` given a count of 1 cell: the index then
// holds the entries under that cell and the rightmost child (one entry, in a
// file so small that the root is a leaf), and the engine reads it without
// complaint.
void cut_index_to_one_cell(const std::string& path, const std::string& name) {
  const auto root = query(path, "SELECT rootpage FROM sqlite_schema WHERE name = '" + name + "'");
  ASSERT_EQ(root.size(), 1u);
  const std::int64_t page = (root[0] - 1) * SqliteDriver::PAGE_SIZE;
  const char type = gs::testing::read_file(path)[static_cast<std::size_t>(page)];
  ASSERT_TRUE(type == '\x0a' || type == '\x02') << "a page of an index";
  patch_file(path, page + 3, std::string("\x00\x01", 2));
}

// The sport index built over half the cards, its SQL text then made the
// standard one, as a damaged copy or another program could leave it.
void make_sport_index_partial(const std::string& path) {
  poke(path, "DROP INDEX card_by_sport; CREATE INDEX card_by_sport ON card(k1, rn) WHERE k1 IS NOT NULL AND "
             "recno % 2 = 0");
  poke(path, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = '" + SqliteDriver::index_sql(CAR_BY_SPORT) +
                 "' WHERE name = 'card_by_sport'");
}

struct ShortIndexCase {
  const char* name;
  std::function<void(const std::string&)> damage;
  const Key* key;
  std::function<void(CardFile&)> walk;  // reads the key from one end to the other
  const char* words;
};

// A walk that meets fewer entries than the key holds stops the program,
// naming the key; the file is marked, the next OPEN reports 46, BUILD makes
// the key files anew and the walk then meets every card.
TEST(CardFileCounts, AShortIndexStopsTheWalkAndHasTheKeysRebuilt) {
  const std::vector<ShortIndexCase> cases = {
      {"the name index's root cut to one cell", [](const std::string& p) { cut_index_to_one_cell(p, "card_by_name"); },
       &CAR_BY_NAME, [](CardFile& f) { gs::testing::walk_key(f, CAR_BY_NAME); }, "ERROR IN NEXT"},
      {"the sport index over half the cards", make_sport_index_partial, &CAR_BY_SPORT,
       [](CardFile& f) { gs::testing::walk_key(f, CAR_BY_SPORT); }, "ERROR IN NEXT"},
      {"the same, walked backwards", make_sport_index_partial, &CAR_BY_SPORT,
       [](CardFile& f) {
         f.SET(CAR_BY_SPORT);
         while (!f.BOF()) f.PREVIOUS();
       },
       "ERROR IN PREVIOUS"},
      {"the same, paged with SKIP as a browse pages", make_sport_index_partial, &CAR_BY_SPORT,
       [](CardFile& f) {
         f.SET(CAR_BY_SPORT);
         f.NEXT();
         while (!f.EOF_()) f.SKIP(5);
       },
       "ERROR IN SKIP"},
      {"the same, paged as a browse pages: a seek from each page's last row", make_sport_index_partial,
       &CAR_BY_SPORT,
       [](CardFile& f) {
         f.SET(CAR_BY_SPORT);
         for (int page = 0; page < 200; ++page) {
           for (int row = 0; row < 17 && !f.EOF_(); ++row) f.NEXT();
           if (f.EOF_()) break;
           f.SET(CAR_BY_SPORT, CAR_BY_SPORT, f.POINTER());
           f.NEXT();
         }
       },
       "ERROR IN NEXT"},
      {"the same, read as a report reads: GET, SKIP -1, NEXT at every card", make_sport_index_partial,
       &CAR_BY_SPORT,
       [](CardFile& f) {
         f.SET(CAR_BY_SPORT);
         while (!f.EOF_()) {
           f.NEXT();
           const std::int64_t at = f.POINTER();
           f.GET(1);
           f.GET(at);
           f.SKIP(-1);
           f.NEXT();
         }
       },
       "ERROR IN NEXT"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, MANY_CARDS);
    ASSERT_GT(gs::testing::pages_of(path), 64u);
    c.damage(path);
    const std::string log = gs::testing::log_of_fatal_read(path, c.name, c.walk);
    EXPECT_NE(log.find(std::string(c.words) + ": 36 INVALID DATA FILE"), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(std::string("the index of ") + c.key->name + " holds "), std::string::npos) << c.name << log;
    EXPECT_NE(log.find("the file counts " + std::to_string(MANY_CARDS)), std::string::npos) << c.name << log;
    EXPECT_EQ(open_code(path), KEY_FILE_MUST_BE_REBUILT) << c.name;
    CardRecord buffer;
    CardFile file(buffer, path);
    file.BUILD();
    file.close();
    EXPECT_EQ(open_code(path), NO_ERROR) << c.name;
    file.OPEN();
    EXPECT_EQ(gs::testing::walk_key(file, *c.key).size(), static_cast<std::size_t>(MANY_CARDS)) << c.name;
  }
}

// In a small file OPEN counts every key's index and the card table, which
// costs less than opening: a count that differs from the one kept reports
// 46, so the key files are made anew before anything is shown.  A file that
// may only be read is opened as it is.
TEST(CardFileCounts, OpenCountsTheKeysOfASmallFile) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
      {"the name index's root cut to one cell", [](const std::string& p) { cut_index_to_one_cell(p, "card_by_name"); }},
      {"the sport index over half the cards", make_sport_index_partial},
      {"a card put in by another program", [](const std::string& p) {
         poke(p, "INSERT INTO card(recno, rec) SELECT 100, rec FROM card WHERE recno = 1");
       }},
  };
  for (const auto& [name, damage] : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, CARDS);
    ASSERT_LE(gs::testing::pages_of(path), 64u);
    damage(path);
    EXPECT_EQ(open_code(path), KEY_FILE_MUST_BE_REBUILT) << name;
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(open_code(path), FILE_OPENED_READ_ONLY) << name;
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
      CardRecord buffer;
      CardFile file(buffer, path);
      file.BUILD();
    }
    EXPECT_EQ(open_code(path), NO_ERROR) << name;
    EXPECT_EQ(kept_counts(path), table_counts(path)) << name;
  }
}

// A walk that starts from an entry (a seek) and reaches the end knows
// nothing of the entries before it: it is not compared, and a whole index
// never stops a walk of any kind.
TEST(CardFileCounts, AWholeIndexNeverStopsAWalk) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, CARDS);
  const auto counts = table_counts(path);
  CardRecord buffer;
  CardFile file(buffer, path);
  file.OPEN();
  for (const Key* key : CARD_KEYS) {
    const auto forward = gs::testing::walk_key(file, *key);
    EXPECT_EQ(forward.size(), static_cast<std::size_t>(counts[static_cast<std::size_t>(key->number)])) << key->name;
    file.SET(*key);
    std::size_t back = 0;
    while (!file.BOF()) {
      file.PREVIOUS();
      if (file.ERRORCODE() == 0) ++back;
    }
    EXPECT_EQ(back, forward.size()) << key->name;
  }
  file.close();
  EXPECT_EQ(open_code(path), NO_ERROR);
}

// The counts move with every ADD, PUT and DELETE, inside a batch too, and a
// batch rolled back leaves them as they were.
TEST(CardFileCounts, TheCountsKeepStepWithEveryWrite) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 10);
  EXPECT_EQ(kept_counts(path), table_counts(path));
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.OPEN();
    file.GET(3);
    buffer.set_text(CAR_TEAM, "");  // out of the team key
    file.PUT();
    file.GET(1);  // value 0: out of the value key; given a value it comes in
    buffer.set_units(CAR_VALUE, 250);
    file.PUT();
    file.GET(4);
    file.DELETE();
    buffer.clear();
    buffer.set_text(CAR_SPORT, "Golf");
    file.ADD();
    file.BEGIN_BATCH();
    for (int i = 0; i < 5; ++i) file.ADD();
    file.GET(2);
    file.DELETE();
    file.COMMIT_BATCH();
    file.BEGIN_BATCH();
    file.ADD();
    file.GET(5);
    file.DELETE();
    file.ROLLBACK_BATCH();
  }
  const auto kept = kept_counts(path);
  EXPECT_EQ(kept, table_counts(path));
  EXPECT_EQ(kept[0], 10 - 1 + 1 + 5 - 1);
}

// A file made before the counts were kept: OPEN adds them from the card
// table when it may write; a file that may only be read keeps them unknown
// and is walked as before.
TEST(CardFileCounts, AFileWithoutCountsGetsThemWhenItMayBeWritten) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, CARDS);
  poke(path, "DROP TABLE counts");
  EXPECT_EQ(kept_counts(path)[0], -1);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.OPEN();
    EXPECT_EQ(file.ERRORCODE(), FILE_OPENED_READ_ONLY);
    EXPECT_EQ(gs::testing::walk_key(file, CAR_BY_NAME).size(), static_cast<std::size_t>(CARDS));
  }
  EXPECT_EQ(kept_counts(path)[0], -1);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.OPEN();
    EXPECT_EQ(file.ERRORCODE(), 0);
  }
  EXPECT_EQ(kept_counts(path), table_counts(path));
  // A counts table of another shape is not the card file's.
  poke(path, "DROP TABLE counts; CREATE TABLE counts(what INTEGER, n TEXT)");
  EXPECT_EQ(open_code(path), INVALID_DATA_FILE);
}

}  // namespace
}  // namespace gs::data
