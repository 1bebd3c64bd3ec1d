// The card file at its edges: what lies beside it (a journal that does not
// fit it, a FIFO, a link to nothing), where it cannot be made, another
// program writing it, the faults of the disk each under its own code, the
// record numbers running out, and what OPEN refuses of a file CREATE would
// not have made.  None of them may end in a stop, a hang or a changed file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/program_end.h"
#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_files.h"
#include "support/faulty_vfs.h"
#include "support/program_end.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::file_exists;
using gs::testing::journal;
using gs::testing::make_card_file;
using gs::testing::pages_of;
using gs::testing::read_file;
using gs::testing::TempDir;
using gs::testing::write_file;

// What OPEN reports for the file and the words the user is told.
struct Opened {
  int code = -1;
  std::string reason;
};

Opened open_and_tell(const std::string& path) {
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  return {file.error_code(), file.reason()};
}

// In a child process that is killed when it has not ended after a while, so
// that a wait for ever fails the test instead of hanging it: exits with
// OPEN's code.
[[noreturn]] void open_within_a_deadline(const std::string& path) {
  ::alarm(20);
  std::_Exit(open_and_tell(path).code);
}

TEST(CardFileEdges, AJournalThatDoesNotFitTheFileIsNeverPutBack) {
  struct Case {
    const char* name;
    std::string (*make)(std::uint32_t pages);
  };
  const std::vector<Case> cases = {
      {"size to put back 0", [](std::uint32_t) { return journal(0, 0); }},
      {"more records than it holds", [](std::uint32_t p) { return journal(1000000, p, 4096, 1); }},
      {"another page size", [](std::uint32_t p) { return journal(0, p, 1024); }},
      {"beyond the file and the journal", [](std::uint32_t p) { return journal(1, p + 50, 4096, 1); }},
      {"not the engine's journal", [](std::uint32_t p) { return journal(0, p, 4096, 0, false); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 14);
    write_file(path + "-journal", c.make(pages_of(path)));
    const std::string data = read_file(path), journal_bytes = read_file(path + "-journal");
    const Opened o = open_and_tell(path);
    EXPECT_EQ(o.code, kInvalidDataFile) << c.name;
    EXPECT_EQ(o.reason, "INVALID DATA FILE: BAD JOURNAL") << c.name;
    EXPECT_EQ(read_file(path), data) << c.name;
    EXPECT_EQ(read_file(path + "-journal"), journal_bytes) << c.name;
    // CREATE, as start-up would call it for a missing file, opens it as OPEN does.
    CardRecord buffer;
    CardFile file(buffer, path);
    file.create();
    EXPECT_EQ(file.error_code(), kInvalidDataFile) << c.name;
    EXPECT_EQ(read_file(path), data) << c.name;
    EXPECT_EQ(read_file(path + "-journal"), journal_bytes) << c.name;
  }
}

TEST(CardFileEdges, AJournalThatFitsIsPutBackAsBefore) {
  struct Case {
    const char* name;
    std::string (*make)(std::uint32_t pages);
  };
  const std::vector<Case> cases = {
      // An interrupted change that had written nothing to the file yet.
      {"nothing written yet", [](std::uint32_t p) { return journal(0, p); }},
      // Cut short within its header: the engine reads nothing from it.
      {"cut short in its header", [](std::uint32_t) { return journal(0, 0).substr(0, 100); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 14);
    write_file(path + "-journal", c.make(pages_of(path)));
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    ASSERT_EQ(file.error_code(), 0) << c.name;
    file.get(14);
    EXPECT_EQ(file.error_code(), 0) << c.name;
    file.close();
    EXPECT_FALSE(file_exists(path + "-journal")) << c.name;
  }
}

TEST(CardFileEdges, WhatIsNotARegularFileIsNamedNotWaitedFor) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    int code;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"FIFO journal",
       [](const std::string& p) {
         make_card_file(p, 2);
         ::mkfifo((p + "-journal").c_str(), 0644);
       },
       kAccessDenied, "ACCESS DENIED: JOURNAL IS A FIFO"},
      {"directory journal",
       [](const std::string& p) {
         make_card_file(p, 2);
         ::mkdir((p + "-journal").c_str(), 0755);
       },
       kAccessDenied, "ACCESS DENIED: JOURNAL IS A DIRECTORY"},
      {"journal linked to nothing",
       [](const std::string& p) {
         make_card_file(p, 2);
         ::symlink("nowhere", (p + "-journal").c_str());
       },
       kAccessDenied, "ACCESS DENIED: JOURNAL IS A LINK TO NOTHING"},
      {"FIFO card file", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, kAccessDenied,
       "ACCESS DENIED: A FIFO"},
      {"device card file", [](const std::string& p) { ::symlink("/dev/null", p.c_str()); }, kAccessDenied,
       "ACCESS DENIED: A DEVICE"},
      {"directory card file", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, kAccessDenied,
       "ACCESS DENIED: A DIRECTORY"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    c.make(path);
    EXPECT_EXIT(open_within_a_deadline(path), ::testing::ExitedWithCode(c.code), "") << c.name;
    const Opened o = open_and_tell(path);
    EXPECT_EQ(o.reason, c.reason) << c.name;
    // CREATE never makes a card file over one, nor waits on it.
    struct stat before {};
    ::lstat(path.c_str(), &before);
    CardRecord buffer;
    CardFile file(buffer, path);
    file.create();
    EXPECT_EQ(file.error_code(), c.code) << c.name;
    struct stat after {};
    ::lstat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
  }
}

TEST(CardFileEdges, ALinkToNothingIsNeverRemoved) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  // Its target's directory is missing: CREATE cannot make it, and says why.
  ASSERT_EQ(::symlink((dir.path() + "/gone/CARD.DAT").c_str(), path.c_str()), 0);
  CardRecord buffer;
  {
    CardFile file(buffer, path);
    file.open();
    EXPECT_EQ(file.error_code(), kFileNotFound);
    file.create();
    EXPECT_EQ(file.error_code(), kPathNotFound);
  }
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // With the directory there, CREATE makes the file the link names.
  ASSERT_EQ(::mkdir((dir.path() + "/gone").c_str(), 0755), 0);
  {
    CardFile file(buffer, path);
    file.create();
    EXPECT_EQ(file.error_code(), 0);
  }
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(file_exists(dir.path() + "/gone/CARD.DAT"));
}

TEST(CardFileEdges, ACreateInADirectoryNobodyMayWriteIsRefused) {
  TempDir dir;
  const std::string sealed = dir.file("sealed");
  ASSERT_EQ(::mkdir(sealed.c_str(), 0555), 0);
  CardRecord buffer;
  CardFile file(buffer, sealed + "/CARD.DAT");
  file.create();
  EXPECT_EQ(file.error_code(), kAccessDenied);
  EXPECT_EQ(file.reason(), "ACCESS DENIED");
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(file_exists(sealed + "/CARD.DAT"));
  ::chmod(sealed.c_str(), 0755);
}

TEST(CardFileEdges, OpenRefusesWhatCreateWouldNotHaveMade) {
  struct Case {
    const char* name;
    void (*change)(const std::string& path);
    int code;
  };
  const std::vector<Case> cases = {
      {"a UNIQUE key index",
       [](const std::string& p) {
         gs::testing::poke(p,
                           "DROP INDEX card_by_year; "
                           "CREATE UNIQUE INDEX card_by_year ON card(k5, rn) WHERE k5 IS NOT NULL");
       },
       kInvalidKeyFile},
      {"a key index with another WHERE",
       [](const std::string& p) {
         gs::testing::poke(p, "DROP INDEX card_by_year; CREATE INDEX card_by_year ON card(k5, rn)");
       },
       kInvalidKeyFile},
      {"write-ahead-log mode", [](const std::string& p) { gs::testing::poke(p, "PRAGMA journal_mode=WAL"); },
       kInvalidDataFile},
      {"another page size", [](const std::string& p) { gs::testing::poke(p, "PRAGMA page_size=8192; VACUUM"); },
       kInvalidDataFile},
      {"text in UTF-16", [](const std::string& p) { gs::testing::patch_file(p, 56, std::string("\0\0\0\2", 4)); },
       kInvalidDataFile},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 3);
    c.change(path);
    base::set_error_log_path(dir.file("CARD.ERR"));
    int code = -1;
    const int stop = gs::testing::program_end_code([&] { code = open_and_tell(path).code; });
    EXPECT_EQ(stop, -1) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_FALSE(file_exists(dir.file("CARD.ERR"))) << c.name;
  }
}

TEST(CardFileEdges, CreateMakesTheFileOpenAccepts) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 1);
  const std::string bytes = read_file(path);
  ASSERT_GE(bytes.size(), 100u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]),
            SqliteDriver::kPageSize);
  EXPECT_EQ(bytes.substr(18, 2), std::string("\1\1", 2));      // rollback journal, not write-ahead log
  EXPECT_EQ(bytes.substr(56, 4), std::string("\0\0\0\1", 4));  // UTF-8
  EXPECT_EQ(gs::testing::open_code(path), 0);
}

TEST(CardFileEdges, AnotherProgramWritingTheFileStopsTheNextWrite) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 3);
  base::set_error_log_path(dir.file("CARD.ERR"));
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  ASSERT_EQ(file.error_code(), 0);
  file.get(1);
  // Another program, taking no lock, adds a row behind the program's back.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(("file:" + path + "?nolock=1").c_str(), &other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                            nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "INSERT INTO card(recno, rec) VALUES (50, zeroblob(60))", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  const std::string changed = read_file(path);
  for (const char* op : {"ADD", "PUT", "DELETE"}) {
    const int stop = gs::testing::program_end_code([&] {
      buffer.set_text(kCarName, "Mine");
      if (std::string(op) == "ADD") file.add();
      if (std::string(op) == "PUT") file.put();
      if (std::string(op) == "DELETE") file.remove();
    });
    EXPECT_EQ(stop, base::kFatalExitCode) << op;
    EXPECT_NE(
        read_file(dir.file("CARD.ERR")).find(std::string("ERROR IN ") + op + ": 34 FILE CHANGED BY ANOTHER PROGRAM"),
        std::string::npos)
        << op << ": " << read_file(dir.file("CARD.ERR"));
    EXPECT_EQ(read_file(path), changed) << op;  // nothing written over the other program's change
  }
}

TEST(CardFileEdges, TheHighestNumberInUseLeavesTheFreeOnesToAdd) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 4);
  gs::testing::poke(path, "UPDATE card SET recno = 2147483647 WHERE recno = 2");
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  ASSERT_EQ(file.error_code(), 0);
  std::vector<std::int64_t> given;
  for (int i = 0; i < 3; ++i) {
    buffer.set_text(kCarName, "New " + std::to_string(i));
    file.add();
    ASSERT_EQ(file.error_code(), 0);
    given.push_back(file.current_record());
  }
  EXPECT_EQ(given, (std::vector<std::int64_t>{2, 5, 6}));
  EXPECT_EQ(error_text(kRecordNumbersExhausted), "NO RECORD NUMBER LEFT");
}

TEST(CardFileEdges, AFileSizeLimitIsAFullDisk) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 1);
  base::set_error_log_path(dir.file("CARD.ERR"));
  auto add_until_the_limit = [&] {
    const rlimit lim{static_cast<rlim_t>(read_file(path).size()) + 64 * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    for (int i = 0; i < 100000; ++i) {
      buffer.set_text(kCarName, "Card " + std::to_string(i));
      buffer.set_text(kCarTeam, std::string(11, static_cast<char>('A' + i % 26)));
      file.add();
    }
  };
  EXPECT_EXIT(gs::testing::exit_like_the_program(add_until_the_limit), ::testing::ExitedWithCode(255), "");
  const std::string log = read_file(dir.file("CARD.ERR"));
  EXPECT_NE(log.find(": 39 DISK FULL"), std::string::npos) << log;
  EXPECT_EQ(log.find("WRITE FAULT"), std::string::npos) << log;
}

// A file made before the counts were kept gets them at OPEN, in one write:
// a write that fails there is the orderly stop, as every write fault, with
// the report in the error log; the file is as it was.
TEST(CardFileEdges, AWriteThatFailsInsideOpenIsTheOrderlyStop) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 10);
  gs::testing::poke(path, "DROP TABLE counts");
  const std::string before = read_file(path);
  base::set_error_log_path(dir.file("CARD.ERR"));
  auto open_under_a_limit = [&] {
    const rlimit lim{512, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
  };
  EXPECT_EXIT(gs::testing::exit_like_the_program(open_under_a_limit), ::testing::ExitedWithCode(255), "");
  const std::string log = read_file(dir.file("CARD.ERR"));
  EXPECT_NE(log.find("ERROR IN OPEN: 39 DISK FULL"), std::string::npos) << log;
  EXPECT_EQ(read_file(path), before);
}

TEST(CardFileEdges, AReadErrorIsAReadFault) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 3);
  CardRecord buffer;
  CardFile file(buffer, path, std::make_unique<SqliteDriver>(gs::testing::faulty_vfs_name()));
  gs::testing::fail_reads(true);
  int code = -1;
  const int stop = gs::testing::program_end_code([&] {
    file.open();
    code = file.error_code();
  });
  gs::testing::fail_reads(false);
  EXPECT_EQ(stop, -1);
  EXPECT_EQ(code, kReadFault);
  EXPECT_EQ(error_text(kReadFault), "READ FAULT");
}

}  // namespace
}  // namespace gs::data
