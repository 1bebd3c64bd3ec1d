// The owned statement of the SQLite driver: each use ends with the statement
// reset and its bindings cleared, however the use's scope is left, and the
// statement is finalized when it goes.
#include "storage/sqlite_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>
#include <utility>

namespace {

using gs::data::Statement;

class SqliteStatement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE t(x INTEGER PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  void TearDown() override {
    if (db_) sqlite3_close_v2(db_);
  }
  int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  sqlite3* db_ = nullptr;
};

TEST_F(SqliteStatement, AUseLeftPartWayStartsAgainAndHoldsNoLock) {
  Statement rows;
  ASSERT_EQ(rows.prepare(db_, "SELECT x FROM t ORDER BY x"), SQLITE_OK);
  {
    auto use = rows.use();
    ASSERT_EQ(use.step(), SQLITE_ROW);
    EXPECT_EQ(use.int64(0), 1);
    // While the use runs the statement is part-way through the table, which
    // cannot be dropped under it.
    EXPECT_EQ(exec("DROP TABLE t") & 0xFF, SQLITE_LOCKED);
  }
  auto again = rows.use();
  ASSERT_EQ(again.step(), SQLITE_ROW);
  EXPECT_EQ(again.int64(0), 1);  // from the first row, not the second
  again.end();
  EXPECT_EQ(exec("DROP TABLE t"), SQLITE_OK);  // ended: nothing holds the table
}

TEST_F(SqliteStatement, BindsByNameAndForgetsTheBindingsAfterTheUse) {
  Statement find;
  ASSERT_EQ(find.prepare(db_, "SELECT count(*), :x IS NULL FROM t WHERE x >= :x"), SQLITE_OK);
  {
    auto use = find.use();
    ASSERT_EQ(use.bind(":x", 2), SQLITE_OK);
    EXPECT_EQ(use.bind(":missing", 2), SQLITE_RANGE);
    ASSERT_EQ(use.step(), SQLITE_ROW);
    EXPECT_EQ(use.int64(0), 2);  // both places of :x took the one value
    EXPECT_EQ(use.int64(1), 0);
  }
  auto unbound = find.use();
  ASSERT_EQ(unbound.step(), SQLITE_ROW);
  EXPECT_EQ(unbound.int64(0), 0);
  EXPECT_EQ(unbound.int64(1), 1);  // the binding of the use before is gone
}

TEST_F(SqliteStatement, AFailedStepOrAThrowEndsTheUseAsWell) {
  Statement add;
  ASSERT_EQ(add.prepare(db_, "INSERT INTO t VALUES (:x)"), SQLITE_OK);
  {
    auto use = add.use();
    ASSERT_EQ(use.bind(":x", 1), SQLITE_OK);
    EXPECT_EQ(use.step() & 0xFF, SQLITE_CONSTRAINT);  // 1 is taken
  }
  EXPECT_THROW(
      {
        auto use = add.use();
        ASSERT_EQ(use.bind(":x", 2), SQLITE_OK);
        throw std::runtime_error("left by a throw");
      },
      std::runtime_error);
  // Neither the failure nor a binding stays with the statement: unbound, the
  // next use inserts NULL, which takes the next free number (the 2 still
  // bound would have failed as the 1 did).
  {
    auto unbound = add.use();
    EXPECT_EQ(unbound.step(), SQLITE_DONE);
    EXPECT_EQ(sqlite3_last_insert_rowid(db_), 4);
  }
  auto use = add.use();
  ASSERT_EQ(use.bind(":x", 9), SQLITE_OK);
  EXPECT_EQ(use.step(), SQLITE_DONE);
  EXPECT_EQ(sqlite3_last_insert_rowid(db_), 9);
}

TEST_F(SqliteStatement, PreparesOnceAndAFailedPrepareLeavesNothing) {
  Statement bad;
  EXPECT_NE(bad.prepare(db_, "SELECT FROM nowhere"), SQLITE_OK);
  EXPECT_FALSE(bad.prepared());
  Statement good;
  ASSERT_EQ(good.prepare(db_, "SELECT 7"), SQLITE_OK);
  EXPECT_EQ(good.prepare(db_, "SELECT FROM nowhere"), SQLITE_OK);  // kept as it was
  auto use = good.use();
  ASSERT_EQ(use.step(), SQLITE_ROW);
  EXPECT_EQ(use.int64(0), 7);
  EXPECT_EQ(use.text(0), "7");
  EXPECT_TRUE(use.of(good));
  EXPECT_FALSE(use.of(bad));
}

TEST_F(SqliteStatement, IsFinalizedWhenItGoesAndMovesItsStatement) {
  {
    Statement first;
    ASSERT_EQ(first.prepare(db_, "SELECT x FROM t"), SQLITE_OK);
    Statement second = std::move(first);
    EXPECT_FALSE(first.prepared());
    EXPECT_TRUE(second.prepared());
    // A statement left unfinalized keeps the connection from closing.
    EXPECT_EQ(sqlite3_close(db_), SQLITE_BUSY);
    Statement third;
    ASSERT_EQ(third.prepare(db_, "SELECT 1"), SQLITE_OK);
    third = std::move(second);  // finalizes its own, takes the other's
    EXPECT_TRUE(third.prepared());
    EXPECT_FALSE(second.prepared());
  }
  EXPECT_EQ(sqlite3_close(db_), SQLITE_OK);
  db_ = nullptr;
}

}  // namespace
