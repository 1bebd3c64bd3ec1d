/*
 * Builds, damages and opens card files for tests. Files are made and opened through
 * data::CardFile, while SQL and raw byte changes go round it, so that a later open meets what
 * another program left behind. Failures are reported to gtest from inside the helpers.
 */
#include "support/card_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "data/card_file.h"
#include "support/temp_dir.h"

namespace gs::testing {

// The ASSERT leaves this function only, so a caller carries on after a failed CREATE. Money is set
// in hundredths: card 3 is Hockey, "Player 3", 1953, 300 units or 3.00.
void make_card_file(const std::string& path, int cards) {
  data::CardRecord buffer;
  data::CardFile file(buffer, path);
  file.CREATE();
  ASSERT_EQ(file.ERRORCODE(), 0) << path;
  for (int i = 0; i < cards; ++i) {
    buffer.set_text(data::CAR_SPORT, i % 2 ? "Hockey" : "Golf");
    buffer.set_text(data::CAR_NAME, "Player " + std::to_string(i));
    buffer.set_units(data::CAR_YEAR, 1950 + i);
    buffer.set_units(data::CAR_VALUE, 100 * i);
    file.ADD();
  }
}

bool poke(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    // SQLite hands out a handle even when the open fails, and it must still be closed.
    sqlite3_close(db);
    return false;
  }
  char* err = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
  EXPECT_TRUE(ok) << sql << ": " << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
  return ok;
}

void patch_file(const std::string& path, std::int64_t offset, const std::string& bytes) {
  // Neither O_CREAT nor O_TRUNC: the file must exist, and the bytes around the patch stay.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

int open_code(const std::string& path) {
  data::CardRecord buffer;
  data::CardFile file(buffer, path);
  file.OPEN();
  return file.ERRORCODE();
}

void expect_open_codes(const std::vector<OpenCase>& cases) {
  for (const OpenCase& c : cases) {
    TempDir dir;
    std::string path = dir.file("CARD.DAT");
    // May change `path`, so it has to run before the open.
    c.prepare(dir.path(), path);
    EXPECT_EQ(open_code(path), c.code) << c.name;
  }
}

}  // namespace gs::testing
