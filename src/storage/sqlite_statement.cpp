/*
 * Keeps one owner for each engine handle: stmt_ is null when nothing is prepared, and moves and
 * finalize() empty it by exchange.
 */
#include "storage/sqlite_statement.h"

#include <utility>

namespace gs::data {

Statement::~Statement() { finalize(); }

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-move would finalize the statement and leave it unprepared.
  if (this != &other) {
    finalize();
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

int Statement::prepare(sqlite3* db, const std::string& sql, Life life) {
  if (stmt_) return SQLITE_OK;
  const unsigned flags = life == Life::Persistent ? SQLITE_PREPARE_PERSISTENT : 0;
  const int rc = sqlite3_prepare_v3(db, sql.c_str(), -1, flags, &stmt_, nullptr);
  if (rc != SQLITE_OK) stmt_ = nullptr;  // the engine leaves no statement on failure
  return rc;
}

// Finalizing null does nothing, so an unprepared or moved-from statement needs no check.
void Statement::finalize() { sqlite3_finalize(std::exchange(stmt_, nullptr)); }

std::string Statement::Use::text(int col) const {
  const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!chars) return {};
  // The size is asked for after the text, since fetching the text may convert the value and change
  // its byte count.
  return std::string(chars, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

void Statement::Use::end() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  // A reset alone keeps the bindings.
  sqlite3_clear_bindings(stmt_);
  stmt_ = nullptr;
}

}  // namespace gs::data
