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
#include <tuple>
#include <utility>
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

using gs::testing::make_card_file;
using gs::testing::open_code;
using gs::testing::patch_file;
using gs::testing::poke;
using gs::testing::TempDir;

constexpr int kCards = 58;
// A file too large for OPEN to count its keys (more than 64 pages): only a
// walk that reaches an end finds a short index there.
constexpr int kManyCards = 1500;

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
  for (int what = 0; what <= static_cast<int>(kCardKeys.size()); ++what) {
    const auto n = query(path, "SELECT n FROM counts WHERE what = " + std::to_string(what));
    kept.push_back(n.empty() ? -1 : n[0]);
  }
  return kept;
}
std::vector<std::int64_t> table_counts(const std::string& path) {
  return query(path,
               "SELECT count(*), count(k1), count(k2), count(k3), count(k4), count(k5), count(k6), count(k7) "
               "FROM card NOT INDEXED");
}

// The root page of the index `name` given a count of 1 cell: the index then
// holds the entries under that cell and the rightmost child (one entry, in a
// file so small that the root is a leaf), and the engine reads it without
// complaint.
void cut_index_to_one_cell(const std::string& path, const std::string& name) {
  const auto root = query(path, "SELECT rootpage FROM sqlite_schema WHERE name = '" + name + "'");
  ASSERT_EQ(root.size(), 1u);
  const std::int64_t page = (root[0] - 1) * SqliteDriver::kPageSize;
  const char type = gs::testing::read_file(path)[static_cast<std::size_t>(page)];
  ASSERT_TRUE(type == '\x0a' || type == '\x02') << "a page of an index";
  patch_file(path, page + 3, std::string("\x00\x01", 2));
}

// The sport index built over half the cards, its SQL text then made the
// standard one, as a damaged copy or another program could leave it.
void make_sport_index_partial(const std::string& path) {
  poke(path,
       "DROP INDEX card_by_sport; CREATE INDEX card_by_sport ON card(k1, rn) WHERE k1 IS NOT NULL AND "
       "recno % 2 = 0");
  poke(path, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = '" + SqliteDriver::index_sql(kCarBySport) +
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
       &kCarByName, [](CardFile& f) { gs::testing::walk_key(f, kCarByName); }, "ERROR IN NEXT"},
      {"the sport index over half the cards", make_sport_index_partial, &kCarBySport,
       [](CardFile& f) { gs::testing::walk_key(f, kCarBySport); }, "ERROR IN NEXT"},
      {"the same, walked backwards", make_sport_index_partial, &kCarBySport,
       [](CardFile& f) {
         f.start_walk(kCarBySport);
         while (!f.at_start()) f.previous();
       },
       "ERROR IN PREVIOUS"},
      {"the same, paged with SKIP as a browse pages", make_sport_index_partial, &kCarBySport,
       [](CardFile& f) {
         f.start_walk(kCarBySport);
         f.next();
         while (!f.at_end()) f.skip(5);
       },
       "ERROR IN SKIP"},
      {"the same, paged as a browse pages: a seek from each page's last row", make_sport_index_partial, &kCarBySport,
       [](CardFile& f) {
         f.start_walk(kCarBySport);
         for (int page = 0; page < 200; ++page) {
           for (int row = 0; row < 17 && !f.at_end(); ++row) f.next();
           if (f.at_end()) break;
           f.start_walk(kCarBySport, kCarBySport, f.current_record());
           f.next();
         }
       },
       "ERROR IN NEXT"},
      {"the same, read as a report reads: GET, SKIP -1, NEXT at every card", make_sport_index_partial, &kCarBySport,
       [](CardFile& f) {
         f.start_walk(kCarBySport);
         while (!f.at_end()) {
           f.next();
           const std::int64_t at = f.current_record();
           f.get(1);
           f.get(at);
           f.skip(-1);
           f.next();
         }
       },
       "ERROR IN NEXT"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, kManyCards);
    ASSERT_GT(gs::testing::pages_of(path), 64u);
    c.damage(path);
    const std::string log = gs::testing::log_of_fatal_read(path, c.name, c.walk);
    EXPECT_NE(log.find(std::string(c.words) + ": 36 INVALID DATA FILE"), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(std::string("the index of ") + c.key->name + " holds "), std::string::npos) << c.name << log;
    EXPECT_NE(log.find("the file counts " + std::to_string(kManyCards)), std::string::npos) << c.name << log;
    EXPECT_EQ(open_code(path), kKeyFileMustBeRebuilt) << c.name;
    CardRecord buffer;
    CardFile file(buffer, path);
    file.build_keys();
    file.close();
    EXPECT_EQ(open_code(path), kNoError) << c.name;
    file.open();
    EXPECT_EQ(gs::testing::walk_key(file, *c.key).size(), static_cast<std::size_t>(kManyCards)) << c.name;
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
      {"a card put in by another program",
       [](const std::string& p) { poke(p, "INSERT INTO card(recno, rec) SELECT 100, rec FROM card WHERE recno = 1"); }},
  };
  for (const auto& [name, damage] : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, kCards);
    ASSERT_LE(gs::testing::pages_of(path), 64u);
    damage(path);
    EXPECT_EQ(open_code(path), kKeyFileMustBeRebuilt) << name;
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(open_code(path), kFileOpenedReadOnly) << name;
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
      CardRecord buffer;
      CardFile file(buffer, path);
      file.build_keys();
    }
    EXPECT_EQ(open_code(path), kNoError) << name;
    EXPECT_EQ(kept_counts(path), table_counts(path)) << name;
  }
}

// A walk that starts from an entry (a seek) and reaches the end knows
// nothing of the entries before it: it is not compared, and a whole index
// never stops a walk of any kind.
TEST(CardFileCounts, AWholeIndexNeverStopsAWalk) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kCards);
  const auto counts = table_counts(path);
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  for (const Key* key : kCardKeys) {
    const auto forward = gs::testing::walk_key(file, *key);
    EXPECT_EQ(forward.size(), static_cast<std::size_t>(counts[static_cast<std::size_t>(key->number)])) << key->name;
    file.start_walk(*key);
    std::size_t back = 0;
    while (!file.at_start()) {
      file.previous();
      if (file.error_code() == 0) ++back;
    }
    EXPECT_EQ(back, forward.size()) << key->name;
  }
  file.close();
  EXPECT_EQ(open_code(path), kNoError);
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
    file.open();
    file.get(3);
    buffer.set_text(kCarTeam, "");  // out of the team key
    file.put();
    file.get(1);  // value 0: out of the value key; given a value it comes in
    buffer.set_units(kCarValue, 250);
    file.put();
    file.get(4);
    file.remove();
    buffer.clear();
    buffer.set_text(kCarSport, "Golf");
    file.add();
    file.begin_batch();
    for (int i = 0; i < 5; ++i) file.add();
    file.get(2);
    file.remove();
    file.commit_batch();
    file.begin_batch();
    file.add();
    file.get(5);
    file.remove();
    file.rollback_batch();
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
  make_card_file(path, kCards);
  poke(path, "DROP TABLE counts");
  EXPECT_EQ(kept_counts(path)[0], -1);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    EXPECT_EQ(file.error_code(), kFileOpenedReadOnly);
    EXPECT_EQ(gs::testing::walk_key(file, kCarByName).size(), static_cast<std::size_t>(kCards));
  }
  EXPECT_EQ(kept_counts(path)[0], -1);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    EXPECT_EQ(file.error_code(), 0);
  }
  EXPECT_EQ(kept_counts(path), table_counts(path));
  // A counts table of another shape is not the card file's.
  poke(path, "DROP TABLE counts; CREATE TABLE counts(what INTEGER, n TEXT)");
  EXPECT_EQ(open_code(path), kInvalidDataFile);
}

// The ways cards leave the card table behind the program's back: a row
// deleted by another program (its key entries go with it), the count of
// cells of the table's last leaf lowered (its key entries stay), the
// table's root page swapped with a leaf (in a file of one leaf, the freed
// numbers' own, which holds none).
struct LostCardsCase {
  const char* name;
  int cards;
  std::function<void(const std::string&)> damage;
};

std::vector<LostCardsCase> lost_cards_cases() {
  const auto delete_row = [](const std::string& p) { poke(p, "DELETE FROM card WHERE recno = 3"); };
  const auto lower_cells = [](const std::string& p) {
    gs::testing::lower_cell_count(p, gs::testing::last_card_leaf(p), 1);
  };
  const auto swap_root = [](const std::string& p) {
    const std::int64_t root = gs::testing::root_page(p, "card"), leaf = gs::testing::last_card_leaf(p);
    gs::testing::swap_pages(p, root, leaf == root ? gs::testing::root_page(p, "freed") : leaf);
  };
  return {
      {"a small file: a row deleted by another program", 10, delete_row},
      {"a small file: the card table's cell count lowered", 10, lower_cells},
      {"a small file: the card table's root swapped with a leaf", 10, swap_root},
      {"a large file: a row deleted by another program", kManyCards, delete_row},
      {"a large file: the last leaf's cell count lowered", kManyCards, lower_cells},
      {"a large file: the card table's root swapped with its last leaf", kManyCards, swap_root},
  };
}

std::string missing_words(std::int64_t left, std::int64_t cards) {
  const std::int64_t gone = cards - left;
  return "the card table holds " + std::to_string(left) + " cards, the file counts " + std::to_string(cards) + ": " +
         std::to_string(gone) + (gone == 1 ? " card is missing" : " cards are missing");
}

// A card table that holds fewer cards than the file counts has lost them:
// OPEN refuses a small file (one it counts), open for writing or only for
// reading, saying how many are missing; BUILD refuses any file, so that the
// start never makes the counts anew from what is left; nothing is written.
TEST(CardFileCounts, ACardTableShortOfTheCountIsRefusedNeverCountedAfresh) {
  for (const LostCardsCase& c : lost_cards_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, c.cards);
    const bool small = gs::testing::pages_of(path) <= 64;
    ASSERT_EQ(small, c.cards == 10);
    const auto kept = kept_counts(path);
    c.damage(path);
    const std::int64_t left = table_counts(path)[0];
    ASSERT_LT(left, c.cards);
    const std::string damaged = gs::testing::read_file(path);
    if (small) {
      const std::int64_t gone = c.cards - left;
      CardRecord buffer;
      CardFile file(buffer, path);
      file.open();
      EXPECT_EQ(file.error_code(), kInvalidDataFile);
      EXPECT_EQ(file.reason(),
                "INVALID DATA FILE: " + std::to_string(gone) + (gone == 1 ? " CARD MISSING" : " CARDS MISSING"));
      EXPECT_FALSE(file.is_open());
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
      EXPECT_EQ(open_code(path), kInvalidDataFile) << "open for reading only";
      ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    } else {
      EXPECT_EQ(open_code(path), kNoError) << "a large file is not counted at OPEN";
    }
    base::set_error_log_path(error_log_beside(path));
    const int code = gs::testing::program_end_code([&] {
      CardRecord buffer;
      CardFile file(buffer, path);
      file.build_keys();
    });
    EXPECT_EQ(code, base::kFatalExitCode);
    const std::string log = gs::testing::read_file(error_log_beside(path));
    EXPECT_NE(log.find("ERROR IN BUILD: 36 INVALID DATA FILE (" + missing_words(left, c.cards) +
                       "; nothing was changed; run grandstand check)"),
              std::string::npos)
        << log;
    EXPECT_EQ(gs::testing::read_file(path), damaged);
    EXPECT_EQ(kept_counts(path), kept);
  }
}

// In a file too large to count at OPEN, a walk of a key that reaches its end
// short of the count, its card gone from the card table with its entries,
// stops the program telling the missing card, and marks the file: the next
// OPEN counts the card table and refuses it instead of having the key files
// made anew.
TEST(CardFileCounts, AWalkShortOfMissingCardsStopsAndTheNextOpenRefusesTheFile) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kManyCards);
  poke(path, "DELETE FROM card WHERE recno = 3");
  const std::string log = gs::testing::log_of_fatal_read(path, "the name walk",
                                                         [](CardFile& f) { gs::testing::walk_key(f, kCarByName); });
  EXPECT_NE(log.find("ERROR IN NEXT: 36 INVALID DATA FILE (the index of BY_NAME holds 1499 entries, the file counts "
                     "1500; " +
                     missing_words(kManyCards - 1, kManyCards) + "; run grandstand check)"),
            std::string::npos)
      << log;
  EXPECT_EQ(open_code(path), kInvalidDataFile);
  EXPECT_EQ(kept_counts(path)[0], kManyCards);
}

// A read of every card in record-number order, held against the count: a
// whole file passes; a card gone from the card table, or one there that no
// read gives (its number out of range), stops the program and says which.
TEST(CardFileCounts, AReadOfEveryCardIsHeldAgainstTheCount) {
  const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
      {"a whole file", "", ""},
      {"a row deleted", "DELETE FROM card WHERE recno = 3", missing_words(kManyCards - 1, kManyCards)},
      {"a card at number 0", "UPDATE card SET recno = 0 WHERE recno = 5",
       "the file counts 1500 cards, 1499 could be read; card 0 could not be read"},
  };
  for (const auto& [name, sql, words] : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, kManyCards);
    if (!sql.empty()) poke(path, sql);
    auto read_all = [](CardFile& f) {
      std::int64_t read = 0;
      for (f.get_after(0); f.error_code() == 0; f.get_after(f.current_record())) ++read;
      f.check_every_card_read(read);
    };
    if (words.empty()) {
      CardRecord buffer;
      CardFile file(buffer, path);
      file.open();
      read_all(file);
      std::int64_t counted = 0;
      EXPECT_TRUE(file.counted_cards(counted)) << name;
      EXPECT_EQ(counted, kManyCards) << name;
      continue;
    }
    const std::string log = gs::testing::log_of_fatal_read(path, name, read_all);
    EXPECT_NE(log.find("ERROR FROM GET: 36 INVALID DATA FILE (" + words + "; run grandstand check)"), std::string::npos)
        << name << "\n"
        << log;
  }
}

}  // namespace
}  // namespace gs::data
