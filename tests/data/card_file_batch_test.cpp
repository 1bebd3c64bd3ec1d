// A batch of writes as one transaction, and the walk by record number.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_model.h"
#include "support/card_walk.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::CardModel;
using gs::testing::TempDir;

// Card number i of the tests: every key sees equal values, blanks and zeros.
CardRecord card(std::int64_t i) {
  // The remainders make the cards collide and go blank at different steps: i = 35 has neither team
  // nor position, i = 11 has year 0, and names repeat after 977 cards. Values run from -200 (i =
  // 13) to 244 (i = 12), so the value key also sorts negative numbers.
  CardRecord r;
  r.set_text(kCarSport, i % 3 ? "Golf" : "golf");
  r.set_text(kCarName, "Player " + std::to_string(i % 977));
  r.set_text(kCarTeam, i % 7 ? "Team " + std::to_string(i % 31) : "");
  r.set_text(kCarPosition, i % 5 ? "P" : "");
  r.set_units(kCarYear, i % 11 ? 1900 + i % 120 : 0);
  r.set_text(kCarBrand, "Brand");
  r.set_units(kCarValue, (i % 13) * 37 - 200);
  return r;
}

// Runs the same writes on a real file and on an in-memory model, then compares the two. A test
// that writes to the file directly must repeat the write on the model, unless the write is meant
// to leave no trace.
class Batch : public ::testing::Test {
 public:
  TempDir dir;
  CardRecord buffer;
  // The file works through the buffer and lies in the directory, so it is declared after both: it
  // is built last of the three and destroyed first.
  CardFile file{buffer, dir.file("CARD.DAT")};
  CardModel model;

  void SetUp() override {
    file.create();
    ASSERT_EQ(file.error_code(), 0);
  }
  void add(std::int64_t i) {
    buffer = model.buffer = card(i);
    file.add();
    ASSERT_EQ(file.error_code(), 0);
    model.add();
  }
  // Opens the file afresh and checks every key's walk and every record
  // against the model.
  void expect_as_model() {
    // Reopening makes the checks below read what was stored, not what the open file still
    // remembers.
    file.close();
    file.open();
    ASSERT_EQ(file.error_code(), 0);
    for (const Key* key : kCardKeys) {
      std::vector<std::int64_t> expected;
      // The entries come in key order, so the comparison covers the order of the walk as well as
      // its members.
      for (const Entry& e : model.entries_of(*key)) expected.push_back(e.recno);
      EXPECT_EQ(gs::testing::walk_key(file, *key), expected) << key->name;
    }
    std::int64_t recno = 0;
    std::vector<std::int64_t> numbers;
    for (;;) {
      file.get_after(recno);
      if (file.error_code() != 0) break;
      recno = file.current_record();
      numbers.push_back(recno);
      EXPECT_EQ(buffer, model.records.at(recno)) << recno;
    }
    EXPECT_EQ(numbers.size(), model.records.size());
  }
};

// Large enough that the batch leaves the indexes to its commit.
constexpr std::int64_t kBulk = SqliteDriver::kBulkInserts + 100;

TEST_F(Batch, ACommittedBulkBatchHoldsEveryCardInEveryKey) {
  for (int i = 1; i <= 5; ++i) add(i);
  buffer = model.buffer = card(0);
  // The removal frees number 2 before the batch, and the batch's first card, card(6), takes it.
  file.get(2);
  file.remove();
  model.get(2);
  model.remove();
  file.begin_batch();
  ASSERT_EQ(file.error_code(), 0);
  EXPECT_TRUE(file.in_batch());
  for (std::int64_t i = 6; i < 6 + kBulk; ++i) add(i);
  // Inside the batch, walks already see its cards.
  EXPECT_EQ(gs::testing::walk_key(file, kCarByName).size(), model.entries_of(kCarByName).size());
  file.commit_batch();
  EXPECT_EQ(file.error_code(), 0);
  EXPECT_FALSE(file.in_batch());
  EXPECT_EQ(model.records.count(2), 1u) << "the freed number is given first";
  expect_as_model();
}

TEST_F(Batch, ARolledBackOrAbandonedBatchLeavesTheFileAsItWas) {
  for (int i = 1; i <= 3; ++i) add(i);
  for (bool by_close : {false, true}) {
    file.begin_batch();
    for (std::int64_t i = 0; i < kBulk; ++i) {
      // The model is left out on purpose: it keeps the three cards that both rounds must find
      // again.
      buffer = card(100 + i);
      file.add();
    }
    // Changing card 1 and removing card 3 makes the undo cover updates and deletions of older
    // records, not only insertions.
    file.get(1);
    buffer.set_text(kCarName, "Changed");
    file.put();
    file.get(3);
    file.remove();
    if (by_close)
      file.close();
    else
      file.rollback_batch();
    EXPECT_FALSE(file.in_batch());
    expect_as_model();
  }
}

TEST_F(Batch, APutOfNoRecordInsideABatchSpoilsNothing) {
  add(1);
  file.begin_batch();
  add(2);
  // No record 99 exists, so the put has no record to write; its error must not end the batch or
  // lose cards 2 and 3.
  file.get(99);
  file.put();
  EXPECT_EQ(file.error_code(), kRecordNotAvailable);
  add(3);
  file.commit_batch();
  expect_as_model();
}

TEST_F(Batch, GetAfterWalksByNumberPastGapsAndKeepsTheBufferAtTheEnd) {
  for (int i = 1; i <= 6; ++i) add(i);
  for (std::int64_t n : {2, 5}) {
    file.get(n);
    file.remove();
  }
  std::vector<std::int64_t> seen;
  file.get_after(0);
  while (file.error_code() == 0) {
    seen.push_back(file.current_record());
    EXPECT_EQ(buffer, card(file.current_record()));
    file.get_after(file.current_record());
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 3, 4, 6}));
  EXPECT_EQ(file.error_code(), kRecordNotAvailable);
  EXPECT_EQ(buffer, card(6));
  EXPECT_EQ(file.current_record(), 6);
  // Asked out of turn, it seeks afresh.
  file.get_after(3);
  EXPECT_EQ(file.current_record(), 4);
  // A walk of a key, broken into by GET_AFTER, goes on from where it stood.
  file.start_walk(kCarByValue);
  file.next();
  const std::int64_t first = file.current_record();
  // This moves the current record and refills the buffer, yet the next step must still give the
  // key's second entry.
  file.get_after(0);
  file.next();
  std::vector<std::int64_t> order;
  // The fixture's model still holds cards 2 and 5, so a fresh one is filled with the four that
  // remain. Their values, -163, -89, -52 and 22, all differ, so no tie blurs the order.
  for (const Entry& e : [&] {
         CardModel m;
         for (std::int64_t n : {1, 3, 4, 6}) m.records[n] = card(n);
         return m.entries_of(kCarByValue);
       }())
    order.push_back(e.recno);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(first, order[0]);
  EXPECT_EQ(file.current_record(), order[1]);
}

}  // namespace
}  // namespace gs::data
