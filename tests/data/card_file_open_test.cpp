// OPEN on every kind of card file it can meet, one code each; BUILD; locking
// and the journal.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_files.h"
#include "support/card_walk.h"
#include "support/faulty_vfs.h"
#include "support/program_end.h"
#include "support/recorded_file_system.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::TempDir;

using gs::testing::make_card_file;
using gs::testing::open_code;
using gs::testing::poke;

using gs::testing::expect_open_codes;
using gs::testing::OpenCase;

TEST(CardFileOpen, ReportsEachCodeAndNeverCrashes) {
  // Each case has a name, a step that prepares the file, and the code expected of OPEN. The step
  // gets the directory and the path, the path by reference so that a case can point it elsewhere,
  // as the missing directory does.
  const std::vector<OpenCase> cases = {
      {"whole file", [](const std::string&, std::string& p) { make_card_file(p, 3); }, 0},
      {"missing file", [](const std::string&, std::string&) {}, kFileNotFound},
      {"empty file", [](const std::string&, std::string& p) { gs::testing::write_file(p, ""); }, kFileNotFound},
      {"missing directory", [](const std::string& d, std::string& p) { p = d + "/no/such/CARD.DAT"; }, kPathNotFound},
      {"unreadable file",
       [](const std::string&, std::string& p) {
         // Permission bits do not bind the superuser, so this case needs an ordinary user.
         make_card_file(p, 1);
         ::chmod(p.c_str(), 0);
       },
       kAccessDenied},
      {"a directory", [](const std::string&, std::string& p) { ::mkdir(p.c_str(), 0755); }, kAccessDenied},
      {"garbage", [](const std::string&, std::string& p) { gs::testing::write_file(p, std::string(5000, '\x5a')); },
       kInvalidDataFile},
      {"short garbage", [](const std::string&, std::string& p) { gs::testing::write_file(p, "CARD"); },
       kInvalidDataFile},
      {"truncated",
       [](const std::string&, std::string& p) {
         // With 400 cards of 60 bytes the half that is kept still has the engine's whole file
         // header, so the damage must be found beyond it, unlike in the short garbage above.
         make_card_file(p, 400);
         const std::string whole = gs::testing::read_file(p);
         gs::testing::write_file(p, whole.substr(0, whole.size() / 2));
       },
       kInvalidDataFile},
      {"another program's database", [](const std::string&, std::string& p) { poke(p, "CREATE TABLE t(x)"); },
       kInvalidDataFile},
      {"our id without our tables",
       [](const std::string&, std::string& p) {
         // The right application id does not make a card file by itself; the tables must be there
         // too.
         poke(p, "CREATE TABLE t(x); PRAGMA application_id=" + std::to_string(SqliteDriver::kApplicationId));
       },
       kInvalidDataFile},
      {"another format version",
       [](const std::string&, std::string& p) {
         // The file is sound apart from its version, so the answer is a mismatch with the program
         // and not an invalid file.
         make_card_file(p, 1);
         poke(p, "PRAGMA user_version=7");
       },
       kInvalidDataFileMatch},
      {"another declaration",
       [](const std::string&, std::string& p) {
         make_card_file(p, 1);
         poke(p, "UPDATE layout SET signature = 'CARD 64;SPORT STRING 0 14'");
       },
       kInvalidDataFileMatch},
      {"index of another shape",
       [](const std::string&, std::string& p) {
         // The index keeps its name but covers another column, so a check by name alone would pass
         // it.
         make_card_file(p, 2);
         poke(p, "DROP INDEX card_by_name; CREATE INDEX card_by_name ON card(k2)");
       },
       kInvalidKeyFile},
      {"missing index",
       [](const std::string&, std::string& p) {
         make_card_file(p, 2);
         poke(p, "DROP INDEX card_by_team");
       },
       kKeyFileMustBeRebuilt},
      {"missing and odd index together",
       [](const std::string&, std::string& p) {
         // With both faults at once the missing index decides the code, and the caller is told to
         // rebuild.
         make_card_file(p, 2);
         poke(p, "DROP INDEX card_by_team; DROP INDEX card_by_name; CREATE INDEX card_by_name ON card(k2)");
       },
       kKeyFileMustBeRebuilt},
      {"read-only file",
       [](const std::string&, std::string& p) {
         make_card_file(p, 2);
         ::chmod(p.c_str(), 0444);
       },
       kFileOpenedReadOnly},
  };
  expect_open_codes(cases);
}

TEST(CardFileOpen, TooManyOpenFiles) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 1);
  // Runs in the child process of EXPECT_EXIT, so the lowered limit and the used-up descriptors
  // never reach the other tests.
  auto open_with_no_descriptor_left = [&path] {
    const rlimit lim{16, 16};
    setrlimit(RLIMIT_NOFILE, &lim);
    // Copies standard input until the limit of 16 refuses another, which leaves OPEN no
    // descriptor. It needs standard input to be open, or the first copy would already fail.
    while (::dup(0) >= 0) {
    }
    // The code of OPEN travels to the parent as the exit status, which carries only values from 0
    // to 255. _Exit skips the exit handlers and static destructors.
    std::_Exit(open_code(path));
  };
  EXPECT_EXIT(open_with_no_descriptor_left(), ::testing::ExitedWithCode(kTooManyOpenFiles), "");
}

TEST(CardFileOpen, OpenTwiceReports51AndKeepsTheFileOpen) {
  TempDir dir;
  make_card_file(dir.file("CARD.DAT"), 1);
  CardRecord buffer;
  CardFile file(buffer, dir.file("CARD.DAT"));
  file.open();
  ASSERT_EQ(file.error_code(), 0);
  file.open();
  EXPECT_EQ(file.error_code(), kFileAlreadyOpen);
  // The failed second OPEN must not have closed the file, and a good GET sets the code back to 0.
  file.get(1);
  EXPECT_EQ(file.error_code(), 0);
}

TEST(CardFileOpen, ASecondCopyMeetsALockedFileUntilTheFirstEnds) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 1);
  {
    // The block sets how long the first copy holds the file: the child inside it meets the lock,
    // the one after it finds the file free.
    CardRecord buffer;
    CardFile first(buffer, path);
    first.open();
    ASSERT_EQ(first.error_code(), 0);
    // The second copy is another process, as it would be in use.
    EXPECT_EXIT(std::_Exit(open_code(path)), ::testing::ExitedWithCode(kFileLocked), "");
  }
  EXPECT_EXIT(std::_Exit(open_code(path)), ::testing::ExitedWithCode(0), "");
}

TEST(CardFileOpen, ReadOnlyFileReadsButDoesNotWrite) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 2);
  ::chmod(path.c_str(), 0444);
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  // A nonzero code that still leaves the file open: the walk below reads through it.
  ASSERT_EQ(file.error_code(), kFileOpenedReadOnly);
  EXPECT_EQ(file.error_message(), "FILE OPENED READ-ONLY");
  file.start_walk(kCarBySport);
  file.next();
  EXPECT_EQ(file.error_code(), 0);
  // The text comes back at the field's full width, here "Golf" and six blanks.
  EXPECT_EQ(buffer.text(kCarSport), "Golf      ");
  // NEXT has just made a card current, so the refusal comes from the file being read-only and not
  // from a missing current record.
  file.put();
  EXPECT_EQ(file.error_code(), kAccessDenied);
  file.add();
  EXPECT_EQ(file.error_code(), kAccessDenied);
}

TEST(CardFileOpen, BuildMakesEveryIndexAnewFromTheRecords) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 6);
  // An index lost, and a key value beside a record gone wrong: BUILD puts
  // both right from the records themselves.
  poke(path, "DROP INDEX card_by_sport; UPDATE card SET k2 = x'00' WHERE recno = 3");
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  ASSERT_EQ(file.error_code(), kKeyFileMustBeRebuilt);
  // An OPEN that asks for a rebuild leaves the file closed; build_keys starts from there and
  // leaves it open.
  EXPECT_FALSE(file.is_open());
  file.build_keys();
  EXPECT_EQ(file.error_code(), 0);
  ASSERT_TRUE(file.is_open());
  // Equal sports come in record-number order, so the step back from 5 to 2 marks where the next
  // sport begins.
  EXPECT_EQ(gs::testing::walk_key(file, kCarBySport), (std::vector<std::int64_t>{1, 3, 5, 2, 4, 6}));
  // "Player 0" to "Player 5" sort as their record numbers do, so this walk is simply 1 to 6.
  EXPECT_EQ(gs::testing::walk_key(file, kCarByName), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  // Opening afresh shows that the rebuilt indexes are in the file itself and not just in this
  // object.
  file.close();
  EXPECT_EQ(open_code(path), 0);
}

TEST(CardFileOpen, NothingLiesBesideTheFileOnceClosed) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.create();
    file.add();
    // ADD leaves the new card current, so PUT can follow without a GET.
    file.put();
    // Read while the file is still open, after two finished writes; the block's end then closes
    // the file and the journal must be gone.
    const std::string journal = gs::testing::read_file(path + "-journal");
    EXPECT_EQ(journal.size(), 0u);  // kept at nothing between writes
  }
  EXPECT_FALSE(gs::testing::file_exists(path + "-journal"));
  EXPECT_FALSE(gs::testing::file_exists(dir.file("CARD.ERR")));
}

// A CREATE that fails once it has made the file removes what it made
// through the one file system.  A removal that fails leaves a file that
// holds no database, and the next CREATE makes the card file there.
TEST(CardFileOpen, ACreationCutShortIsRemovedThroughTheFileSystem) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  // Creates the card file with the n-th I/O call failing, and the removals
  // through the file system failing when `removal_fails`: the removals of
  // the card file made, and CREATE's error code.
  const auto create = [&](long n, bool removal_fails, int& code) {
    std::vector<std::string> removals;
    gs::testing::RecordedFileSystem files;
    // Zero means different things to the two fail_call functions: here it makes the removal fail
    // with EIO, while in the one for I/O calls below it turns failing off.
    if (removal_fails) files.fail_call(0, EIO);
    const int stop = gs::testing::program_end_code([&] {
      CardRecord buffer;
      // The driver works through the faulty VFS, so the engine's own I/O calls are the ones
      // counted and failed.
      CardFile file(buffer, path, std::make_unique<SqliteDriver>(gs::testing::faulty_vfs_name()));
      // Set only after the objects are built, so that the count starts with CREATE.
      gs::testing::fail_call(n);
      file.create();
      code = file.error_code();
      // Turned off before the file object goes, so that its closing does not meet the failure
      // meant for CREATE.
      gs::testing::fail_call(0);
    });
    // A result of -1 means the code ran to its end: the failure must come back as an error code
    // and not stop the program.
    EXPECT_EQ(stop, -1);
    for (const auto& call : files.calls())
      if (call.what == "unlink" && call.path == path) removals.push_back(call.path);
    return removals;
  };
  // The first call whose failure comes once the file is made.
  long cut_short = 0;
  // Tries the first I/O call, then the second and so on, and stops at the first failure that led
  // to a removal. The bound of 100 only keeps the search finite.
  for (long n = 1; n < 100 && cut_short == 0; ++n) {
    // Each try needs an empty place, since CREATE opens a card file that is already there.
    std::remove(path.c_str());
    int code = 0;
    const std::vector<std::string> removals = create(n, false, code);
    if (!removals.empty()) {
      EXPECT_NE(code, 0);
      cut_short = n;
    }
    // Holds on both sides of the point sought: an early failure never made the file, a later one
    // had it removed.
    EXPECT_FALSE(gs::testing::file_exists(path)) << "call " << n;
  }
  // Without a number found, the next step would pass 0, which fails nothing.
  ASSERT_GT(cut_short, 0) << "no failure came once the file was made";
  int code = 0;
  // The removal is recorded though it fails, so the list still shows that it was tried.
  EXPECT_EQ(create(cut_short, true, code), std::vector<std::string>{path});
  EXPECT_NE(code, 0);
  EXPECT_TRUE(gs::testing::file_exists(path));
  // Starts from the file left over by the step above; a CREATE that succeeds removes nothing.
  EXPECT_TRUE(create(0, false, code).empty());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(open_code(path), 0);
}

// An empty journal beside the file (as the engine leaves one after putting
// an interrupted change back) is removed at the close through the one file
// system; a removal that fails leaves a journal that holds nothing to
// finish, the file opens as it was, and its next close removes it.
TEST(CardFileOpen, AnEmptyJournalIsRemovedAtTheCloseThroughTheFileSystem) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 3);
  gs::testing::write_file(path + "-journal", "");
  // The order matters: the failing pass leaves the journal in place, and the second pass needs it
  // there to remove.
  for (const bool failing : {true, false}) {
    SCOPED_TRACE(failing ? "the removal failing" : "nothing failing");
    std::vector<std::string> calls;
    {
      // Declared before the card file so that it outlives it, and inside the block so that each
      // pass starts with an empty record of calls.
      gs::testing::RecordedFileSystem files;
      if (failing) files.fail_call(0, EIO);
      CardRecord buffer;
      CardFile file(buffer, path);
      file.open();
      ASSERT_EQ(file.error_code(), 0);
      file.get(3);
      EXPECT_EQ(file.error_code(), 0);
      // Closed by hand, because the removal happens here and the calls are copied out before the
      // block ends.
      file.close();
      for (const auto& call : files.calls()) calls.push_back(gs::testing::call_text(call));
    }
    // The whole list is compared, so opening and reading may make no call of their own through the
    // file system.
    EXPECT_EQ(calls, std::vector<std::string>{"unlink " + path + "-journal"});
    EXPECT_EQ(gs::testing::file_exists(path + "-journal"), failing);
  }
  EXPECT_EQ(open_code(path), 0);
}

TEST(CardFileOpen, CreateNeverWritesOverAFileThatIsThere) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 3);
  CardRecord buffer;
  CardFile file(buffer, path);
  // On a card file already there CREATE acts as OPEN, and the GET of card 3 shows that the cards
  // were kept.
  file.create();
  EXPECT_EQ(file.error_code(), 0);
  file.get(3);
  EXPECT_EQ(file.error_code(), 0);
  TempDir other;
  gs::testing::write_file(other.file("CARD.DAT"), "not a card file at all");
  CardFile garbage(buffer, other.file("CARD.DAT"));
  garbage.create();
  EXPECT_EQ(garbage.error_code(), kInvalidDataFile);
  // The refusal must leave the foreign file as it was, byte for byte.
  EXPECT_EQ(gs::testing::read_file(other.file("CARD.DAT")), "not a card file at all");
}

TEST(CardFileOpen, ImplicitOpeningThatFailsIsFatal) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  gs::testing::write_file(path, "garbage garbage garbage");
  // Set before the child runs, so that its message goes to CARD.ERR in this directory, where the
  // parent reads it.
  base::set_error_log_path(error_log_beside(path));
  EXPECT_EXIT(gs::testing::exit_like_the_program([&] {
                CardRecord buffer;
                CardFile file(buffer, path);
                // Nothing has called open(), so SET opens the file itself, and the garbage in it
                // ends the program with 255 instead of leaving a code to test.
                file.start_walk(kCarBySport);
              }),
              ::testing::ExitedWithCode(255), "");
  // The log names the operation that needed the file, SET, and not an OPEN, followed by the code
  // and its text.
  EXPECT_NE(gs::testing::read_file(dir.file("CARD.ERR")).find("ERROR IN SET: 36 INVALID DATA FILE"), std::string::npos);
}

}  // namespace
}  // namespace gs::data
