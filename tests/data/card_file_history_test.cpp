// The history of changes: every add, change, delete and import kept in the
// collection with the change, undone and redone across openings of the file,
// bounded, checked, and gained by a file of the format before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_files.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::make_card_file;
using gs::testing::poke;
using gs::testing::query_numbers;
using gs::testing::read_file;
using gs::testing::TempDir;

// The tests below count on numbers 1 to 6 being taken, so the next new card gets kCards + 1, which
// is 7.
constexpr int kCards = 6;  // card n is "Player n-1"

// Every card of the file, by number, each its number and its record's
// bytes, read through a fresh opening.
std::string cards_of(const std::string& path) {
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  EXPECT_EQ(file.error_code(), 0);
  std::string out;
  // The loop moves on from the number just read and not by one, so the gap a deleted card leaves
  // is passed over. Any nonzero code ends it.
  for (std::int64_t after = 0;;) {
    file.get_after(after);
    if (file.error_code() != 0) break;
    after = file.current_record();
    // The length is given because a record's bytes may include zeros, at which a plain C string
    // would stop. The number is part of the text, so a card put back under another number shows as
    // a difference.
    out += std::to_string(after) + ":" +
           std::string(reinterpret_cast<const char*>(buffer.bytes.data()), buffer.bytes.size()) + "\n";
  }
  return out;
}

// Undoes (or redoes) one change through a fresh opening of the file: whether
// there was one, and the change in `done`.
bool undo_once(const std::string& path, bool redo, Change& done) {
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  EXPECT_EQ(file.error_code(), 0);
  const bool found = redo ? file.redo(done) : file.undo(done);
  // Finding nothing to undo or redo is no error: the code stays 0 and the result alone tells.
  EXPECT_EQ(file.error_code(), 0);
  return found;
}

// A write of each kind, made through a fresh opening on card 3.
enum class Write { kAdd, kChange, kDelete };

// An ASSERT that fails here leaves this function only; the calling test runs on.
void write_once(const std::string& path, Write write) {
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  ASSERT_EQ(file.error_code(), 0);
  if (write == Write::kAdd) {
    buffer.clear();
    buffer.set_text(kCarName, "Ruth, Babe");
    buffer.set_units(kCarYear, 1933);
    file.add();
  } else {
    // GET fills the buffer and makes card 3 current, and PUT and DELETE act on the current card.
    // The change sets the name alone, so the other fields go back as they were read.
    file.get(3);
    ASSERT_EQ(file.error_code(), 0);
    if (write == Write::kChange) {
      buffer.set_text(kCarName, "Gehrig, Lou");
      file.put();
    } else {
      file.remove();
    }
  }
  ASSERT_EQ(file.error_code(), 0);
}

TEST(CardFileHistory, EachWriteUndoneAndRedoneAcrossOpenings) {
  struct Case {
    const char* name;
    Write write;
    ChangeKind kind;
  };
  const Case cases[] = {
      {"add", Write::kAdd, ChangeKind::kAdd},
      {"change", Write::kChange, ChangeKind::kChange},
      {"delete", Write::kDelete, ChangeKind::kDelete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, kCards);
    const std::string before = cards_of(path);
    write_once(path, c.write);
    const std::string after = cards_of(path);
    // Makes sure that the write shows in the listing; otherwise the comparisons below could hold
    // with nothing undone.
    ASSERT_NE(after, before);
    Change done;
    ASSERT_TRUE(undo_once(path, false, done));
    EXPECT_EQ(done.what, c.kind);
    // An added card takes number 7, the first after the six; the other two writes are on card 3.
    EXPECT_EQ(done.recno, c.write == Write::kAdd ? kCards + 1 : 3);
    // The flag tells the state the step leaves: set after an undo, clear after a redo.
    EXPECT_TRUE(done.undone);
    EXPECT_EQ(cards_of(path), before);
    ASSERT_TRUE(undo_once(path, true, done));
    EXPECT_FALSE(done.undone);
    EXPECT_EQ(cards_of(path), after);
    // Undone once more, then the import of the cards: nothing is left to
    // undo, and the undo past it changes nothing.
    ASSERT_TRUE(undo_once(path, false, done));
    EXPECT_EQ(cards_of(path), before);
    ASSERT_TRUE(undo_once(path, false, done));
    // The six cards that make_card_file put in stand in the history as one import, so a single
    // undo empties the file.
    EXPECT_EQ(done.what, ChangeKind::kImport);
    EXPECT_EQ(cards_of(path), "");
    const std::string file_bytes = read_file(path);
    // Comparing the whole file, and not just its cards, also holds the opening and closing around
    // an empty undo to writing nothing.
    EXPECT_FALSE(undo_once(path, false, done));
    EXPECT_EQ(read_file(path), file_bytes);
  }
}

TEST(CardFileHistory, AnImportUndoneTakesOutExactlyTheCardsItAdded) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kCards);
  write_once(path, Write::kDelete);  // frees number 3, which the import takes first
  const std::string before = cards_of(path);
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    // The four adds up to commit_batch become one entry of the history, which is why a single undo
    // below takes them all out.
    file.begin_batch();
    for (int i = 0; i < 4; ++i) {
      buffer.clear();
      buffer.set_text(kCarName, "Imported " + std::to_string(i));
      file.add();
    }
    file.commit_batch();
    ASSERT_EQ(file.error_code(), 0);
  }
  const std::string after = cards_of(path);
  Change done;
  ASSERT_TRUE(undo_once(path, false, done));
  EXPECT_EQ(done.what, ChangeKind::kImport);
  // The freed number 3 is used up first, then new numbers follow the highest one: 3, 7, 8, 9.
  EXPECT_EQ(done.added, (std::vector<std::int64_t>{3, kCards + 1, kCards + 2, kCards + 3}));
  EXPECT_EQ(cards_of(path), before);
  // The listing holds the numbers too, so the redo must put each card back under the number it
  // had.
  ASSERT_TRUE(undo_once(path, true, done));
  EXPECT_EQ(cards_of(path), after);
}

TEST(CardFileHistory, TheOldestChangesBeyondTheLimitAreDroppedAndUndoStopsThere) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kCards);
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  // The history then sees four changes: the import and the deletes of 1, 2 and 4. A limit of 2
  // keeps the deletes of 2 and 4.
  file.set_history_limit(2);
  for (const std::int64_t recno : {1, 2, 4}) {
    file.get(recno);
    file.remove();
  }
  EXPECT_EQ(file.history().size(), 2u);  // the import and the first delete dropped
  Change done;
  ASSERT_TRUE(file.undo(done));
  EXPECT_EQ(done.recno, 4);
  ASSERT_TRUE(file.undo(done));
  EXPECT_EQ(done.recno, 2);
  // Closed before its bytes are read, so that they are final and undo_once opens a file no longer
  // in use here.
  file.close();
  const std::string bytes = read_file(path);
  EXPECT_FALSE(undo_once(path, false, done));
  EXPECT_EQ(read_file(path), bytes);
  // The delete of card 1 was dropped from the history, so no undo can bring the card back.
  EXPECT_EQ(query_numbers(path, "SELECT count(*) FROM card WHERE recno = 1"), std::vector<std::int64_t>{0});
}

TEST(CardFileHistory, ANewChangeAfterAnUndoLeavesNothingToRedo) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kCards);
  write_once(path, Write::kDelete);
  Change done;
  ASSERT_TRUE(undo_once(path, false, done));
  // Made while the undone delete still waits to be redone; this write must discard it.
  write_once(path, Write::kChange);
  EXPECT_FALSE(undo_once(path, true, done));
}

TEST(CardFileHistory, AFileOfTheFormatBeforeGainsItsHistoryAtItsFirstWritableOpening) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kCards);
  ASSERT_TRUE(poke(path, "DROP TABLE history; PRAGMA user_version=2"));
  // This listing is also the first writable opening, the one that upgrades the file, so it has to
  // come before the two queries.
  const std::string before = cards_of(path);
  EXPECT_EQ(query_numbers(path, "PRAGMA user_version"), std::vector<std::int64_t>{SqliteDriver::kFormatVersion});
  // The history starts empty: the cards already there get no import entry.
  EXPECT_EQ(query_numbers(path, "SELECT count(*) FROM history"), std::vector<std::int64_t>{0});
  write_once(path, Write::kDelete);
  Change done;
  ASSERT_TRUE(undo_once(path, false, done));
  EXPECT_EQ(cards_of(path), before);
}

TEST(CardFileHistory, TheFileCheckFindsAChangeThatDiffersFromItsChecksums) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, kCards);
  write_once(path, Write::kDelete);
  {
    SqliteDriver driver;
    // Opening to inspect succeeds with the read-only code, not with 0.
    ASSERT_EQ(driver.open(path, OpenMode::Inspect).code(), kFileOpenedReadOnly);
    std::vector<std::string> problems;
    // The status says that the check could run; what it found comes back in the list.
    ASSERT_TRUE(driver.verify(problems).ok());
    EXPECT_EQ(problems, std::vector<std::string>{});
  }
  // Keeps the first 59 bytes of the 60-byte record and puts another last byte in, leaving the
  // stored checksums as they were.
  ASSERT_TRUE(poke(path, "UPDATE history SET before = substr(before, 1, 59) || x'41'"));
  SqliteDriver driver;
  ASSERT_EQ(driver.open(path, OpenMode::Inspect).code(), kFileOpenedReadOnly);
  std::vector<std::string> problems;
  ASSERT_TRUE(driver.verify(problems).ok());
  // The import is change 1 and the delete change 2, so the message must name the delete alone.
  EXPECT_EQ(problems, std::vector<std::string>{"history: change 2: the change differs from its checksums"});
}

}  // namespace
}  // namespace gs::data
