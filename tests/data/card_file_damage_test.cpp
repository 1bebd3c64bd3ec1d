// Damaged and hostile card files: OPEN refuses what this layer did not make,
// every read checks what it returns, and damage is reported, never shown as
// cards.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

using gs::testing::make_card_file;
using gs::testing::open_code;
using gs::testing::patch_file;
using gs::testing::poke;
using gs::testing::TempDir;

// Gives the layout table a declaration without NOT NULL, so that a row the
// engine would refuse can be stored, runs `sql`, and puts the declaration
// back: the file then looks like ours but holds what ours never does.
void poke_past_not_null(const std::string& path, const std::string& sql) {
  poke(path,
       "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE TABLE layout(signature TEXT)' "
       "WHERE name = 'layout'");
  poke(path, sql);
  poke(path,
       "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE TABLE layout(signature TEXT NOT "
       "NULL)' WHERE name = 'layout'");
}

using gs::testing::expect_open_codes;
using gs::testing::OpenCase;

TEST(CardFileDamage, OpenRefusesEverythingACardFileDoesNotHold) {
  const auto ours = [](const std::string& sql) {
    return [sql](const std::string&, std::string& p) {
      make_card_file(p, 3);
      poke(p, sql);
    };
  };
  const std::vector<OpenCase> cases = {
      {"a NULL layout row",
       [](const std::string&, std::string& p) {
         make_card_file(p, 2);
         poke_past_not_null(p, "UPDATE layout SET signature = NULL");
       },
       kInvalidDataFile},
      {"no layout row", ours("DELETE FROM layout"), kInvalidDataFile},
      {"a second layout row", ours("INSERT INTO layout SELECT signature FROM layout"), kInvalidDataFile},
      {"a signature with a zero byte and more",
       ours("UPDATE layout SET signature = signature || CAST(x'00' AS TEXT) || 'junk'"), kInvalidDataFile},
      {"a signature held as bytes", ours("UPDATE layout SET signature = CAST(signature AS BLOB)"), kInvalidDataFile},
      {"a signature with more after it", ours("UPDATE layout SET signature = signature || ';8 BY_X'"),
       kInvalidDataFileMatch},
      {"a trigger", ours("CREATE TRIGGER t AFTER INSERT ON card BEGIN DELETE FROM card; END"), kInvalidDataFile},
      {"a view", ours("CREATE VIEW v AS SELECT * FROM card"), kInvalidDataFile},
      {"an index of its own", ours("CREATE INDEX extra ON card(k1)"), kInvalidDataFile},
      {"a table of its own", ours("CREATE TABLE extra(x)"), kInvalidDataFile},
      {"statistics", ours("ANALYZE"), kInvalidDataFile},
      {"freed of another shape",
       ours("DROP TABLE freed; CREATE TABLE freed(seq INTEGER PRIMARY KEY, recno TEXT NOT NULL UNIQUE)"),
       kInvalidDataFile},
      {"a header of another write version",
       [](const std::string&, std::string& p) {
         make_card_file(p, 2);
         patch_file(p, 18, "\x03");
       },
       kInvalidDataFile},
      {"a header that keeps readers out",
       [](const std::string&, std::string& p) {
         make_card_file(p, 2);
         patch_file(p, 19, "\x03");
       },
       kInvalidDataFile},
      {"an unknown schema format",
       [](const std::string&, std::string& p) {
         make_card_file(p, 2);
         patch_file(p, 47, "\x05");
       },
       kInvalidDataFile},
      {"the records' first page damaged",  // page 2 holds the card table
       [](const std::string&, std::string& p) {
         make_card_file(p, 2);
         patch_file(p, 4096, std::string(8, '\x00'));
       },
       kInvalidDataFile},
      {"a link to a card file",
       [](const std::string& d, std::string& p) {
         make_card_file(d + "/REAL.DAT", 2);
         ASSERT_EQ(::symlink((d + "/REAL.DAT").c_str(), p.c_str()), 0);
       },
       kNoError},
      {"a read-only file with an index missing",
       [](const std::string&, std::string& p) {
         make_card_file(p, 2);
         poke(p, "DROP INDEX card_by_team");
         ::chmod(p.c_str(), 0444);
       },
       kFileOpenedReadOnly},
      {"a directory marked read-only",
       [](const std::string& d, std::string& p) {
         ::mkdir((d + "/sub").c_str(), 0755);
         p = d + "/sub/CARD.DAT";
         make_card_file(p, 2);
         ::chmod((d + "/sub").c_str(), 0555);
       },
       kFileOpenedReadOnly},
  };
  expect_open_codes(cases);
}

TEST(CardFileDamage, AHeaderOfAnotherWriteVersionIsAnInvalidFile) {
  // Every card file is made with write and read version 1: a file with any
  // other is not one, however writable it is; OPEN says which bytes, and
  // leaves the file as it was.
  for (const char version : {'\x00', '\x02', '\x03', '\xff'}) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 3);
    patch_file(path, 18, std::string(1, version));
    const std::string before = gs::testing::read_file(path);
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    EXPECT_EQ(file.error_code(), kInvalidDataFile) << int(version);
    EXPECT_FALSE(file.is_open());
    SqliteDriver driver;
    const base::Outcome opened = driver.open(path, OpenMode::Normal);
    EXPECT_EQ(opened.code(), kInvalidDataFile);
    EXPECT_EQ(opened.text(), "header: the file format's write and read versions are " +
                                 std::to_string(static_cast<unsigned char>(version)) + " and 1, a card file's 1 and 1");
    EXPECT_EQ(gs::testing::read_file(path), before);
  }
}

TEST(CardFileDamage, ALinkedFileIsReadAndWrittenWhereItLies) {
  TempDir dir;
  make_card_file(dir.file("REAL.DAT"), 2);
  ASSERT_EQ(::symlink(dir.file("REAL.DAT").c_str(), dir.file("CARD.DAT").c_str()), 0);
  {
    CardRecord buffer;
    CardFile file(buffer, dir.file("CARD.DAT"));
    file.open();
    ASSERT_EQ(file.error_code(), 0);
    buffer.set_text(kCarName, "Linked");
    file.add();
    ASSERT_EQ(file.error_code(), 0);
    EXPECT_EQ(file.current_record(), 3);
  }
  CardRecord buffer;
  CardFile real(buffer, dir.file("REAL.DAT"));
  real.get(3);
  ASSERT_EQ(real.error_code(), 0);
  EXPECT_EQ(buffer.text(kCarName).substr(0, 6), "Linked");
  // A link to a file not there yet: CREATE makes the file it names.
  ASSERT_EQ(::symlink(dir.file("NEW.DAT").c_str(), dir.file("LINK.DAT").c_str()), 0);
  CardFile linked(buffer, dir.file("LINK.DAT"));
  linked.create();
  EXPECT_EQ(linked.error_code(), 0);
  linked.close();
  EXPECT_EQ(open_code(dir.file("NEW.DAT")), 0);
}

// Damage inside the records, each met by a read: the read stops the program
// with its words and 36, and shows no card.
struct ReadCase {
  const char* name;
  const char* sql;
  const char* words;
  std::function<void(CardFile&)> read;
};

void walk(CardFile& file, const Key& key) {
  file.start_walk(key);
  for (int i = 0; i < 100 && !file.at_end(); ++i) file.next();
}

TEST(CardFileDamage, EveryReadChecksWhatItReturns) {
  const std::vector<ReadCase> cases = {
      {"a stored name that differs from the record", "UPDATE card SET k2 = x'00' WHERE recno = 3", "ERROR IN NEXT",
       [](CardFile& f) { walk(f, kCarByName); }},
      {"a record too short", "PRAGMA ignore_check_constraints=ON; UPDATE card SET rec = x'0000' WHERE recno = 2",
       "ERROR FROM GET", [](CardFile& f) { f.get(2); }},
      {"a record held as text",
       "PRAGMA ignore_check_constraints=ON; UPDATE card SET rec = CAST(rec AS TEXT) WHERE recno = 2", "ERROR IN NEXT",
       [](CardFile& f) { walk(f, kCarByYear); }},
      {"a record number out of range", "UPDATE card SET recno = 1099511627776 WHERE recno = 2", "ERROR IN NEXT",
       [](CardFile& f) { walk(f, kCarBySport); }},
      {"a key value for a card the key leaves out",
       "UPDATE card SET k3 = CAST('AAAAAAAAAAA' AS BLOB) WHERE recno = 2; UPDATE counts SET n = n + 1 WHERE what = 3",
       "ERROR IN NEXT", [](CardFile& f) { walk(f, kCarByTeam); }},
      {"a year held as text", "UPDATE card SET k5 = 'x' WHERE recno = 2", "ERROR IN NEXT",
       [](CardFile& f) { walk(f, kCarByYear); }},
      {"a report's group break over a changed key",  // GET, SKIP -1, NEXT, as the reports do
       "UPDATE card SET k1 = CAST('AAAAAAAAAA' AS BLOB) WHERE recno = 4", "ERROR IN NEXT",
       [](CardFile& f) {
         f.start_walk(kCarBySport);
         for (int i = 0; i < 100 && !f.at_end(); ++i) {
           f.next();
           f.get(1);
           f.skip(-1);
           f.next();
         }
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 6);
    poke(path, c.sql);
    const std::string log = gs::testing::log_of_fatal_read(path, c.name, c.read);
    EXPECT_NE(log.find(std::string(c.words) + ": 36 INVALID DATA FILE"), std::string::npos) << c.name << "\n" << log;
  }
}

TEST(CardFileDamage, AFreedNumberIsCheckedBeforeItIsUsed) {
  // Card 3 is deleted, so 3 is the number to reuse; a bad entry freed after
  // it is dropped, and the new card gets 3.
  for (const char* bad : {"2", "0", "-1", "'text'", "1099511627776"}) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 4);
    CardRecord buffer;
    {
      CardFile file(buffer, path);
      file.get(3);
      file.remove();
      ASSERT_EQ(file.error_code(), 0);
    }
    poke(path, std::string("INSERT INTO freed(recno) VALUES (") + bad + ")");
    CardFile file(buffer, path);
    file.open();
    ASSERT_EQ(file.error_code(), 0) << bad;
    buffer.set_text(kCarName, "New");
    file.add();
    EXPECT_EQ(file.error_code(), 0) << bad;
    EXPECT_EQ(file.current_record(), 3) << bad;
    buffer.set_text(kCarName, "Newer");
    file.add();  // the freed list is used up: one past the highest
    EXPECT_EQ(file.current_record(), 5) << bad;
    file.get(2);
    EXPECT_EQ(buffer.text(kCarName).substr(0, 8), "Player 1") << bad;
    file.get(3);
    EXPECT_EQ(buffer.text(kCarName).substr(0, 3), "New") << bad;
    EXPECT_EQ(gs::testing::walk_key(file, kCarByName), (std::vector<std::int64_t>{3, 5, 1, 2, 4})) << bad;
  }
}

// A writable card file in a directory the user may not write: the journal
// cannot be made beside it, so the file can only be read.  Run as a user
// without write access to the directory: "nobody" when the tests run as
// root, else the user running them.
TEST(CardFileDamage, AFileInADirectoryTheUserCannotWriteOpensReadOnly) {
  TempDir dir;
  const std::string sub = dir.file("shelf");
  const std::string path = sub + "/CARD.DAT";
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  make_card_file(path, 2);
  ::chmod(path.c_str(), 0666);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(sub.c_str(), 0755);  // writable by its owner only
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && !nobody) GTEST_SKIP() << "no user without write access to the directory";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        std::_Exit(100);
    } else if (::chmod(sub.c_str(), 0555) != 0) {
      std::_Exit(100);
    }
    if (::access(sub.c_str(), W_OK) == 0 || ::access(path.c_str(), W_OK) != 0) std::_Exit(100);
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    const int code = file.error_code();
    file.get(2);
    std::_Exit(file.error_code() == 0 ? code : 101);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot take a user without write access to the directory";
  EXPECT_EQ(WEXITSTATUS(status), kFileOpenedReadOnly);
}

}  // namespace
}  // namespace gs::data
