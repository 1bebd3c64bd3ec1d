// The command line: the table's dispatch, and the program's subcommands run
// as the user runs them, with their exit codes and messages.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/temp_dir.h"

namespace gs::app {
namespace {

using gs::testing::read_file;
using gs::testing::TempDir;
using gs::testing::write_file;

// ---------------------------------------------------------------- the table

// What the test table's entries were given.
std::vector<std::string> g_calls;

bool apply_colour(const std::string& argument) {
  g_calls.push_back("colour " + argument);
  return argument != "bad";
}
int run_echo(const std::vector<std::string>& arguments, std::FILE*, std::FILE*) {
  std::string call = "echo";
  for (const std::string& a : arguments) call += " " + a;
  g_calls.push_back(call);
  return arguments.empty() ? USAGE_ERROR : 7;
}

constexpr std::array<Option, 1> TEST_OPTIONS{{{"--colour", "NAME", "a colour", apply_colour}}};
constexpr std::array<Subcommand, 1> TEST_SUBCOMMANDS{{{"echo", "WORD...", "say it", run_echo}}};
const CommandTable TEST_TABLE{TEST_OPTIONS, TEST_SUBCOMMANDS};

struct Dispatch {
  std::vector<const char*> argv;
  std::optional<int> code;
  std::vector<std::string> calls;
  bool usage_shown;
};

TEST(CommandLine, OptionsThenOneSubcommandAndUsageForAnythingElse) {
  const std::vector<Dispatch> cases = {
      {{"echo", "a", "b"}, 7, {"echo a b"}, false},
      {{"--colour", "red", "echo", "x"}, 7, {"colour red", "echo x"}, false},
      {{"--colour", "red"}, std::nullopt, {"colour red"}, false},  // on to the screen
      {{"--colour"}, USAGE_ERROR, {}, true},
      {{"--colour", "bad", "echo", "x"}, USAGE_ERROR, {"colour bad"}, true},
      {{"echo"}, USAGE_ERROR, {"echo"}, true},
      {{"shout", "x"}, USAGE_ERROR, {}, true},
      {{"echo", "--colour", "red"}, 7, {"echo --colour red"}, false},  // after the subcommand: its own
  };
  for (const Dispatch& d : cases) {
    g_calls.clear();
    std::vector<const char*> argv{"grandstand"};
    argv.insert(argv.end(), d.argv.begin(), d.argv.end());
    char* err = nullptr;
    std::size_t size = 0;
    std::FILE* err_stream = open_memstream(&err, &size);
    const auto code = dispatch(TEST_TABLE, static_cast<int>(argv.size()), argv.data(), stdout, err_stream);
    std::fclose(err_stream);
    const std::string text(err, size);
    std::free(err);
    const std::string what = d.argv.empty() ? "" : d.argv[0];
    EXPECT_EQ(code, d.code) << what;
    EXPECT_EQ(g_calls, d.calls) << what;
    EXPECT_EQ(text.find("usage: grandstand [OPTION...]") == 0, d.usage_shown) << what << ": " << text;
    if (d.usage_shown) {
      EXPECT_NE(text.find("grandstand echo WORD..."), std::string::npos);
      EXPECT_NE(text.find("--colour NAME"), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------- the program

struct Ran {
  int code = -1;
  std::string out, err;
};

// Runs the program in `dir` with `args`, standard input from /dev/null.
Ran run_program(const std::string& dir, const std::vector<std::string>& args) {
  const std::string out_path = dir + "/.out", err_path = dir + "/.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out_path.c_str(), "w", stdout) ||
        !std::freopen(err_path.c_str(), "w", stderr))
      ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(GS_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(GS_PROGRAM, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ran r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return r;
}

const std::string HEADER = "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\r\n";

TEST(Program, WrongArgumentsAreNamedBeforeTheUsageAndExitCode2) {
  TempDir dir;
  const Ran help = run_program(dir.path(), {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("grandstand export [FILE.csv] [--by FIELD]"), std::string::npos);
  EXPECT_NE(help.out.find("grandstand import FILE.csv [--ignore-column NAME]... [--ignore-unknown-columns]"),
            std::string::npos);
  ASSERT_EQ(help.out.rfind("usage: grandstand", 0), 0u);
  const std::string fields = "one of SPORT, NAME, TEAM, POSITION, YEAR, BRAND, VALUE";
  struct Wrong {
    std::vector<std::string> args;
    std::string said;  // the line before the usage; "" for none
  };
  const Wrong cases[] = {
      {{"bogus"}, ""},
      {{"--help", "x"}, ""},
      {{"import"}, "grandstand import: no FILE.csv named"},
      {{"import", "a.csv", "b.csv"}, "grandstand import: two files named, a.csv and b.csv; import reads one"},
      {{"import", "a.csv", "--ignore-column"}, "grandstand import: --ignore-column needs the NAME of a column"},
      {{"import", "a.csv", "--ignore-column", "team"},
       "grandstand import: --ignore-column team: TEAM is a card field; only a column that is none can be ignored"},
      {{"import", "--skip", "a.csv"},
       "grandstand import: --skip: no such option; import takes --ignore-column NAME and --ignore-unknown-columns"},
      {{"export", "--by"}, "grandstand export: --by needs a FIELD, " + fields},
      {{"export", "--by", "sports"}, "grandstand export: --by sports: no such field; FIELD is " + fields},
      {{"export", "--by", "COLOUR"}, "grandstand export: --by COLOUR: no such field; FIELD is " + fields},
      {{"export", "--by", "team", "--by", "name"}, "grandstand export: --by is given twice"},
      {{"export", "a.csv", "b.csv"}, "grandstand export: two files named, a.csv and b.csv; export writes one"},
      {{"export", "--sort"}, "grandstand export: --sort: no such option; export takes --by FIELD"},
  };
  for (const Wrong& w : cases) {
    const Ran r = run_program(dir.path(), w.args);
    EXPECT_EQ(r.code, 2) << w.args[0];
    EXPECT_EQ(r.err, (w.said.empty() ? "" : w.said + "\n") + help.out) << "the line, then the whole usage";
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(gs::testing::file_exists(dir.file("CARD.DAT")));
  const Ran version = run_program(dir.path(), {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("grandstand (GRANDSTAND FILER) ", 0), 0u);
}

TEST(Program, AColumnThatIsNoFieldAddsNothingUnlessItIsToBeIgnored) {
  TempDir dir;
  write_file(dir.file("in.csv"), "SPORTS,NAME,Notes\r\nGolf,Amy,x\r\n");
  const std::string typo = "grandstand: in.csv, line 1, column 1: \"SPORTS\" is not a card field; the nearest is SPORT\n";
  const std::string notes = "grandstand: in.csv, line 1, column 3: \"Notes\" is not a card field; the nearest is NAME\n";
  const std::string how =
      "grandstand: in.csv: no card added; to import without such a column give --ignore-column NAME, or "
      "--ignore-unknown-columns for all of them\n";
  const std::string ignored_sports = "grandstand: in.csv: column 1 \"SPORTS\" is not a card field; it is ignored\n";
  const std::string ignored_notes = "grandstand: in.csv: column 3 \"Notes\" is not a card field; it is ignored\n";
  const Ran refused = run_program(dir.path(), {"import", "in.csv"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, typo + notes + how);
  EXPECT_EQ(refused.out, "");
  const Ran one = run_program(dir.path(), {"import", "--ignore-column", "Notes", "in.csv"});
  EXPECT_EQ(one.code, 1);
  EXPECT_EQ(one.err, typo + ignored_notes + how);
  EXPECT_EQ(run_program(dir.path(), {"export"}).out, HEADER) << "no card added";
  const Ran both = run_program(dir.path(), {"import", "in.csv", "--ignore-column", "notes", "--ignore-column", "sports"});
  EXPECT_EQ(both.code, 0);
  EXPECT_EQ(both.err, ignored_sports + ignored_notes);
  EXPECT_EQ(both.out, "1 card added\n");
  const Ran all = run_program(dir.path(), {"import", "in.csv", "--ignore-unknown-columns"});
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.err, ignored_sports + ignored_notes);
  EXPECT_EQ(run_program(dir.path(), {"export"}).out, HEADER + ",Amy,,,,,\r\n,Amy,,,,,\r\n");
}

TEST(Program, ImportCreatesTheCardFileAndExportWritesItByAnyFieldName) {
  TempDir dir;
  EXPECT_EQ(run_program(dir.path(), {"export"}).err, "grandstand: CARD: FILE NOT FOUND\n");
  EXPECT_FALSE(gs::testing::file_exists(dir.file("CARD.DAT")));
  write_file(dir.file("in.csv"), HEADER + "Golf,Zed,,,,,2\r\nGolf,amy,,,,,1\r\n");
  const Ran import = run_program(dir.path(), {"import", "in.csv"});
  EXPECT_EQ(import.code, 0);
  EXPECT_EQ(import.out, "2 cards added\n");
  EXPECT_EQ(import.err, "") << "no progress bar when standard error is not a terminal";
  const Ran by_name = run_program(dir.path(), {"export", "--by", "name"});
  EXPECT_EQ(by_name.code, 0);
  EXPECT_EQ(by_name.out, HEADER + "Golf,amy,,,,,1.00\r\nGolf,Zed,,,,,2.00\r\n");
  EXPECT_EQ(run_program(dir.path(), {"export", "out.csv"}).code, 0);
  EXPECT_EQ(read_file(dir.file("out.csv")), HEADER + "Golf,Zed,,,,,2.00\r\nGolf,amy,,,,,1.00\r\n");
  // Never over the card file itself.
  const std::string card_file = read_file(dir.file("CARD.DAT"));
  const Ran onto = run_program(dir.path(), {"export", "CARD.DAT"});
  EXPECT_EQ(onto.code, 1);
  EXPECT_EQ(onto.err, "grandstand: CARD.DAT is the card file itself; nothing written\n");
  EXPECT_EQ(read_file(dir.file("CARD.DAT")), card_file);
  // A file that cannot be read.
  const Ran missing = run_program(dir.path(), {"import", "nothing.csv"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "grandstand: nothing.csv: No such file or directory\n");
}

void drop_index(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX card_by_team", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(Program, CheckAndRebuildRunFromTheCommandLine) {
  TempDir dir;
  write_file(dir.file("in.csv"), HEADER + "Golf,A,Cubs,,,,\r\n");
  ASSERT_EQ(run_program(dir.path(), {"import", "in.csv"}).code, 0);
  drop_index(dir.file("CARD.DAT"));
  EXPECT_EQ(run_program(dir.path(), {"check"}).code, 1) << "a missing index is damage to check";
  EXPECT_EQ(run_program(dir.path(), {"rebuild"}).code, 0);
  const Ran checked = run_program(dir.path(), {"check"});
  EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
  EXPECT_EQ(run_program(dir.path(), {"check", "a", "b"}).code, 2);
}

TEST(Program, AMissingIndexIsRebuiltFirstUnlessTheFileIsReadOnly) {
  TempDir dir;
  write_file(dir.file("in.csv"), HEADER + "Golf,A,Cubs,,,,\r\n");
  ASSERT_EQ(run_program(dir.path(), {"import", "in.csv"}).code, 0);
  drop_index(dir.file("CARD.DAT"));
  const Ran rebuilt = run_program(dir.path(), {"export", "--by", "TEAM"});
  EXPECT_EQ(rebuilt.code, 0);
  EXPECT_EQ(rebuilt.err, "grandstand: REBUILDING KEY FILES FOR CARD\n");
  EXPECT_EQ(rebuilt.out, HEADER + "Golf,A,Cubs,,,,\r\n");
  EXPECT_EQ(run_program(dir.path(), {"export"}).err, "") << "the index is there again";
  // A read-only file whose index is missing opens read-only, as OPEN reports
  // before it looks for the indexes: nothing is rebuilt, the export reads it.
  drop_index(dir.file("CARD.DAT"));
  ASSERT_EQ(::chmod(dir.file("CARD.DAT").c_str(), 0444), 0);
  const Ran unrebuilt = run_program(dir.path(), {"export", "--by", "TEAM"});
  EXPECT_EQ(unrebuilt.code, 0);
  EXPECT_EQ(unrebuilt.err, "");
  EXPECT_EQ(unrebuilt.out, HEADER + "Golf,A,Cubs,,,,\r\n");
  // Import refuses a read-only file with OPEN's text.
  ASSERT_EQ(::chmod(dir.file("CARD.DAT").c_str(), 0644), 0);
  ASSERT_EQ(run_program(dir.path(), {"export"}).code, 0);
  ASSERT_EQ(::chmod(dir.file("CARD.DAT").c_str(), 0444), 0);
  const Ran read_only = run_program(dir.path(), {"import", "in.csv"});
  EXPECT_EQ(read_only.code, 1);
  EXPECT_EQ(read_only.err, "grandstand: CARD: FILE OPENED READ-ONLY\n");
  EXPECT_EQ(run_program(dir.path(), {"export"}).out, HEADER + "Golf,A,Cubs,,,,\r\n") << "export reads it";
}

}  // namespace
}  // namespace gs::app
