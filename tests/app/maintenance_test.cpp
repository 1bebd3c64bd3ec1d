// `grandstand check` and `grandstand rebuild` on whole, damaged and locked
// card files.
#include "app/maintenance.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/new_file.h"
#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_files.h"
#include "support/card_walk.h"
#include "support/program_end.h"
#include "support/recorded_file_system.h"
#include "support/temp_dir.h"
#include "transfer/rescue_file.h"

namespace gs::app {
namespace {

using gs::testing::make_card_file;
using gs::testing::poke;
using gs::testing::TempDir;

// What a command returned and what it wrote to each of its two streams.
struct Result {
  int code = -1;
  std::string out, err;
};

// Runs a command as the command line would, with `path` as its argument.
Result run(int (*command)(int, char**, std::FILE*, std::FILE*), const char* name, const std::string& path) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  // The commands take char**, so the path is copied into a string whose characters may be written
  // to.
  std::string arg = path;
  char* argv[] = {const_cast<char*>(name), arg.data(), nullptr};
  Result r;
  // The count of 2 covers the name and the path; the null pointer after them is not counted, as in
  // main.
  r.code = command(2, argv, out, err);
  // Both streams are closed before their texts are read: only then are the pointers settled and
  // the texts ended with a null byte.
  std::fclose(out);
  std::fclose(err);
  r.out = out_text;
  r.err = err_text;
  std::free(out_text);
  std::free(err_text);
  return r;
}

// These two share one signature, so a test can loop over them as plain function pointers.
Result check(const std::string& path) { return run(check_command, "check", path); }
Result rebuild(const std::string& path) { return run(rebuild_command, "rebuild", path); }

// check never changes a file: an interrupted change is left for the program
// to finish, a journal that does not fit the file is refused, one that is
// not a regular file is named; the card file and the journal stay byte for
// byte as they were, and nothing is waited for.
TEST(Maintenance, CheckLeavesAJournalAndItsFileAsTheyAre) {
  struct Case {
    const char* name;
    std::string (*journal)(std::uint32_t pages);  // nullptr: a FIFO
    const char* said;
  };
  const std::vector<Case> cases = {
      {"an interrupted change", [](std::uint32_t p) { return gs::testing::journal(0, p); },
       "an interrupted change awaits recovery in its journal; nothing was checked or changed"},
      {"a journal that would empty the file", [](std::uint32_t) { return gs::testing::journal(0, 0); },
       "INVALID DATA FILE (CARD.DAT-journal does not fit the file"},
      {"a journal of more records than it holds",
       [](std::uint32_t p) { return gs::testing::journal(100000, p, 4096, 1); },
       "INVALID DATA FILE (CARD.DAT-journal does not fit the file"},
      {"a FIFO journal", nullptr, "ACCESS DENIED (CARD.DAT-journal is a FIFO, not a journal"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 14);
    if (c.journal)
      gs::testing::write_file(path + "-journal", c.journal(gs::testing::pages_of(path)));
    else
      ::mkfifo((path + "-journal").c_str(), 0644);
    const std::string data = gs::testing::read_file(path);
    const std::string journal = c.journal ? gs::testing::read_file(path + "-journal") : "";
    for (auto command : {check, rebuild}) {
      if (command == rebuild && c.journal && std::string(c.name) == "an interrupted change") continue;
      const Result r = command(path);
      EXPECT_EQ(r.code, 1) << c.name;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
      EXPECT_EQ(gs::testing::read_file(path), data) << c.name;
      if (c.journal) {
        EXPECT_EQ(gs::testing::read_file(path + "-journal"), journal) << c.name;
      }
    }
  }
}

TEST(Maintenance, AWholeFileChecksClean) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 5);
  const Result r = check(path);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, path + ": no damage found\n");
}

struct DamageCase {
  const char* name;
  const char* sql;
  const char* found;               // a part of what check prints
  int rebuilt;                     // rebuild's exit code
  std::vector<std::int64_t> kept;  // the cards of the rebuilt file
};

TEST(Maintenance, CheckListsTheDamageAndRebuildPutsTheKeysRight) {
  const std::vector<DamageCase> cases = {
      // A card whose checksum holds is its record: a stored key that
      // disagrees with it is made anew from it, and the card is kept.
      {"a stored key that differs from the record",
       "UPDATE card SET k2 = x'00' WHERE recno = 3",
       "record 3: stored BY_NAME differs from the record",
       0,
       {1, 2, 3, 4, 5}},
      {"a year held as text",
       "UPDATE card SET k5 = 'x' WHERE recno = 2",
       "record 2: stored BY_YEAR differs from the record",
       0,
       {1, 2, 3, 4, 5}},
      {"a missing index", "DROP INDEX card_by_team", "index card_by_team is missing", 0, {1, 2, 3, 4, 5}},
      {"a key left out of its index",
       "DROP INDEX card_by_year; UPDATE card SET k5 = NULL WHERE recno = 2; "
       "CREATE INDEX card_by_year ON card(k5, rn) WHERE k5 IS NOT NULL",
       "record 2: stored BY_YEAR differs",
       0,
       {1, 2, 3, 4, 5}},
      {"a freed number that a card holds",
       "INSERT INTO freed(recno) VALUES (4)",
       "freed entry 1: 4 is held by a record",
       0,
       {1, 2, 3, 4, 5}},
      {"a freed entry that is no number",
       "INSERT INTO freed(recno) VALUES ('x')",
       "freed entry 1: not a record number",
       0,
       {1, 2, 3, 4, 5}},
  };
  for (const DamageCase& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 5);
    poke(path, c.sql);
    Result r = check(path);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.out.find(c.found), std::string::npos) << c.name << "\n" << r.out << r.err;
    r = rebuild(path);
    EXPECT_EQ(r.code, c.rebuilt) << c.name << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              path + ": key files rebuilt from the card table: " + std::to_string(c.kept.size()) +
                  " cards kept; the old file is kept as " + path + ".bak\n")
        << c.name;
    EXPECT_EQ(gs::testing::read_file(path + ".bak").substr(0, 16), std::string("SQLite format 3\0", 16)) << c.name;
    r = check(path);
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.out;
    data::CardRecord buffer;
    data::CardFile file(buffer, path);
    file.open();
    EXPECT_EQ(file.error_code(), 0) << c.name;
    EXPECT_EQ(gs::testing::walk_key(file, data::kCarByYear), c.kept) << c.name;
  }
}

TEST(Maintenance, CheckFindsWhatTheEngineFinds) {
  // A byte changed inside an index's own page (page 6, the sport key's, in
  // a file this small): the index no longer matches the records.
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 5);
  const std::string bytes = gs::testing::read_file(path);
  // SQLite numbers its pages from 1, so with pages of 4,096 bytes page 6 starts at byte 5 * 4096 =
  // 20480, where the search begins.
  const auto at = bytes.find("GOLF", 5 * 4096);
  // Page 6 ends before byte 24576. A search that found nothing gives npos, the largest value, and
  // so fails here too.
  ASSERT_LT(at, 6u * 4096);
  // The new text is as long as the old, so nothing else in the page moves.
  gs::testing::patch_file(path, static_cast<std::int64_t>(at), "GOLD");
  const Result r = check(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(path + ": engine: "), std::string::npos) << r.out << r.err;
  // The walk reads the key from the index and the record from the table.
  EXPECT_NE(r.out.find("stored BY_SPORT differs from the record"), std::string::npos) << r.out;
}

TEST(Maintenance, FilesThatCannotBeCheckedOrRebuilt) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  // Nothing has been made in the directory yet, so this is the missing file.
  Result r = check(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "grandstand check: " + path + ": FILE NOT FOUND (No such file or directory)\n");
  make_card_file(path, 2);
  // The trigger empties the card table whenever a card is inserted. Rebuild must refuse a file
  // that carries it.
  poke(path, "CREATE TRIGGER t AFTER INSERT ON card BEGIN DELETE FROM card; END");
  r = rebuild(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("INVALID DATA FILE"), std::string::npos) << r.err;
  // The read-only case needs a file without the trigger, so that the missing permission is the one
  // reason to refuse.
  TempDir other;
  const std::string read_only = other.file("CARD.DAT");
  make_card_file(read_only, 2);
  ::chmod(read_only.c_str(), 0444);
  // Check only reads, so a read-only file is no obstacle to it, while rebuild has to write.
  EXPECT_EQ(check(read_only).code, 0);
  r = rebuild(read_only);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("FILE OPENED READ-ONLY"), std::string::npos) << r.err;
}

TEST(Maintenance, BothTakeTheLockAsTheProgramDoes) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 2);
  data::CardRecord buffer;
  data::CardFile program(buffer, path);
  program.open();
  ASSERT_EQ(program.error_code(), 0);
  // The commands run as another process would, while the program holds the
  // file; each says so in the program's words, and no more.
  const std::pair<Result (*)(const std::string&), const char*> commands[] = {{check, "check"}, {rebuild, "rebuild"}};
  for (const auto& [command, name] : commands) {
    EXPECT_EXIT(
        {
          const Result r = command(path);
          const std::string said = std::string("grandstand ") + name + ": " + path + ": FILE IS ALREADY LOCKED\n";
          if (r.code == 1 && r.err == said) std::_Exit(0);
          std::fprintf(stderr, "exit code %d, said: %s", r.code, r.err.c_str());
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "")
        << name;
  }
  program.close();
  EXPECT_EQ(check(path).code, 0);
}

TEST(Maintenance, AWrongCommandLineGivesTheUsage) {
  char name[] = "check", one[] = "A.DAT", two[] = "B.DAT", option[] = "--all";
  char* extra[] = {name, one, two, nullptr};
  char* dash[] = {name, option, nullptr};
  std::FILE* sink = std::tmpfile();
  EXPECT_EQ(check_command(3, extra, sink, sink), 2);
  EXPECT_EQ(rebuild_command(2, dash, sink, sink), 2);
  std::rewind(sink);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, sink), nullptr);
  EXPECT_EQ(std::string(line), std::string("usage: ") + kCheckUsage + "\n");
  std::fclose(sink);
}

// The one file of `dir` named CARD.DAT.rescue.<random part>.csv; "" when
// there is none or more than one.
std::string rescue_file_in(const TempDir& dir) {
  std::string found;
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    const std::string prefix = "CARD.DAT.rescue.", suffix = ".csv";
    if (name.rfind(prefix, 0) != 0 || !name.ends_with(suffix)) continue;
    if (!base::is_random_part(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))) continue;
    found = e.path().string();
    ++count;
  }
  return count == 1 ? found : "";
}

// A stored key that differs from its record in a file from before the
// checksums: nothing tells which of the two is right, so rebuild vouches for
// neither.  The card is not in the rebuilt file; it is listed with what its
// stored keys say (on standard error and in CARD.ERR), written to the rescue
// file beside the collection, and rebuild exits 3.  The old file is kept
// byte for byte.
TEST(Maintenance, RebuildSetsAsideEveryCardItCannotVouchFor) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  gs::testing::make_file_before_checksums(path, 58, true);
  // One byte of card 7's stored sport changed; card 9's stored year another.
  poke(path,
       "UPDATE card SET k1 = CAST('GOLZ      ' AS BLOB) WHERE recno = 7; "
       "UPDATE card SET k5 = 1999 WHERE recno = 9");
  const std::string before = gs::testing::read_file(path);
  Result r = rebuild(path);
  EXPECT_EQ(r.code, 3) << r.err;
  const std::string rescue = rescue_file_in(dir);
  ASSERT_NE(rescue, "") << r.out;
  const std::string sport =
      "its stored keys disagree with its record: SPORT: the record holds 'Golf', the stored "
      "BY_SPORT 'GOLZ'";
  const std::string year =
      "its stored keys disagree with its record: YEAR: the record holds 1958, the stored BY_YEAR "
      "1999";
  const std::string said = "grandstand rebuild: " + path + ": ";
  EXPECT_EQ(r.err, said + "card 7: set aside in " + rescue + ": " + sport + "\n" + said + "card 9: set aside in " +
                       rescue + ": " + year + "\n");
  const std::string log = dir.file("CARD.ERR");
  EXPECT_EQ(r.out, path + ": key files rebuilt from the card table: 56 cards kept; the old file is kept as " + path +
                       ".bak\n" + path + ": 2 cards are not in the rebuilt file; they are in " + rescue +
                       " (listed in " + log +
                       "): mend them there, then grandstand import --ignore-column RECNO "
                       "--ignore-column REASON " +
                       rescue + " takes them back\n" + path + ": rebuilt; some cards set aside or missing\n");
  EXPECT_EQ(gs::testing::read_file(rescue),
            "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE,RECNO,REASON\r\n"
            "Golf,Player 6,,,1956,,6.00,7,\"" +
                sport +
                "\"\r\n"
                "Golf,Player 8,,,1958,,8.00,9,\"" +
                year + "\"\r\n");
  const std::string logged = gs::testing::read_file(log);
  EXPECT_NE(logged.find("REBUILD: 36 INVALID DATA FILE (card 7: set aside in " + rescue + ": " + sport + ")"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("REBUILD: 36 INVALID DATA FILE (card 9: set aside in " + rescue + ": " + year + ")"),
            std::string::npos)
      << logged;
  EXPECT_EQ(gs::testing::read_file(path + ".bak"), before);
  EXPECT_EQ(check(path).code, 0);
  data::CardRecord buffer;
  data::CardFile file(buffer, path);
  std::vector<std::int64_t> expected;
  for (std::int64_t n = 1; n <= 58; ++n)
    if (n != 7 && n != 9) expected.push_back(n);
  EXPECT_EQ(gs::testing::walk_key(file, data::kCarByYear), expected);
  file.get(7);
  EXPECT_EQ(file.error_code(), data::kRecordNotFound) << "the card set aside is not in the file";
}

// A record that is not whole: what its stored keys hold is what is left of
// the card, and that is what the rescue file holds.
TEST(Maintenance, ACardWithoutAWholeRecordIsRescuedFromItsStoredKeys) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 5);
  poke(path, "PRAGMA ignore_check_constraints=ON; UPDATE card SET rec = x'0102' WHERE recno = 2");
  const Result r = rebuild(path);
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  const std::string rescue = rescue_file_in(dir);
  ASSERT_NE(rescue, "") << r.out;
  EXPECT_EQ(gs::testing::read_file(rescue),
            "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE,RECNO,REASON\r\n"
            "HOCKEY,PLAYER 1,,,1951,,1.00,2,the record is not whole (2 bytes); the fields are what its stored keys "
            "hold\r\n");
  EXPECT_EQ(check(path).code, 0);
}

// The calls of a rebuild after the first, the sync of the directory its
// fresh file was made in (checked here): those that place the files.
std::vector<gs::testing::RecordedFileSystem::Call> after_fresh_file(const gs::testing::RecordedFileSystem& files,
                                                                    const std::string& directory) {
  std::vector<gs::testing::RecordedFileSystem::Call> calls = files.calls();
  if (calls.empty()) {
    ADD_FAILURE() << "no call was made";
    return calls;
  }
  EXPECT_TRUE(calls[0].what == "sync" && calls[0].directory &&
              calls[0].path.starts_with(directory + "/.CARD.DAT.rebuilding."))
      << gs::testing::call_text(calls[0]);
  calls.erase(calls.begin());
  return calls;
}

// The rescue file is synced before the card file is touched; a sync that
// fails changes nothing and leaves no rescue file.
TEST(Maintenance, TheRescueFileIsSyncedBeforeTheFreshFileIsPlaced) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "the sync failing" : "nothing failing");
    TempDir dir;
    const std::string directory = std::filesystem::canonical(dir.path()).string();
    const std::string path = directory + "/CARD.DAT";
    make_card_file(path, 5);
    poke(path, "PRAGMA ignore_check_constraints=ON; UPDATE card SET rec = x'0102' WHERE recno = 2");
    const std::string before = gs::testing::read_file(path);
    gs::testing::RecordedFileSystem files;
    if (failing) files.fail_call(1, EIO);
    const Result r = rebuild(path);
    const auto calls = after_fresh_file(files, directory);
    std::string all;
    for (const auto& call : calls) all += gs::testing::call_text(call) + "\n";
    ASSERT_GE(calls.size(), 2u) << all;
    const std::string rescue = calls[0].path;
    EXPECT_EQ(gs::testing::call_text(calls[0]), "sync " + rescue) << all;
    EXPECT_TRUE(rescue.starts_with(path + ".rescue.") && rescue.ends_with(".csv")) << all;
    if (!failing) {
      EXPECT_EQ(r.code, 3) << r.out << r.err;
      EXPECT_EQ(gs::testing::call_text(calls[1]), "link " + path + " -> " + path + ".bak") << all;
      EXPECT_EQ(rescue_file_in(dir), rescue);
      continue;
    }
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(rescue + ": Input/output error; nothing was changed"), std::string::npos) << r.err;
    EXPECT_EQ(gs::testing::read_file(path), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"CARD.DAT"}) << all;
  }
}

// A card given a new number (its own was out of range) is a change too.
TEST(Maintenance, ARenumberedCardIsAChange) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 10);
  poke(path, "UPDATE card SET recno = -1 WHERE recno = 4");
  const Result r = rebuild(path);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "grandstand rebuild: " + path + ": card -1: its record number is out of range; it is card 11 now\n");
  EXPECT_TRUE(r.out.ends_with(path + ": rebuilt; some cards set aside or missing\n")) << r.out;
  EXPECT_EQ(rescue_file_in(dir), "") << "a card renumbered is in the file, not in a rescue file";
}

// The old file is read, never written: a file made before the counts were
// kept (which any other opening for writing gives its counts) is kept as
// CARD.DAT.bak byte for byte as it was, as a file of today is.
TEST(Maintenance, RebuildKeepsTheOldFileExactlyAsItWas) {
  for (const bool from_before : {true, false}) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    make_card_file(path, 10);
    if (from_before) poke(path, "DROP TABLE counts");
    const std::string before = gs::testing::read_file(path);
    const Result r = rebuild(path);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(gs::testing::read_file(path + ".bak"), before) << (from_before ? "a file from before" : "today's");
    EXPECT_EQ(check(path).code, 0);
  }
}

// The fresh file takes the card file's name only after the old file has
// its second name, and the directory is synced after: a link, a rename, a
// directory's sync, then the work directory's removal.  The link or the
// rename failing changes nothing (no second name is left); the sync failing
// leaves the rebuild done.
TEST(Maintenance, RebuildPlacesTheFreshFileByALinkARenameAndADirectorySync) {
  struct Case {
    const char* what;
    int failing;  // the call that fails, after the fresh file's (-1 none)
    int code;
  };
  const Case cases[] = {
      {"nothing failing", -1, 0},
      {"the link", 0, 1},
      {"the rename", 1, 1},
      {"the directory's sync", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string directory = std::filesystem::canonical(dir.path()).string();
    const std::string path = directory + "/CARD.DAT";
    make_card_file(path, 10);
    const std::string before = gs::testing::read_file(path);
    gs::testing::RecordedFileSystem files;
    files.fail_call(c.failing < 0 ? -1 : c.failing + 1, EIO);
    const Result r = rebuild(path);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    const auto calls = after_fresh_file(files, directory);
    std::string all;
    for (const auto& call : calls) all += gs::testing::call_text(call) + "\n";
    ASSERT_GE(calls.size(), c.failing == 0 ? 1u : 2u) << all;
    EXPECT_EQ(gs::testing::call_text(calls[0]), "link " + path + " -> " + path + ".bak") << all;
    if (c.failing != 0) {
      EXPECT_EQ(calls[1].what, "rename") << all;
      EXPECT_TRUE(calls[1].path.starts_with(directory + "/.CARD.DAT.rebuilding.")) << all;
      EXPECT_EQ(calls[1].to, path) << all;
    }
    // The work directory the fresh file was made in.
    const std::string work = calls[1].path.substr(0, calls[1].path.rfind('/'));
    if (c.code == 0) {
      ASSERT_EQ(calls.size(), 4u) << all;
      EXPECT_EQ(gs::testing::call_text(calls[2]), "sync directory " + directory) << all;
      EXPECT_EQ(gs::testing::call_text(calls[3]), "rmdir " + work) << all;
      EXPECT_EQ(gs::testing::read_file(path + ".bak"), before);
      EXPECT_EQ(check(path).code, 0);
    } else {
      // The second name goes, then the fresh file with its directory.
      ASSERT_EQ(calls.size(), c.failing == 0 ? 3u : 5u) << all;
      if (c.failing == 1) {
        EXPECT_EQ(gs::testing::call_text(calls[2]), "unlink " + path + ".bak") << all;
        EXPECT_EQ(gs::testing::call_text(calls[3]), "unlink " + calls[1].path) << all;
        EXPECT_EQ(gs::testing::call_text(calls[4]), "rmdir " + work) << all;
      } else {
        EXPECT_EQ(calls[1].what, "unlink") << all;
        EXPECT_TRUE(calls[1].path.starts_with(directory + "/.CARD.DAT.rebuilding.")) << all;
        EXPECT_EQ(gs::testing::call_text(calls[2]), "rmdir " + work) << all;
      }
      EXPECT_NE(r.err.find("Input/output error; nothing was changed"), std::string::npos) << r.err;
      EXPECT_EQ(gs::testing::read_file(path), before);
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, std::vector<std::string>{"CARD.DAT"});
    }
  }
}

// The names in `directory`, sorted.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A rebuild that is done removes its work directory last; when that
// removal fails the rebuild stands, and the directory left is named on
// standard error and in the error log.
TEST(Maintenance, AWorkDirectoryThatCannotBeRemovedAfterTheRebuildIsTold) {
  TempDir dir;
  const std::string directory = std::filesystem::canonical(dir.path()).string();
  const std::string path = directory + "/CARD.DAT";
  make_card_file(path, 10);
  gs::testing::RecordedFileSystem files;
  // The fresh file's directory synced, the link, the rename, the directory
  // synced, the work directory removed.
  files.fail_call(4, EIO);
  const Result r = rebuild(path);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_EQ(files.calls().size(), 5u);
  ASSERT_EQ(files.calls()[4].what, "rmdir");
  const std::string work = files.calls()[4].path;
  const std::string line = "the rebuild's work directory " + work +
                           " could not be removed: Input/output error; nothing of the card file is in it, and it "
                           "may be removed";
  EXPECT_EQ(r.err, "grandstand rebuild: " + path + ": " + line + "\n");
  EXPECT_NE(gs::testing::read_file(directory + "/CARD.ERR").find("REBUILD: 29 WRITE FAULT (" + line + ")\n"),
            std::string::npos)
      << gs::testing::read_file(directory + "/CARD.ERR");
  EXPECT_EQ(names_in(work), std::vector<std::string>{});
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{".CARD.DAT.rebuilding." + work.substr(work.size() - 12),
                                                           "CARD.DAT", "CARD.DAT.bak", "CARD.ERR"}));
  EXPECT_EQ(check(path).code, 0);
}

// A rebuild that gives up (here the rescue file cannot be written, as on a
// full disk) removes the rescue file, then the work directory with the
// fresh file in it, through the file system; each removal that fails is
// told after why the rebuild gave up, and leaves what it was to remove.
TEST(Maintenance, ARebuildThatGivesUpTellsWhatItCannotRemove) {
  struct Case {
    const char* what;
    int failing;  // the call that fails (-1 none)
    const char* told;
  };
  const Case cases[] = {
      {"nothing failing", -1, ""},
      {"the rescue file's removal", 1, "; the rescue file RESCUE is left: Input/output error"},
      {"the fresh file's removal", 2, "; the rebuild's work directory WORK is left: Input/output error"},
      {"the work directory's removal", 3, "; the rebuild's work directory WORK is left: Input/output error"},
  };
  const auto full_disk = [](int, const std::vector<data::RescuedCard>&) { return ENOSPC; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string directory = std::filesystem::canonical(dir.path()).string();
    const std::string path = directory + "/CARD.DAT";
    make_card_file(path, 5);
    poke(path, "PRAGMA ignore_check_constraints=ON; UPDATE card SET rec = x'0102' WHERE recno = 2");
    const std::string before = gs::testing::read_file(path);
    gs::testing::RecordedFileSystem files;
    files.fail_call(c.failing, EIO);
    data::SqliteDriver::Rebuilt rebuilt;
    const base::Outcome st = data::SqliteDriver::rebuild_file(path, rebuilt, full_disk);
    std::string all;
    for (const auto& call : files.calls()) all += gs::testing::call_text(call) + "\n";
    ASSERT_EQ(files.calls().size(), 4u) << all;
    const std::string rescue = files.calls()[1].path;
    const std::string fresh = files.calls()[2].path;
    const std::string work = fresh.substr(0, fresh.rfind('/'));
    EXPECT_EQ(gs::testing::call_text(files.calls()[0]), "sync directory " + work) << all;
    EXPECT_EQ(gs::testing::call_text(files.calls()[1]), "unlink " + rescue) << all;
    EXPECT_TRUE(rescue.starts_with(path + ".rescue.") && rescue.ends_with(".csv")) << all;
    EXPECT_TRUE(fresh.starts_with(directory + "/.CARD.DAT.rebuilding.")) << all;
    EXPECT_EQ(gs::testing::call_text(files.calls()[3]), "rmdir " + work) << all;
    std::string told = c.told;
    if (const auto at = told.find("RESCUE"); at != std::string::npos) told.replace(at, 6, rescue);
    if (const auto at = told.find("WORK"); at != std::string::npos) told.replace(at, 4, work);
    EXPECT_EQ(st.text(), rescue + ": No space left on device; nothing was changed" + told);
    EXPECT_EQ(gs::testing::read_file(path), before);
    std::vector<std::string> left{"CARD.DAT"};
    if (c.failing == 1) left.push_back(rescue.substr(directory.size() + 1));
    if (c.failing >= 2) left.push_back(work.substr(directory.size() + 1));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names_in(directory), left);
    if (c.failing >= 2) {
      EXPECT_EQ(names_in(work),
                c.failing == 2 ? std::vector<std::string>{fresh.substr(work.size() + 1)} : std::vector<std::string>{});
    }
  }
}

// A rebuild stopped half-way, as a fatal read error stops the program while
// the rescue file is written, unwinds: the rescue file and the work
// directory with the fresh file are removed on the way out, through the
// file system, and the card file is as it was.
TEST(Maintenance, ARebuildStoppedHalfWayLeavesNothingBehind) {
  TempDir dir, logs;
  const std::string directory = std::filesystem::canonical(dir.path()).string();
  const std::string path = directory + "/CARD.DAT";
  make_card_file(path, 5);
  poke(path, "PRAGMA ignore_check_constraints=ON; UPDATE card SET rec = x'0102' WHERE recno = 2");
  const std::string before = gs::testing::read_file(path);
  const std::string log = base::error_log_path();
  base::set_error_log_path(logs.file("CARD.ERR"));
  std::vector<std::string> in_directory;
  const auto fatal_read = [&](int, const std::vector<data::RescuedCard>&) -> int {
    in_directory = names_in(directory);
    base::orderly_stop({"ERROR IN NEXT", data::kReadFault, data::error_text(data::kReadFault), ""});
  };
  gs::testing::RecordedFileSystem files;
  bool returned = false;
  const int code = gs::testing::program_end_code([&] {
    data::SqliteDriver::Rebuilt rebuilt;
    const base::Outcome st = data::SqliteDriver::rebuild_file(path, rebuilt, fatal_read);
    returned = true;
    st.ignore();
  });
  base::set_error_log_path(log);
  EXPECT_EQ(code, base::kFatalExitCode);
  EXPECT_FALSE(returned);
  // The rescue file and the work directory were there when the stop came.
  ASSERT_EQ(in_directory.size(), 3u);
  EXPECT_TRUE(in_directory[0].starts_with(".CARD.DAT.rebuilding.")) << in_directory[0];
  EXPECT_TRUE(in_directory[2].starts_with("CARD.DAT.rescue.")) << in_directory[2];
  std::vector<std::string> calls;
  for (const auto& call : files.calls()) calls.push_back(gs::testing::call_text(call));
  const std::string work = directory + "/" + in_directory[0];
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1], "unlink " + directory + "/" + in_directory[2]);
  EXPECT_TRUE(calls[2].starts_with("unlink " + work + "/CARD.DAT.")) << calls[2];
  EXPECT_EQ(calls[3], "rmdir " + work);
  EXPECT_EQ(names_in(directory), std::vector<std::string>{"CARD.DAT"});
  EXPECT_EQ(gs::testing::read_file(path), before);
}

// A freed list that cannot be read (its page zeroed), every card and every
// count exact: rebuild makes it anew, every number below the highest card's
// that no card holds, the lowest to be given first, and says so; exit 0.
TEST(Maintenance, RebuildMakesADamagedFreedListAnew) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 10);
  {
    data::CardRecord buffer;
    data::CardFile file(buffer, path);
    for (const std::int64_t n : {6, 2, 9}) {
      file.get(n);
      ASSERT_EQ(file.error_code(), 0);
      file.remove();
      ASSERT_EQ(file.error_code(), 0);
    }
  }
  std::int64_t root = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'freed'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    root = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  gs::testing::patch_file(path, (root - 1) * 4096, std::string(4096, '\0'));
  EXPECT_EQ(check(path).code, 1);
  const Result r = rebuild(path);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "grandstand rebuild: " + path +
                       ": the freed list cannot be read (the file is damaged there); it was made anew: 3 numbers "
                       "below the highest card's that no card holds, the lowest to be given first\n");
  EXPECT_NE(r.out.find(path + ": the freed numbers were put right (listed in " + dir.file("CARD.ERR") + ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(check(path).code, 0);
  data::CardRecord buffer;
  data::CardFile file(buffer, path);
  std::vector<std::int64_t> given;
  for (int i = 0; i < 4; ++i) {
    buffer.clear();
    buffer.set_text(data::kCarName, "New " + std::to_string(i));
    file.add();
    ASSERT_EQ(file.error_code(), 0);
    given.push_back(file.current_record());
  }
  EXPECT_EQ(given, (std::vector<std::int64_t>{2, 6, 9, 11})) << "the lowest first, then past the highest";
}

// The name index's root page zeroed: the card table alone gives every card,
// so rebuild writes a fresh file from it, swaps it in and keeps the old one
// as CARD.DAT.bak (a dated name once that is taken); a card whose number is
// out of range is given a new one and told.
TEST(Maintenance, RebuildMakesAFreshFileFromTheCardTable) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 58);
  poke(path, "UPDATE card SET recno = 0 WHERE recno = 12");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'card_by_name'", -1, &st,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::int64_t root = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    gs::testing::patch_file(path, (root - 1) * 4096, std::string(4096, '\0'));
  }
  const std::string damaged = gs::testing::read_file(path);
  EXPECT_EQ(check(path).code, 1);
  Result r = rebuild(path);
  EXPECT_EQ(r.code, 3) << r.out << r.err;  // a card was not kept as it was: told, and not a success
  EXPECT_EQ(r.err, "grandstand rebuild: " + path + ": card 0: its record number is out of range; it is card 59 now\n");
  EXPECT_NE(r.out.find(path + ": key files rebuilt from the card table: 58 cards kept; the old file is kept as " +
                       path + ".bak\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(gs::testing::read_file(path + ".bak"), damaged);
  EXPECT_EQ(check(path).code, 0);
  {
    data::CardRecord buffer;
    data::CardFile file(buffer, path);
    file.open();
    EXPECT_EQ(file.error_code(), 0);
    EXPECT_EQ(gs::testing::walk_key(file, data::kCarByName).size(), 58u);
  }
  // Again: the first copy is kept, the second gets a dated name.
  r = rebuild(path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(gs::testing::read_file(path + ".bak"), damaged);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    ++files;
    if (name != "CARD.DAT" && name != "CARD.DAT.bak" && name != "CARD.ERR") {
      EXPECT_TRUE(name.rfind("CARD.DAT.", 0) == 0 && name.size() == 28 && name.substr(24) == ".bak") << name;
    }
  }
  EXPECT_EQ(files, 4u);
}

// A card table that cannot be read to its end: nothing is changed, nothing
// is left beside the file.
TEST(Maintenance, RebuildChangesNothingWhenTheCardTableCannotBeRead) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 400);
  // The card table's root page (page 2) zeroed: its rows cannot be reached.
  gs::testing::patch_file(path, 4096, std::string(4096, '\0'));
  const std::string damaged = gs::testing::read_file(path);
  const Result r = rebuild(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
  EXPECT_EQ(gs::testing::read_file(path), damaged);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

// The counts kept with the writes are checked against the records, and the
// mark a walk leaves is listed; rebuild counts anew and takes the mark away.
TEST(Maintenance, CheckComparesTheCountsAndRebuildCountsAnew) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 58);
  poke(path, "UPDATE counts SET n = n + 1 WHERE what = 2; INSERT INTO counts VALUES (-1, 2)");
  Result r = check(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(path + ": counts: BY_NAME counted 59, the records 58\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(path + ": marked: a walk of BY_NAME met another number of entries than the file counts\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(gs::testing::open_code(path), data::kKeyFileMustBeRebuilt);
  r = rebuild(path);
  EXPECT_EQ(r.code, 0) << r.err;
  r = check(path);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(gs::testing::open_code(path), 0);
}

// The card table's root page swapped with its last leaf, as the pages of a
// bad copy may lie: the table holds the cards of that leaf alone, the key
// indexes every card.  check lists every missing card with what its key
// entries hold; rebuild gives the same list on standard error and in
// CARD.ERR, makes the file anew from the cards that are left, sets every
// missing card aside in the rescue file as its key entries tell it, and
// exits 3: the count is never lowered unsaid.
TEST(Maintenance, RebuildSetsAsideTheCardsMissingFromTheCardTableAndListsThem) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  constexpr int kCards = 1500;
  make_card_file(path, kCards);
  gs::testing::swap_pages(path, gs::testing::root_page(path, "card"), gs::testing::last_card_leaf(path));
  // The cards the table holds now, in a connection of the test's own.
  std::vector<std::int64_t> left;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT recno FROM card NOT INDEXED", -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) left.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  ASSERT_FALSE(left.empty());
  ASSERT_LT(left.size(), 100u);
  const std::int64_t gone = kCards - static_cast<std::int64_t>(left.size());
  // Card n holds sport Golf or Hockey in turn, name "Player n - 1", year
  // 1949 + n and value n - 1 (999.99 at most, as the field holds).
  std::vector<std::string> lines;
  for (std::int64_t n = 1; n <= kCards; ++n) {
    if (std::find(left.begin(), left.end(), n) != left.end()) continue;
    std::string line = "card " + std::to_string(n) + " is missing from the card table; its key entries hold SPORT '" +
                       (n % 2 ? "GOLF" : "HOCKEY") + "', NAME 'PLAYER " + std::to_string(n - 1) + "', YEAR " +
                       std::to_string(1949 + n);
    if (n > 1) line += ", VALUE " + (n <= 1000 ? std::to_string(n - 1) + ".00" : std::string("999.99"));
    lines.push_back(line);
  }
  const std::string words = "the card table holds " + std::to_string(left.size()) +
                            " cards, the file counts 1500: " + std::to_string(gone) + " cards are missing";
  const std::string damaged = gs::testing::read_file(path);

  Result r = check(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(path + ": counts: " + words + "\n"), std::string::npos) << r.out;
  for (const std::string& line : lines) EXPECT_NE(r.out.find(path + ": " + line + "\n"), std::string::npos) << line;

  // What the rebuild gives its caller, on a copy of the damaged file: how
  // many are missing, and each card the key indexes still know, with its
  // entries, set aside.
  {
    TempDir copy;
    const std::string copied = copy.file("CARD.DAT");
    gs::testing::write_file(copied, damaged);
    data::SqliteDriver::Rebuilt rebuilt;
    const base::Outcome st = data::SqliteDriver::rebuild_file(copied, rebuilt, transfer::write_rescue_file);
    EXPECT_TRUE(st.ok()) << st.text();
    EXPECT_EQ(rebuilt.missing_count, gone);
    ASSERT_EQ(rebuilt.missing.size(), static_cast<std::size_t>(gone));
    EXPECT_EQ(rebuilt.cards, static_cast<std::int64_t>(left.size()));
    EXPECT_EQ(rebuilt.rescued.size(), static_cast<std::size_t>(gone));
    EXPECT_FALSE(rebuilt.every_card_kept());
    const data::SqliteDriver::MissingCard& first = rebuilt.missing.front();
    EXPECT_EQ(first.recno, 1);
    ASSERT_EQ(first.keys.size(), 3u) << "sport, name and year: the file's other fields are empty";
    EXPECT_EQ(first.keys[1].first, &data::kCarByName);
    EXPECT_EQ(std::string(first.keys[1].second.text), "PLAYER 0            ");
    EXPECT_EQ(first.keys[2].second.number, 1950);
  }

  r = rebuild(path);
  EXPECT_EQ(r.code, kRebuiltWithChangesExit) << r.err;
  for (const std::string& line : lines)
    EXPECT_NE(r.err.find("grandstand rebuild: " + path + ": " + line + "\n"), std::string::npos) << line;
  EXPECT_NE(r.out.find(path + ": " + std::to_string(gone) + " cards were missing from the card table (listed in "),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with(path + ": " + kRebuiltWithChanges + "\n")) << r.out;
  const std::string log = gs::testing::read_file(dir.file("CARD.ERR"));
  for (const std::string& line : lines)
    EXPECT_NE(log.find("REBUILD: 36 INVALID DATA FILE (" + line + ")"), std::string::npos) << line;
  EXPECT_EQ(gs::testing::read_file(path + ".bak"), damaged);
  // The rescue file: the header and one row for each missing card, the
  // first as its key entries hold it.
  const std::string rescue = rescue_file_in(dir);
  ASSERT_NE(rescue, "") << r.out;
  const std::string rows = gs::testing::read_file(rescue);
  EXPECT_EQ(static_cast<std::int64_t>(std::count(rows.begin(), rows.end(), '\n')), gone + 1);
  EXPECT_NE(rows.find("\r\nGOLF,PLAYER 0,,,1950,,,1,missing from the card table; the fields are what its key "
                      "entries hold\r\n"),
            std::string::npos)
      << rows.substr(0, 300);
  // The rebuilt file holds the cards that were left, and checks clean.
  EXPECT_EQ(check(path).code, 0);
}

// A record that differs from its checksum: check lists it, and rebuild,
// which cannot vouch for it, sets it aside in the rescue file, lists it and
// exits 3; the old file keeps it.
TEST(Maintenance, RebuildSetsAsideARecordThatDiffersFromItsChecksum) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  make_card_file(path, 10);
  gs::testing::replace_in_file(path, "Player 3", "PLayer 3");
  const std::string damaged = gs::testing::read_file(path);
  Result r = check(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(path + ": record 4: the record differs from its checksum\n"), std::string::npos) << r.out;
  r = rebuild(path);
  EXPECT_EQ(r.code, kRebuiltWithChangesExit) << r.out << r.err;
  const std::string rescue = rescue_file_in(dir);
  ASSERT_NE(rescue, "") << r.out;
  EXPECT_EQ(r.err, "grandstand rebuild: " + path + ": card 4: set aside in " + rescue +
                       ": the record differs from its checksum\n");
  EXPECT_NE(r.out.find(path + ": key files rebuilt from the card table: 9 cards kept; the old file is kept as " + path +
                       ".bak\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(gs::testing::read_file(rescue).find(",PLayer 3,"), std::string::npos);
  EXPECT_EQ(gs::testing::read_file(path + ".bak"), damaged);
  r = check(path);
  EXPECT_EQ(r.code, 0) << r.out;
  data::CardRecord buffer;
  data::CardFile file(buffer, path);
  file.open();
  EXPECT_EQ(gs::testing::walk_key(file, data::kCarByName), (std::vector<std::int64_t>{1, 2, 3, 5, 6, 7, 8, 9, 10}));
}

// A file of the format before the checksums: check reads it as it is (its
// cards against their stored keys) and changes nothing.
TEST(Maintenance, CheckReadsAnEarlierFileWithoutChangingIt) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  gs::testing::make_file_before_checksums(path, 10, true);
  const std::string before = gs::testing::read_file(path);
  Result r = check(path);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(gs::testing::read_file(path), before);
  poke(path, "UPDATE card SET k2 = x'00' WHERE recno = 3");
  r = check(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(path + ": record 3: stored BY_NAME differs from the record\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace gs::app
