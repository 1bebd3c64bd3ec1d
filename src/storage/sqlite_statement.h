// A SqliteStatement owns one SQLite statement: prepared once, used many times, finalized when
// it goes.
//
// A Statement holds the prepared statement; each use of it is a
// Statement::Use, which binds its parameters by name, steps it and reads its
// columns, and on leaving its scope resets the statement and clears its
// bindings, whatever way the scope is left.  So a statement is never left
// part-way through its rows, holding a read lock or a binding to memory that
// has gone.  The results of the engine are returned as they are (SQLITE_OK,
// SQLITE_ROW, SQLITE_DONE or an error code), for the caller to judge at once,
// while the connection's error message still belongs to the failure.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace gs::data {

class Statement {
 public:
  // Life says how long the statement is meant to live: over many uses for the life of
  // the connection (the engine then keeps it apart from its short-lived
  // memory), or for one use.
  enum class Life { Persistent, OneUse };

  class Use;

  Statement() = default;
  // Finalizes the statement, if prepared.
  ~Statement();
  Statement(Statement&& other) noexcept;
  // Finalizes this statement, then takes `other`'s.
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares `sql` on `db`, unless this statement is prepared already (it is
  // then kept as it is).  Returns the engine's result: SQLITE_OK, or the
  // error with the statement left unprepared.
  int prepare(sqlite3* db, const std::string& sql, Life life = Life::Persistent);
  bool prepared() const { return stmt_ != nullptr; }
  // Finalizes the statement now; it may be prepared again.  No Use of it may
  // be running.
  void finalize();

  // Begins a use of the prepared statement.  The statement must outlive the
  // Use and must not be moved while the Use runs.
  Use use();

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// A Use is one use of a prepared statement: from its first binding to its last row.
// Resets the statement and clears its bindings when it ends (destroyed, or
// end() called).  Move-only; a moved-from Use holds nothing.
class Statement::Use {
 public:
  explicit Use(Statement& statement) : stmt_(statement.stmt_) {}
  ~Use() { end(); }
  Use(Use&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Use& operator=(Use&&) = delete;
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  // Tells whether this is a running use of `statement`.
  bool of(const Statement& statement) const { return stmt_ && stmt_ == statement.stmt_; }

  // Binds a number, or bytes that are not copied (they must stay unchanged
  // until the use ends), to the parameter named `name` (":recno").  Returns
  // the engine's result; a name the statement does not have is SQLITE_RANGE.
  int bind(const char* name, std::int64_t value) {
    return sqlite3_bind_int64(stmt_, sqlite3_bind_parameter_index(stmt_, name), value);
  }
  int bind_bytes(const char* name, const void* bytes, int size) {
    return sqlite3_bind_blob(stmt_, sqlite3_bind_parameter_index(stmt_, name), bytes, size, SQLITE_STATIC);
  }

  // Steps to the next row: SQLITE_ROW, SQLITE_DONE, or an error.
  int step() { return sqlite3_step(stmt_); }

  // Gives the columns of the row stepped to, numbered from 0.
  int type(int col) const { return sqlite3_column_type(stmt_, col); }
  std::int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
  int bytes(int col) const { return sqlite3_column_bytes(stmt_, col); }
  const void* blob(int col) const { return sqlite3_column_blob(stmt_, col); }
  // Gives the column's value itself, valid until the next step or the end of the
  // use: reading its type, size and bytes through sqlite3_value_type() and
  // the like costs one look-up of the column instead of one for each.  The
  // value is unprotected, which is safe because a connection is only ever
  // used by one thread.
  sqlite3_value* value(int col) const { return sqlite3_column_value(stmt_, col); }
  // Gives a text column as a string, every byte of it (an embedded zero byte
  // included); empty for NULL.
  std::string text(int col) const;

  // Ends the use now: resets the statement and clears its bindings.
  void end();

 private:
  sqlite3_stmt* stmt_;
};

inline Statement::Use Statement::use() { return Use(*this); }

}  // namespace gs::data
