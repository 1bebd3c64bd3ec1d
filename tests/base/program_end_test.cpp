#include "base/program_end.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_end.h"
#include "support/temp_dir.h"

namespace gs::base {
namespace {

std::vector<std::string> g_ran;

void note_a(void*) { g_ran.push_back("a"); }
void note_b(void*) { g_ran.push_back("b"); }
void stop_inside(void*) {
  g_ran.push_back("stopping");
  orderly_stop({"ERROR IN PRINT", 29, "WRITE FAULT", ""});
}
int g_shown = 0;
void count_shown(const FatalReport&) { ++g_shown; }
void fail_while_shown(const FatalReport&) { orderly_stop({"ERROR IN SHOW", 30, "READ FAULT", ""}); }

class ProgramEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ran.clear();
    set_error_log_path(dir.file("CARD.ERR"));
  }
  void TearDown() override {
    set_halt_presenter(nullptr);
    run_clean_ups();
  }
  // Destroyed only after TearDown, so the log's directory still exists while leftover clean-ups
  // run.
  gs::testing::TempDir dir;
};

TEST_F(ProgramEndTest, EveryWayOutRunsTheCleanUpsOnceNewestFirst) {
  struct Case {
    const char* name;
    int (*body)();
    int code;
  };
  const Case cases[] = {
      {"normal end", [] { return 3; }, 3},
      {"END_PROGRAM", []() -> int { end_program(0); }, 0},
      {"orderly stop",
       []() -> int {
         orderly_stop({"ERROR IN ADD", 29, "WRITE FAULT", ""});
       },
       kFatalExitCode},
  };
  for (const Case& c : cases) {
    g_ran.clear();
    add_clean_up(note_a, nullptr);
    add_clean_up(note_b, nullptr);
    EXPECT_EQ(run_program(c.body), c.code) << c.name;
    EXPECT_EQ(g_ran, (std::vector<std::string>{"b", "a"})) << c.name;
    run_clean_ups();  // nothing is left to run twice
    EXPECT_EQ(g_ran.size(), 2u) << c.name;
    EXPECT_FALSE(stopping()) << c.name;
  }
}

TEST_F(ProgramEndTest, ARemovedCleanUpDoesNotRun) {
  add_clean_up(note_a, nullptr);
  const int b = add_clean_up(note_b, nullptr);
  remove_clean_up(b);
  EXPECT_EQ(gs::testing::program_end_code([] { end_program(0); }), 0);
  EXPECT_EQ(g_ran, std::vector<std::string>{"a"});
}

TEST_F(ProgramEndTest, ASecondFatalErrorWhileTheFirstIsShownLogsBothAndStillCleansUp) {
  add_clean_up(note_a, nullptr);
  set_halt_presenter(fail_while_shown);
  EXPECT_EQ(gs::testing::program_end_code([] {
              orderly_stop({"ERROR IN NEXT", 30, "READ FAULT", ""});
            }),
            kFatalExitCode);
  EXPECT_EQ(g_ran, std::vector<std::string>{"a"});
  const std::string log = gs::testing::read_file(dir.file("CARD.ERR"));
  EXPECT_NE(log.find("ERROR IN NEXT: 30 READ FAULT"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR IN SHOW: 30 READ FAULT"), std::string::npos) << log;
  EXPECT_LT(log.find("ERROR IN NEXT"), log.find("ERROR IN SHOW"));
}

TEST_F(ProgramEndTest, ACleanUpThatStopsDoesNotKeepTheOthersFromRunning) {
  add_clean_up(note_a, nullptr);
  add_clean_up(stop_inside, nullptr);
  add_clean_up(note_b, nullptr);
  EXPECT_EQ(gs::testing::program_end_code([] { end_program(0); }), kFatalExitCode);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"b", "stopping", "a"}));
  EXPECT_NE(gs::testing::read_file(dir.file("CARD.ERR")).find("ERROR IN PRINT: 29 WRITE FAULT"), std::string::npos);
}

TEST_F(ProgramEndTest, AStopRaisedByACleanUpShowsNoWindow) {
  // The clean-ups may have given the terminal back already: the stop is
  // logged, and the program ends with 255 without waiting for a key.
  g_shown = 0;
  set_halt_presenter(count_shown);
  add_clean_up(stop_inside, nullptr);
  EXPECT_EQ(gs::testing::program_end_code([] { end_program(0); }), kFatalExitCode);
  EXPECT_EQ(g_shown, 0);
  EXPECT_EQ(gs::testing::program_end_code([] {
              orderly_stop({"ERROR IN NEXT", 30, "READ FAULT", ""});
            }),
            kFatalExitCode);
  EXPECT_EQ(g_shown, 1) << "a stop of the program's own is shown";
}

// The error log is appended only to a regular file: a FIFO (which would
// hold the stop up until someone read it), a directory or a device by its
// name is left alone, and the stop still shows its report and puts it on
// standard error.
TEST_F(ProgramEndTest, AnErrorLogThatIsNoRegularFileIsNotWrittenAndTheReportGoesToStandardError) {
  struct Case {
    const char* name;
    std::string why;
  };
  ASSERT_EQ(::mkfifo(dir.file("FIFO.ERR").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("DIR.ERR").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.file("NULL.ERR").c_str()), 0);
  for (const Case& c :
       {Case{"FIFO.ERR", "a FIFO"}, Case{"DIR.ERR", "a directory"}, Case{"NULL.ERR", "a character device"}}) {
    SCOPED_TRACE(c.name);
    set_error_log_path(dir.file(c.name));
    std::string why;
    EXPECT_FALSE(append_error_log({"ERROR IN ADD", 29, "WRITE FAULT", ""}, &why));
    EXPECT_EQ(why, c.why);
    g_shown = 0;
    set_halt_presenter(count_shown);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(gs::testing::program_end_code([] {
                orderly_stop({"ERROR IN ADD", 29, "WRITE FAULT", "disk"});
              }),
              kFatalExitCode);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_shown, 1);
    EXPECT_EQ(err, "grandstand: ERROR IN ADD: 29 WRITE FAULT (disk) [not in the error log " + dir.file(c.name) + ": " +
                       c.why + "]\n");
  }
  struct stat st {};
  EXPECT_TRUE(::stat(dir.file("FIFO.ERR").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  // A regular file takes the report, and nothing goes to standard error.
  set_error_log_path(dir.file("CARD.ERR"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(gs::testing::program_end_code([] {
              orderly_stop({"ERROR IN ADD", 29, "WRITE FAULT", ""});
            }),
            kFatalExitCode);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(gs::testing::read_file(dir.file("CARD.ERR")).find("ERROR IN ADD: 29 WRITE FAULT"), std::string::npos);
}

// A report says its fault once: the code and its text, or the text alone
// for a fault that has no code (a printer's), in the error log and, when
// the log cannot take it, on standard error.
TEST_F(ProgramEndTest, AReportSaysItsFaultOnceWithItsCodeOrWithoutOne) {
  struct Case {
    FatalReport report;
    std::string line;  // after the time stamp
  };
  const Case cases[] = {
      {{"ERROR IN ADD", 39, "DISK FULL", ""}, "ERROR IN ADD: 39 DISK FULL"},
      {{"ERROR IN PRINT", 0, "x.prn: NO SUCH FILE OR DIRECTORY", "the user chose Abort"},
       "ERROR IN PRINT: x.prn: NO SUCH FILE OR DIRECTORY (the user chose Abort)"},
  };
  ASSERT_EQ(::mkfifo(dir.file("FIFO.ERR").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    set_error_log_path(dir.file("CARD.ERR"));
    ::unlink(dir.file("CARD.ERR").c_str());
    EXPECT_EQ(gs::testing::program_end_code([&] { orderly_stop(c.report); }), kFatalExitCode);
    const std::string log = gs::testing::read_file(dir.file("CARD.ERR"));
    ASSERT_EQ(log.size(), std::string("2027-01-03 14:33:00 ").size() + c.line.size() + 1) << log;
    EXPECT_EQ(log.substr(20), c.line + "\n");
    set_error_log_path(dir.file("FIFO.ERR"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(gs::testing::program_end_code([&] { orderly_stop(c.report); }), kFatalExitCode);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "grandstand: " + c.line + " [not in the error log " + dir.file("FIFO.ERR") + ": a FIFO]\n");
  }
}

}  // namespace
}  // namespace gs::base
