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
  CardRecord r;
  r.set_text(CAR_SPORT, i % 3 ? "Golf" : "golf");
  r.set_text(CAR_NAME, "Player " + std::to_string(i % 977));
  r.set_text(CAR_TEAM, i % 7 ? "Team " + std::to_string(i % 31) : "");
  r.set_text(CAR_POSITION, i % 5 ? "P" : "");
  r.set_units(CAR_YEAR, i % 11 ? 1900 + i % 120 : 0);
  r.set_text(CAR_BRAND, "Brand");
  r.set_units(CAR_VALUE, (i % 13) * 37 - 200);
  return r;
}

class Batch : public ::testing::Test {
 public:
  TempDir dir;
  CardRecord buffer;
  CardFile file{buffer, dir.file("CARD.DAT")};
  CardModel model;

  void SetUp() override {
    file.CREATE();
    ASSERT_EQ(file.ERRORCODE(), 0);
  }
  void add(std::int64_t i) {
    buffer = model.buffer = card(i);
    file.ADD();
    ASSERT_EQ(file.ERRORCODE(), 0);
    model.ADD();
  }
  // Opens the file afresh and checks every key's walk and every record
  // against the model.
  void expect_as_model() {
    file.close();
    file.OPEN();
    ASSERT_EQ(file.ERRORCODE(), 0);
    for (const Key* key : CARD_KEYS) {
      std::vector<std::int64_t> expected;
      for (const Entry& e : model.entries_of(*key)) expected.push_back(e.recno);
      EXPECT_EQ(gs::testing::walk_key(file, *key), expected) << key->name;
    }
    std::int64_t recno = 0;
    std::vector<std::int64_t> numbers;
    for (;;) {
      file.GET_AFTER(recno);
      if (file.ERRORCODE() != 0) break;
      recno = file.POINTER();
      numbers.push_back(recno);
      EXPECT_EQ(buffer, model.records.at(recno)) << recno;
    }
    EXPECT_EQ(numbers.size(), model.records.size());
  }
};

// Large enough that the batch leaves the indexes to its commit.
constexpr std::int64_t BULK = SqliteDriver::BULK_INSERTS + 100;

TEST_F(Batch, ACommittedBulkBatchHoldsEveryCardInEveryKey) {
  for (int i = 1; i <= 5; ++i) add(i);
  buffer = model.buffer = card(0);
  file.GET(2);
  file.DELETE();
  model.GET(2);
  model.DELETE();
  file.BEGIN_BATCH();
  ASSERT_EQ(file.ERRORCODE(), 0);
  EXPECT_TRUE(file.in_batch());
  for (std::int64_t i = 6; i < 6 + BULK; ++i) add(i);
  // Inside the batch, walks already see its cards.
  EXPECT_EQ(gs::testing::walk_key(file, CAR_BY_NAME).size(), model.entries_of(CAR_BY_NAME).size());
  file.COMMIT_BATCH();
  EXPECT_EQ(file.ERRORCODE(), 0);
  EXPECT_FALSE(file.in_batch());
  EXPECT_EQ(model.records.count(2), 1u) << "the freed number is given first";
  expect_as_model();
}

TEST_F(Batch, ARolledBackOrAbandonedBatchLeavesTheFileAsItWas) {
  for (int i = 1; i <= 3; ++i) add(i);
  for (bool by_close : {false, true}) {
    file.BEGIN_BATCH();
    for (std::int64_t i = 0; i < BULK; ++i) {
      buffer = card(100 + i);
      file.ADD();
    }
    file.GET(1);
    buffer.set_text(CAR_NAME, "Changed");
    file.PUT();
    file.GET(3);
    file.DELETE();
    if (by_close)
      file.close();
    else
      file.ROLLBACK_BATCH();
    EXPECT_FALSE(file.in_batch());
    expect_as_model();
  }
}

TEST_F(Batch, APutOfNoRecordInsideABatchSpoilsNothing) {
  add(1);
  file.BEGIN_BATCH();
  add(2);
  file.GET(99);
  file.PUT();
  EXPECT_EQ(file.ERRORCODE(), RECORD_NOT_AVAILABLE);
  add(3);
  file.COMMIT_BATCH();
  expect_as_model();
}

TEST_F(Batch, GetAfterWalksByNumberPastGapsAndKeepsTheBufferAtTheEnd) {
  for (int i = 1; i <= 6; ++i) add(i);
  for (std::int64_t n : {2, 5}) {
    file.GET(n);
    file.DELETE();
  }
  std::vector<std::int64_t> seen;
  file.GET_AFTER(0);
  while (file.ERRORCODE() == 0) {
    seen.push_back(file.POINTER());
    EXPECT_EQ(buffer, card(file.POINTER()));
    file.GET_AFTER(file.POINTER());
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 3, 4, 6}));
  EXPECT_EQ(file.ERRORCODE(), RECORD_NOT_AVAILABLE);
  EXPECT_EQ(buffer, card(6));
  EXPECT_EQ(file.POINTER(), 6);
  // Asked out of turn, it seeks afresh.
  file.GET_AFTER(3);
  EXPECT_EQ(file.POINTER(), 4);
  // A walk of a key, broken into by GET_AFTER, goes on from where it stood.
  file.SET(CAR_BY_VALUE);
  file.NEXT();
  const std::int64_t first = file.POINTER();
  file.GET_AFTER(0);
  file.NEXT();
  std::vector<std::int64_t> order;
  for (const Entry& e : [&] {
         CardModel m;
         for (std::int64_t n : {1, 3, 4, 6}) m.records[n] = card(n);
         return m.entries_of(CAR_BY_VALUE);
       }())
    order.push_back(e.recno);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(first, order[0]);
  EXPECT_EQ(file.POINTER(), order[1]);
}

}  // namespace
}  // namespace gs::data
