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

#include "app/collection_directory.h"
#include "app/command_line.h"
#include "support/temp_dir.h"

namespace gs::app {
namespace {

using gs::testing::read_file;
using gs::testing::TempDir;
using gs::testing::write_file;

// The line that follows every usage error.
const std::string kHelpLine = "grandstand: \"grandstand --help\" lists every command and option\n";

// ---------------------------------------------------------------- the table

// What the test table's entries were given.
std::vector<std::string> g_calls;

// The call is recorded before the argument is judged, so a refused colour still shows in g_calls:
// "--colour bad echo x" leaves just "colour bad". The reason goes to `err` from here; the line
// that points to --help is not written here but expected from dispatch.
bool apply_colour(const std::string& argument, std::FILE* err) {
  g_calls.push_back("colour " + argument);
  if (argument == "bad") std::fputs("grandstand: bad is no colour\n", err);
  return argument != "bad";
}
// Joins the words into one entry, so {"a", "b"} is recorded as "echo a b". The 7 is neither
// success nor kUsageError, which shows that dispatch hands back the subcommand's own code. With no
// words it returns kUsageError without a message, the case where the help line must stand alone.
int run_echo(const std::vector<std::string>& arguments, std::FILE*, std::FILE*) {
  std::string call = "echo";
  for (const std::string& a : arguments) call += " " + a;
  g_calls.push_back(call);
  return arguments.empty() ? kUsageError : 7;
}

constexpr std::array<Option, 1> kTestOptions{{{"--colour", "NAME", "a colour", apply_colour}}};
constexpr std::array<Subcommand, 1> kTestSubcommands{{{"echo", "WORD...", "say it", run_echo}}};
// No third member is given here; the test of the settle step builds its own table from the same
// two arrays.
const CommandTable kTestTable{kTestOptions, kTestSubcommands};

// One command line and what dispatch must make of it. `argv` leaves out the program's name, which
// the loop puts in front.
struct Dispatch {
  std::vector<const char*> argv;
  // nullopt when the options were accepted and no subcommand followed, so the caller goes on to
  // the screen; otherwise the exit code.
  std::optional<int> code;
  // In the order of the calls, which shows that options are applied before the subcommand runs.
  std::vector<std::string> calls;
  std::string said;  // before the line that points to --help; "" for no usage error
};

// The rows differ in small ways on purpose. "ecko" is one letter from "echo" and gets a
// suggestion, "shout" is near nothing and gets none. The escape byte in "--e\x1b" must come back
// as the four characters \x1b, so that a mistyped argument cannot send control codes to the
// terminal. An option applied before a later mistake stays applied, as the "colour red" in that
// row shows.
TEST(CommandLine, OptionsThenOneSubcommandAndAWrongWordNamedWithTheNearest) {
  const std::vector<Dispatch> cases = {
      {{"echo", "a", "b"}, 7, {"echo a b"}, ""},
      {{"--colour", "red", "echo", "x"}, 7, {"colour red", "echo x"}, ""},
      {{"--colour", "red"}, std::nullopt, {"colour red"}, ""},  // on to the screen
      {{"--colour"}, kUsageError, {}, "grandstand: --colour needs a NAME\n"},
      {{"--colour", "bad", "echo", "x"}, kUsageError, {"colour bad"}, "grandstand: bad is no colour\n"},
      {{"echo"}, kUsageError, {"echo"}, ""},  // the subcommand said nothing
      {{"shout", "x"}, kUsageError, {}, "grandstand: no command \"shout\"\n"},
      {{"ecko", "x"}, kUsageError, {}, "grandstand: no command \"ecko\"; did you mean \"echo\"?\n"},
      {{"--color", "red", "echo"}, kUsageError, {}, "grandstand: no option \"--color\"; did you mean \"--colour\"?\n"},
      {{"-c"}, kUsageError, {}, "grandstand: no option \"-c\"\n"},
      {{"--colour", "red", "--e\x1b"}, kUsageError, {"colour red"}, "grandstand: no option \"--e\\x1b\"\n"},
      {{"echo", "--colour", "red"}, 7, {"echo --colour red"}, ""},  // after the subcommand: its own
  };
  for (const Dispatch& d : cases) {
    // g_calls is shared by the tests of the table, so it has to be emptied before each dispatch.
    g_calls.clear();
    // The first element is the program's name and is counted: {"echo", "a", "b"} reaches dispatch
    // with a count of 4. No null pointer ends this array, so the count alone marks its end.
    std::vector<const char*> argv{"grandstand"};
    argv.insert(argv.end(), d.argv.begin(), d.argv.end());
    char* err = nullptr;
    std::size_t size = 0;
    // Collects the messages in memory. open_memstream allocates the buffer and sets `err` and
    // `size` when the stream is flushed or closed; the buffer is then the caller's to free.
    std::FILE* err_stream = open_memstream(&err, &size);
    const auto code = dispatch(kTestTable, static_cast<int>(argv.size()), argv.data(), stdout, err_stream);
    // Must come before `text` is built: until the close, `err` and `size` need not cover what was
    // written.
    std::fclose(err_stream);
    const std::string text(err, size);
    std::free(err);
    const std::string what = d.argv.empty() ? "" : d.argv[0];
    EXPECT_EQ(code, d.code) << what;
    EXPECT_EQ(g_calls, d.calls) << what;
    // Only a usage error may write anything, and then the help line comes last. For a bare "echo"
    // `said` is empty, so the text must be exactly kHelpLine; for a code of 7 or nullopt it must
    // be empty.
    EXPECT_EQ(text, code == kUsageError ? d.said + kHelpLine : "") << what;
  }
}

// The first break falls where it must: "grandstand paint" with its indent and the parts up to
// WALL... takes 62 columns, and a space with [--over-and-over-again] would make 86. The part moves
// whole to the next line, under the first argument. In the description "SIZE," would end at column
// 83 and --over-and-over-again at 82, so both move down, the latter unsplit at its hyphens.
TEST(CommandLine, TheUsageIsBrokenIntoLinesOf80ColumnsBetweenWholeParts) {
  // run_echo merely fills the entries, as this table is printed and not dispatched. The empty
  // argument text of --help checks that its line ends right after the name.
  static constexpr std::array<Subcommand, 2> kLong{{
      {"paint", "[--colour NAME] [--brush SIZE] WALL... [--over-and-over-again]",
       "paint each WALL in the colour --colour NAME names, with a brush of SIZE, over the paint that is there "
       "already, once; --over-and-over-again paints on until Ctrl-C",
       run_echo},
      {"--help", "", "show this text", run_echo},
  }};
  const CommandTable table{kTestOptions, kLong};
  char* out = nullptr;
  std::size_t size = 0;
  std::FILE* out_stream = open_memstream(&out, &size);
  print_usage(table, out_stream);
  std::fclose(out_stream);
  const std::string text(out, size);
  std::free(out);
  EXPECT_EQ(text,
            "usage: grandstand [OPTION...]            run the catalogue on the screen\n"
            "       grandstand paint [--colour NAME] [--brush SIZE] WALL...\n"
            "                        [--over-and-over-again]\n"
            "           paint each WALL in the colour --colour NAME names, with a brush of\n"
            "           SIZE, over the paint that is there already, once;\n"
            "           --over-and-over-again paints on until Ctrl-C\n"
            "       grandstand --help\n"
            "           show this text\n"
            "options:\n"
            "       --colour NAME\n"
            "           a colour\n");
}

// Runs the same command line twice, first with a settle step that accepts and then with one that
// refuses. The order in g_calls shows where the step falls: after the options, before the
// subcommand.
TEST(CommandLine, TheTablesSettleRunsAfterTheOptionsAndCanRefuseThem) {
  // Static, so that the lambda can read it without a capture; the loop sets it before each
  // dispatch.
  static bool refuse = false;
  const CommandTable table{kTestOptions, kTestSubcommands, [](std::FILE* err) {
                             // Recorded before the verdict, so a refusal can also be seen to have
                             // come after "colour red".
                             g_calls.push_back("settle");
                             if (refuse) std::fputs("grandstand: refused\n", err);
                             return !refuse;
                           }};
  for (const bool refused : {false, true}) {
    refuse = refused;
    g_calls.clear();
    char* err = nullptr;
    std::size_t size = 0;
    std::FILE* err_stream = open_memstream(&err, &size);
    const std::array<const char*, 5> argv{"grandstand", "--colour", "red", "echo", "x"};
    const auto code = dispatch(table, static_cast<int>(argv.size()), argv.data(), stdout, err_stream);
    std::fclose(err_stream);
    const std::string text(err, size);
    std::free(err);
    if (refused) {
      EXPECT_EQ(code, kUsageError);
      EXPECT_EQ(g_calls, (std::vector<std::string>{"colour red", "settle"})) << "no subcommand after a refusal";
      // A refusal is treated like a usage error: the step's own message, then the line that points
      // to --help.
      EXPECT_EQ(text, "grandstand: refused\n" + kHelpLine);
    } else {
      EXPECT_EQ(code, 7);
      EXPECT_EQ(g_calls, (std::vector<std::string>{"colour red", "settle", "echo x"}));
      EXPECT_EQ(text, "");
    }
  }
}

// Checks three functions without running the program: which directory is chosen, what is said of
// an unusable one, and the path of the card file in it.
TEST(CollectionDirectory, OptionOverVariableAndWhatIsWrongWithADirectory) {
  TempDir dir;
  // A path that exists but is no directory, for the faults below.
  write_file(dir.file("plain"), "x");
  // The first argument is the value of -C, the second that of the variable, null when it is not
  // set. With neither there is no chosen directory, which is told apart from an empty name by
  // nullopt.
  EXPECT_EQ(chosen_directory(std::nullopt, nullptr), std::nullopt);
  EXPECT_EQ(chosen_directory(std::nullopt, ""), std::nullopt) << "an empty variable is unset";
  EXPECT_EQ(chosen_directory(std::nullopt, "/v"), "/v");
  EXPECT_EQ(chosen_directory(std::string("/o"), "/v"), "/o") << "-C wins";
  EXPECT_EQ(chosen_directory(std::string("/o"), nullptr), "/o");
  // `said` is empty for a usable directory. `named_by` says where the name came from and shapes
  // the message: "-C" is followed by a space and the path, the variable by "=" and the path, as
  // the user would have typed them.
  struct Fault {
    std::string dir, named_by, said;
  };
  // Two wordings look alike but differ. "plain" exists and is a file, which gives "not a
  // directory" in lower case; "plain/x" leads through a file, so the lookup itself fails and the
  // system's text "Not a directory" is given.
  const Fault faults[] = {
      {dir.path(), "-C", ""},
      {dir.path() + "/", "GRANDSTAND_DIR", ""},
      {dir.file("none"), "-C", "-C " + dir.file("none") + ": no such directory"},
      {dir.file("none"), "GRANDSTAND_DIR", "GRANDSTAND_DIR=" + dir.file("none") + ": no such directory"},
      {dir.file("plain"), "-C", "-C " + dir.file("plain") + ": not a directory"},
      {dir.file("plain/x"), "-C", "-C " + dir.file("plain/x") + ": Not a directory"},
      {"", "-C", "-C: no directory named"},
  };
  for (const Fault& f : faults) EXPECT_EQ(directory_fault(f.dir, f.named_by), f.said) << f.dir;
  // A slash is added only where the directory's name does not already end in one.
  EXPECT_EQ(card_file_in("/a/b"), "/a/b/CARD.DAT");
  EXPECT_EQ(card_file_in("/a/b/"), "/a/b/CARD.DAT");
  EXPECT_EQ(card_file_in("rel"), "rel/CARD.DAT");
}

// ---------------------------------------------------------------- the program

struct Ran {
  // Stays -1 for a program that did not exit by itself, such as one ended by a signal. An exit
  // status lies between 0 and 255, so the two cannot be confused.
  int code = -1;
  std::string out, err;
};

// Runs the program in `dir` with `args`, standard input from /dev/null, and
// the variable GRANDSTAND_DIR set to `collection` when given (else unset).
Ran run_program(const std::string& dir, const std::vector<std::string>& args,
                const std::optional<std::string>& collection = std::nullopt) {
  // `dir` has to be an absolute path: the child opens these files after it has changed directory,
  // while the parent reads them from where it stands.
  const std::string out_path = dir + "/.out", err_path = dir + "/.err";
  const pid_t pid = ::fork();
  // The child either becomes the program or leaves through _exit. Returning from here would run
  // the rest of the test a second time in the copy, and exit would run the test process's exit
  // handlers.
  if (pid == 0) {
    // 127 marks a failed set-up. The tests expect 0, 1 or 2 from the program, so such a failure
    // does not pass for one of its answers.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    // Done in the child, so the test process keeps its own environment. Unsetting matters as much
    // as setting: a value inherited from the developer's shell would otherwise send the program to
    // another collection.
    if (collection ? ::setenv("GRANDSTAND_DIR", collection->c_str(), 1) != 0 : ::unsetenv("GRANDSTAND_DIR") != 0)
      ::_exit(127);
    // Standard error becomes a file and so is no terminal, which the import test counts on when it
    // expects no progress bar.
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out_path.c_str(), "w", stdout) ||
        !std::freopen(err_path.c_str(), "w", stderr))
      ::_exit(127);
    // execv wants pointers to non-const char but does not write through them, hence the casts. The
    // strings belong to `args`, which outlives the call, and a null pointer must end the list.
    std::vector<char*> argv{const_cast<char*>(GS_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(GS_PROGRAM, argv.data());
    ::_exit(127);
  }
  // The wait comes before the files are read, since the output is complete only once the program
  // has ended.
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ran r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read and then removed, so the next run in the same directory does not find the output of this
  // one.
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return r;
}

// Serves as the first line of input files and as the start of expected exports, so both sides use
// the same field order and the same CR LF line end.
const std::string kHeader = "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\r\n";

// Runs the built program, so the real table and its messages are checked, not the test table.
TEST(Program, WrongArgumentsAreNamedThenTheLineThatPointsToHelpAndExitCode2) {
  TempDir dir;
  const Ran help = run_program(dir.path(), {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("grandstand export [FILE.csv] [--by FIELD]"), std::string::npos);
  EXPECT_NE(help.out.find("grandstand totals [--by FIELD] [--csv]"), std::string::npos);
  EXPECT_NE(help.out.find("-C DIR"), std::string::npos);
  EXPECT_NE(help.out.find("grandstand import FILE.csv [--ignore-column NAME]...\n"
                          "                         [--ignore-unknown-columns] [--transliterate]\n"),
            std::string::npos);
  // rfind with position 0 looks at the start alone, which makes this a test for a prefix.
  ASSERT_EQ(help.out.rfind("usage: grandstand", 0), 0u);
  std::size_t lines = 0;
  // Steps from line to line. `end - from` is the length without the newline, so a line of exactly
  // 80 characters passes. A last line without a newline stops the test at the assertion, before
  // `end` is used.
  for (std::size_t from = 0, end = 0; from < help.out.size(); from = end + 1, ++lines) {
    end = help.out.find('\n', from);
    ASSERT_NE(end, std::string::npos) << "the usage ends its last line";
    EXPECT_LE(end - from, 80u) << help.out.substr(from, end - from);
  }
  // A lower bound, so that the loop above cannot pass on a usage text that is almost empty.
  EXPECT_GE(lines, 20u);
  const std::string fields = "one of SPORT, NAME, TEAM, POSITION, YEAR, BRAND, VALUE";
  struct Wrong {
    std::vector<std::string> args;
    std::string said;  // the line before the one that points to --help
  };
  // The last two rows give the same fault with and without a subcommand: a directory that does not
  // exist is reported before the screen would start.
  const Wrong cases[] = {
      {{"bogus"}, "grandstand: no command \"bogus\""},
      {{"total"}, "grandstand: no command \"total\"; did you mean \"totals\"?"},
      {{"--printr", "x"}, "grandstand: no option \"--printr\"; did you mean \"--printer\"?"},
      {{"--help", "x"}, "grandstand --help: x: --help takes no argument"},
      {{"--version", "x"}, "grandstand --version: x: --version takes no argument"},
      {{"import"}, "grandstand import: no FILE.csv named"},
      {{"import", "a.csv", "b.csv"}, "grandstand import: two files named, a.csv and b.csv; import reads one"},
      {{"import", "a.csv", "--ignore-column"}, "grandstand import: --ignore-column needs the NAME of a column"},
      {{"import", "a.csv", "--ignore-column", "team"},
       "grandstand import: --ignore-column team: TEAM is a card field; only a column that is none can be ignored"},
      {{"import", "--skip", "a.csv"},
       "grandstand import: --skip: no such option; import takes --ignore-column NAME, --ignore-unknown-columns and "
       "--transliterate"},
      {{"import", "a.csv", "--ignore-colum", "x"},
       "grandstand import: --ignore-colum: no such option; did you mean \"--ignore-column\"?"},
      {{"export", "--by"}, "grandstand export: --by needs a FIELD, " + fields},
      {{"export", "--by", "sports"}, "grandstand export: --by sports: no such field; FIELD is " + fields},
      {{"export", "--by", "COLOUR"}, "grandstand export: --by COLOUR: no such field; FIELD is " + fields},
      {{"export", "--by", "team", "--by", "name"}, "grandstand export: --by is given twice"},
      {{"export", "a.csv", "b.csv"}, "grandstand export: two files named, a.csv and b.csv; export writes one"},
      {{"export", "--sort"}, "grandstand export: --sort: no such option; export takes --by FIELD"},
      {{"export", "--bye", "team"}, "grandstand export: --bye: no such option; did you mean \"--by\"?"},
      {{"totals", "--by"}, "grandstand totals: --by needs a FIELD, " + fields},
      {{"totals", "--by", "sports"}, "grandstand totals: --by sports: no such field; FIELD is " + fields},
      {{"totals", "--by", "team", "--by", "name"}, "grandstand totals: --by is given twice"},
      {{"totals", "--sum"}, "grandstand totals: --sum: no such option; totals takes --by FIELD and --csv"},
      {{"totals", "--cvs"}, "grandstand totals: --cvs: no such option; did you mean \"--csv\"?"},
      {{"totals", "a.csv"}, "grandstand totals: a.csv: totals names no file; it adds up the card file"},
      {{"-C"}, "grandstand: -C needs a DIR"},
      {{"--printer"}, "grandstand: --printer needs a DEST"},
      {{"--printer", "raw:", "totals"}, "grandstand: --printer: raw: needs a queue name (raw:QUEUE)"},
      {{"-C", "nowhere", "totals"}, "grandstand: -C nowhere: no such directory"},
      {{"-C", "nowhere"}, "grandstand: -C nowhere: no such directory"},
  };
  for (const Wrong& w : cases) {
    const Ran r = run_program(dir.path(), w.args);
    EXPECT_EQ(r.code, 2) << w.args[0];
    EXPECT_EQ(r.err, w.said + "\n" + kHelpLine) << "the line, then the line that points to --help";
    EXPECT_EQ(r.out, "");
  }
  // None of the wrong command lines may have left a card file behind, those that began with import
  // or export included.
  EXPECT_FALSE(gs::testing::file_exists(dir.file("CARD.DAT")));
  const Ran version = run_program(dir.path(), {"--version"});
  EXPECT_EQ(version.code, 0);
  // Just the start is compared, so what follows the name may change without breaking the test.
  EXPECT_EQ(version.out.rfind("grandstand (GRANDSTAND FILER) ", 0), 0u);
}

TEST(Program, AColumnThatIsNoFieldAddsNothingUnlessItIsToBeIgnored) {
  TempDir dir;
  // Two of the three columns are no card fields. "SPORTS" is close enough to SPORT for a
  // suggestion; "Notes" is close to nothing, so its message lists the fields instead.
  write_file(dir.file("in.csv"), "SPORTS,NAME,Notes\r\nGolf,Amy,x\r\n");
  const std::string typo =
      "grandstand: in.csv, line 1, column 1: \"SPORTS\" is not a card field; the nearest is SPORT\n";
  const std::string notes =
      "grandstand: in.csv, line 1, column 3: \"Notes\" is not a card field; the fields are SPORT, NAME, TEAM, "
      "POSITION, YEAR, BRAND, VALUE\n";
  const std::string how =
      "grandstand: in.csv: no card added; to import without such a column give --ignore-column NAME, or "
      "--ignore-unknown-columns for all of them\n";
  const std::string ignored_sports = "grandstand: in.csv: column 1 \"SPORTS\" is not a card field; it is ignored\n";
  const std::string ignored_notes = "grandstand: in.csv: column 3 \"Notes\" is not a card field; it is ignored\n";
  const Ran refused = run_program(dir.path(), {"import", "in.csv"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, typo + notes + how);
  EXPECT_EQ(refused.out, "");
  // Ignoring one unknown column does not excuse the other. Both are still reported in column
  // order, the ignored one with its own wording, and the import as a whole is refused.
  const Ran one = run_program(dir.path(), {"import", "--ignore-column", "Notes", "in.csv"});
  EXPECT_EQ(one.code, 1);
  EXPECT_EQ(one.err, typo + ignored_notes + how);
  EXPECT_EQ(run_program(dir.path(), {"export"}).out, kHeader) << "no card added";
  // The names are given in lower case and after the file, which shows that neither the case of a
  // column's name nor the place of the option matters.
  const Ran both = run_program(dir.path(),
                               {"import", "in.csv", "--ignore-column", "notes", "--ignore-column", "sports"});
  EXPECT_EQ(both.code, 0);
  EXPECT_EQ(both.err, ignored_sports + ignored_notes);
  EXPECT_EQ(both.out, "1 card added\n");
  const Ran all = run_program(dir.path(), {"import", "in.csv", "--ignore-unknown-columns"});
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.err, ignored_sports + ignored_notes);
  // Two imports succeeded, so Amy is there twice: equal cards are not merged. "Golf" stood under
  // the ignored SPORTS column and is lost, so SPORT stays empty.
  EXPECT_EQ(run_program(dir.path(), {"export"}).out, kHeader + ",Amy,,,,,\r\n,Amy,,,,,\r\n");
}

TEST(Program, ImportCreatesTheCardFileAndExportWritesItByAnyFieldName) {
  TempDir dir;
  // Export reads and does not create: without a card file it reports the fact and leaves the
  // directory as it was.
  EXPECT_EQ(run_program(dir.path(), {"export"}).err, "grandstand: CARD: FILE NOT FOUND\n");
  EXPECT_FALSE(gs::testing::file_exists(dir.file("CARD.DAT")));
  // Zed comes first and amy is in lower case on purpose. By name amy must precede Zed, though "Z"
  // sorts before "a" by byte value, so the order ignores case. Without --by the cards come out as
  // they were added. The values 2 and 1 return as 2.00 and 1.00.
  write_file(dir.file("in.csv"), kHeader + "Golf,Zed,,,,,2\r\nGolf,amy,,,,,1\r\n");
  const Ran import = run_program(dir.path(), {"import", "in.csv"});
  EXPECT_EQ(import.code, 0);
  EXPECT_EQ(import.out, "2 cards added\n");
  EXPECT_EQ(import.err, "") << "no progress bar when standard error is not a terminal";
  const Ran by_name = run_program(dir.path(), {"export", "--by", "name"});
  EXPECT_EQ(by_name.code, 0);
  EXPECT_EQ(by_name.out, kHeader + "Golf,amy,,,,,1.00\r\nGolf,Zed,,,,,2.00\r\n");
  EXPECT_EQ(run_program(dir.path(), {"export", "out.csv"}).code, 0);
  EXPECT_EQ(read_file(dir.file("out.csv")), kHeader + "Golf,Zed,,,,,2.00\r\nGolf,amy,,,,,1.00\r\n");
  // Never over the card file itself.
  const std::string card_file = read_file(dir.file("CARD.DAT"));
  // The contents before and after are compared as well as the message, since opening the file for
  // writing could already have emptied it.
  const Ran onto = run_program(dir.path(), {"export", "CARD.DAT"});
  EXPECT_EQ(onto.code, 1);
  EXPECT_EQ(onto.err, "grandstand: CARD.DAT is the card file itself; nothing written\n");
  EXPECT_EQ(read_file(dir.file("CARD.DAT")), card_file);
  // A file that cannot be read.
  const Ran missing = run_program(dir.path(), {"import", "nothing.csv"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "grandstand: nothing.csv: No such file or directory\n");
}

// Damages a card file from outside the program by opening it directly as an SQLite database. It
// returns void because the ASSERT macros need that, and closes the database so that the next run
// of the program finds it free.
void drop_index(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX card_by_team", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Follows the exit code of check through the damage: 1 while the index is gone, 0 after rebuild
// has put it back, and 2 when the arguments themselves are wrong.
TEST(Program, CheckAndRebuildRunFromTheCommandLine) {
  TempDir dir;
  write_file(dir.file("in.csv"), kHeader + "Golf,A,Cubs,,,,\r\n");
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
  write_file(dir.file("in.csv"), kHeader + "Golf,A,Cubs,,,,\r\n");
  ASSERT_EQ(run_program(dir.path(), {"import", "in.csv"}).code, 0);
  drop_index(dir.file("CARD.DAT"));
  const Ran rebuilt = run_program(dir.path(), {"export", "--by", "TEAM"});
  EXPECT_EQ(rebuilt.code, 0);
  // The notice goes to standard error, so the exported CSV on standard output stays clean for a
  // pipe or a file.
  EXPECT_EQ(rebuilt.err, "grandstand: REBUILDING KEY FILES FOR CARD\n");
  EXPECT_EQ(rebuilt.out, kHeader + "Golf,A,Cubs,,,,\r\n");
  // An empty standard error means that no second rebuild took place: the first one was written to
  // the card file.
  EXPECT_EQ(run_program(dir.path(), {"export"}).err, "") << "the index is there again";
  // A read-only file whose index is missing opens read-only, as OPEN reports
  // before it looks for the indexes: nothing is rebuilt, the export reads it.
  drop_index(dir.file("CARD.DAT"));
  ASSERT_EQ(::chmod(dir.file("CARD.DAT").c_str(), 0444), 0);
  const Ran unrebuilt = run_program(dir.path(), {"export", "--by", "TEAM"});
  EXPECT_EQ(unrebuilt.code, 0);
  EXPECT_EQ(unrebuilt.err, "");
  EXPECT_EQ(unrebuilt.out, kHeader + "Golf,A,Cubs,,,,\r\n");
  // Import refuses a read-only file with OPEN's text.
  ASSERT_EQ(::chmod(dir.file("CARD.DAT").c_str(), 0644), 0);
  // With the file writable again, this export puts back the index dropped above. The import that
  // follows then meets a file whose one trouble is that it is read-only.
  ASSERT_EQ(run_program(dir.path(), {"export"}).code, 0);
  ASSERT_EQ(::chmod(dir.file("CARD.DAT").c_str(), 0444), 0);
  const Ran read_only = run_program(dir.path(), {"import", "in.csv"});
  EXPECT_EQ(read_only.code, 1);
  EXPECT_EQ(read_only.err, "grandstand: CARD: FILE OPENED READ-ONLY\n");
  EXPECT_EQ(run_program(dir.path(), {"export"}).out, kHeader + "Golf,A,Cubs,,,,\r\n") << "export reads it";
}

}  // namespace
}  // namespace gs::app

namespace gs::app {
namespace {

// Totals must group without regard to case and add exactly to the cent.
TEST(Program, TotalsCountAndAddUpTheCardFile) {
  TempDir dir;
  const Ran none = run_program(dir.path(), {"totals"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "grandstand: CARD: FILE NOT FOUND\n");
  EXPECT_FALSE(gs::testing::file_exists(dir.file("CARD.DAT"))) << "totals makes no card file";
  // "Golf" and "golf" fall into one group under the first spelling, 999.99 + 999.99 = 1999.98. The
  // card without a sport is counted under "(none)", and its 0.05 brings the total to 2000.03.
  write_file(dir.file("in.csv"), kHeader + "Golf,Zed,,,,,999.99\r\ngolf,amy,,,,,999.99\r\n,Blank,,,,,0.05\r\n");
  ASSERT_EQ(run_program(dir.path(), {"import", "in.csv"}).code, 0);
  const Ran plain = run_program(dir.path(), {"totals", "--by", "Sport"});
  EXPECT_EQ(plain.code, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out,
            "SPORT   CARDS    VALUE\n"
            "Golf        2  1999.98\n"
            "(none)      1     0.05\n"
            "TOTAL       3  2000.03\n");
  // Without --by there is a single row for the whole file, so the CSV has no column for a group
  // and no TOTAL row.
  const Ran csv = run_program(dir.path(), {"totals", "--csv"});
  EXPECT_EQ(csv.code, 0);
  EXPECT_EQ(csv.out, "CARDS,VALUE\r\n3,2000.03\r\n");
}

// Each subcommand run from `cwd` on the collection in `collection`, named
// by -C (`by_option`) or GRANDSTAND_DIR: CARD.DAT there, CSV files here.
void every_subcommand_on(const std::string& cwd, const std::string& collection, bool by_option,
                         const std::string& decoy) {
  // Takes the arguments by value because it may add to them. -C goes in front: what follows the
  // subcommand's name belongs to the subcommand.
  auto run = [&](std::vector<std::string> args) {
    if (by_option) args.insert(args.begin(), {"-C", collection});
    // With -C the variable names a decoy, which -C must win over.
    return run_program(cwd, args, by_option ? std::optional<std::string>(decoy) : collection);
  };
  // Names the way the collection was given in each failure message, as the same checks run for
  // both.
  SCOPED_TRACE(by_option ? "-C" : "GRANDSTAND_DIR");
  write_file(cwd + "/in.csv", kHeader + "Golf,Amy,,,,,12.50\r\n");
  const Ran import = run({"import", "in.csv"});
  ASSERT_EQ(import.code, 0) << import.err;
  EXPECT_TRUE(gs::testing::file_exists(collection + "/CARD.DAT"));
  // The collection's directory decides where the card file goes and not where the CSV files are;
  // in.csv and out.csv are still found from `cwd`.
  EXPECT_FALSE(gs::testing::file_exists(cwd + "/CARD.DAT"));
  ASSERT_EQ(run({"export", "out.csv"}).code, 0);
  EXPECT_EQ(read_file(cwd + "/out.csv"), kHeader + "Golf,Amy,,,,,12.50\r\n") << "the export's file is the user's";
  EXPECT_EQ(run({"totals"}).out, "CARDS  VALUE\n    1  12.50\n");
  const Ran check = run({"check"});
  EXPECT_EQ(check.code, 0);
  EXPECT_EQ(check.out, collection + "/CARD.DAT: no damage found\n");
  const Ran rebuild = run({"rebuild"});
  EXPECT_EQ(rebuild.code, 0);
  // Ends at the dot after CARD.DAT because the rest of the kept file's name is not fixed here. The
  // comparison below therefore takes just as many characters of the output as this text has.
  const std::string rebuilt = collection + "/CARD.DAT: key files rebuilt from the card table: 1 card kept; " +
                              "the old file is kept as " + collection + "/CARD.DAT.";
  EXPECT_EQ(rebuild.out.substr(0, rebuilt.size()), rebuilt) << rebuild.out;
  ::unlink((collection + "/CARD.DAT").c_str());
}

TEST(Program, DashCAndGrandstandDirNameTheCollectionForEverySubcommand) {
  TempDir cwd, collection, decoy;
  // Both calls use the same directories. That works because the helper removes CARD.DAT at its
  // end, so the second import starts a new file and again finds one card to count.
  every_subcommand_on(cwd.path(), collection.path(), /*by_option=*/true, decoy.path());
  EXPECT_FALSE(gs::testing::file_exists(decoy.file("CARD.DAT"))) << "-C wins over GRANDSTAND_DIR";
  every_subcommand_on(cwd.path(), collection.path(), /*by_option=*/false, decoy.path());
  // -C wins even over a variable that names no directory.
  EXPECT_EQ(run_program(cwd.path(), {"-C", collection.path(), "totals"}, cwd.file("nowhere")).err,
            "grandstand: CARD: FILE NOT FOUND\n");
  // A variable that names no directory is an error, whatever is run.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"totals"}, std::vector<std::string>{}}) {
    // The empty argument list would otherwise start the screen; here it must end with the same
    // error as totals does.
    const Ran bad = run_program(cwd.path(), args, cwd.file("nowhere"));
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "grandstand: GRANDSTAND_DIR=" + cwd.file("nowhere") + ": no such directory\n" + kHelpLine);
  }
}

}  // namespace
}  // namespace gs::app
