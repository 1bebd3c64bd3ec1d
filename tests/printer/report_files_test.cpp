// A directory destination, file:DIR/ or pdf:DIR/: each report in a file of
// its own, named by the report and the time, never over an earlier file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/own_files.h"
#include "printer/printer.h"
#include "reports/report_fixture.h"
#include "reports/report_procedures.h"
#include "support/recorded_file_system.h"
#include "terminal/cp437.h"

namespace gs::reports::test {
namespace {

// The time the tests' clock shows.
printer::LocalTime g_now{2026, 12, 24, 15, 30};
printer::LocalTime test_clock() { return g_now; }

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReportFileName, TheReportInLowerCaseTheDateTheMinuteAndTheNumberAfterTheFirst) {
  struct Case {
    const char* report;
    printer::LocalTime time;
    int nth;
    const char* extension;
    const char* name;
  };
  const Case cases[] = {
      {"SPORT", {2026, 12, 24, 15, 30}, 1, ".pdf", "sport-2026-12-24-1530.pdf"},
      {"POSITION", {2027, 1, 2, 3, 4}, 1, ".txt", "position-2027-01-02-0304.txt"},
      {"VALUE", {2026, 12, 24, 0, 0}, 2, ".pdf", "value-2026-12-24-0000-2.pdf"},
      {"BRAND", {2026, 12, 24, 23, 59}, 12, ".txt", "brand-2026-12-24-2359-12.txt"},
      {"a b/c", {2026, 1, 1, 9, 5}, 1, ".txt", "a-b-c-2026-01-01-0905.txt"},
      {"", {2026, 1, 1, 9, 5}, 1, ".pdf", "report-2026-01-01-0905.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(printer::report_file_name(c.report, c.time, c.nth, c.extension), c.name) << c.report;
}

TEST(ReportFileName, OnlyAPathEndingInASlashOfAFileDestinationIsADirectory) {
  using Kind = printer::Destination::Kind;
  struct Case {
    Kind kind;
    const char* name;
    bool directory;
  };
  for (const Case& c :
       {Case{Kind::File, "out/", true}, Case{Kind::Pdf, "/tmp/", true}, Case{Kind::File, "out", false},
        Case{Kind::Pdf, "out.pdf", false}, Case{Kind::Queue, "q/", false}, Case{Kind::RawQueue, "q/", false}}) {
    const printer::Destination d{c.kind, c.name, nullptr};
    EXPECT_EQ(d.directory(), c.directory) << d.text();
  }
}

class ReportFiles : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    g_now = {2026, 12, 24, 15, 30};
    printer::set_clock(test_clock);
    ASSERT_EQ(::mkdir(reports_.c_str(), 0777), 0);
  }
  void TearDown() override {
    printer::set_clock(nullptr);
    ReportTest::TearDown();
  }
  // What the report printed by `print` is at the named destination of
  // `kind` (file:PATH or pdf:PATH, PATH a new file in the test's directory).
  std::string printed_to(const std::string& kind, void (*print)()) {
    const std::string path = dir_.file("named." + kind);
    ::unlink(path.c_str());
    print_to(kind + ":" + path);
    print();
    return gs::testing::read_file(path);
  }
  const std::string reports_ = dir_.file("reports");
};

// Each report to a directory holds exactly the bytes that the named file
// of the same kind takes for that one report.
TEST_F(ReportFiles, EachReportIsAFileOfItsOwnWithTheBytesOfTheNamedDestination) {
  make_cards(kAab);
  struct Case {
    const char* kind;
    void (*print)();
    const char* name;
  };
  const Case cases[] = {
      {"file", report_by_sport, "sport-2026-12-24-1530.txt"},
      {"file", report_by_value, "value-2026-12-24-1530.txt"},
      {"pdf", report_by_name, "name-2026-12-24-1530.pdf"},
      {"pdf", report_by_position, "position-2026-12-24-1530.pdf"},
  };
  std::vector<std::string> expected_names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = printed_to(c.kind, c.print);
    ASSERT_FALSE(expected.empty());
    print_to(std::string(c.kind) + ":" + reports_ + "/");
    c.print();
    expected_names.push_back(c.name);
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(names_in(reports_), expected_names);
    EXPECT_EQ(gs::testing::read_file(reports_ + "/" + c.name), expected);
  }
  EXPECT_EQ(printed_to("file", report_by_sport), golden_file("aab.txt"));
}

// Reports in the same minute take the next number; a name that is there
// already, whatever it is, is never opened: not a file, not a link.
TEST_F(ReportFiles, ReportsInTheSameMinuteAreNumberedAndNothingThereIsReplaced) {
  make_cards(kAab);
  const std::string first = reports_ + "/sport-2026-12-24-1530.txt";
  const std::string elsewhere = dir_.file("elsewhere.txt");
  gs::testing::write_file(first, "printed before");
  gs::testing::write_file(elsewhere, "not a report");
  // The second name is a link to a file outside, the fourth a dangling link.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (reports_ + "/sport-2026-12-24-1530-2.txt").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.file("nothing").c_str(), (reports_ + "/sport-2026-12-24-1530-4.txt").c_str()), 0);
  print_to("file:" + reports_ + "/");
  report_by_sport();
  report_by_sport();
  EXPECT_EQ(gs::testing::read_file(first), "printed before");
  EXPECT_EQ(gs::testing::read_file(elsewhere), "not a report");
  EXPECT_FALSE(gs::testing::file_exists(dir_.file("nothing")));
  EXPECT_EQ(gs::testing::read_file(reports_ + "/sport-2026-12-24-1530-3.txt"), golden_file("aab.txt"));
  EXPECT_EQ(gs::testing::read_file(reports_ + "/sport-2026-12-24-1530-5.txt"), golden_file("aab.txt"));
  // The next minute starts again without a number.
  g_now.minute = 31;
  report_by_sport();
  EXPECT_EQ(gs::testing::read_file(reports_ + "/sport-2026-12-24-1531.txt"), golden_file("aab.txt"));
  EXPECT_EQ(names_in(reports_), (std::vector<std::string>{"sport-2026-12-24-1530-2.txt", "sport-2026-12-24-1530-3.txt",
                                                          "sport-2026-12-24-1530-4.txt", "sport-2026-12-24-1530-5.txt",
                                                          "sport-2026-12-24-1530.txt", "sport-2026-12-24-1531.txt"}));
}

// A job cancelled takes its file away again; one finished or kept leaves
// it; nothing is written beside it.
TEST_F(ReportFiles, AJobCancelledRemovesItsFileAndOneFinishedOrKeptStays) {
  for (const char* kind : {"file", "pdf"}) {
    SCOPED_TRACE(kind);
    auto d = printer::parse_destination(std::string(kind) + ":" + reports_ + "/");
    ASSERT_TRUE(gs::testing::succeeded(d));
    const std::string extension = std::string(kind) == "pdf" ? ".pdf" : ".txt";
    {
      auto job = printer::open_printer(*d, "t", terminal::cp437_table(), "YEAR");
      ASSERT_TRUE(gs::testing::succeeded(job->write("a line\r\n", std::string("\0\0\0\0\0\0\1\1", 8))));
      EXPECT_TRUE(job->started());
      job->cancel();
    }
    EXPECT_EQ(names_in(reports_), std::vector<std::string>{});
    for (const bool keep : {false, true}) {
      auto job = printer::open_printer(*d, "t", terminal::cp437_table(), "YEAR");
      ASSERT_TRUE(gs::testing::succeeded(job->write("a line\r\n", std::string("\0\0\0\0\0\0\1\1", 8))));
      if (keep)
        job->keep();
      else
        ASSERT_TRUE(gs::testing::succeeded(job->finish()));
    }
    const std::string first = reports_ + "/year-2026-12-24-1530" + extension;
    const std::string second = reports_ + "/year-2026-12-24-1530-2" + extension;
    EXPECT_EQ(names_in(reports_),
              (std::vector<std::string>{"year-2026-12-24-1530-2" + extension, "year-2026-12-24-1530" + extension}));
    // The kept job holds what was taken (a PDF's last page and trailer go
    // out only when the job is finished).
    for (const std::string& file : {first, second}) {
      const std::string bytes = gs::testing::read_file(file);
      if (extension == ".txt") {
        EXPECT_EQ(bytes, "a line\r\n") << file;
      } else {
        EXPECT_TRUE(bytes.starts_with("%PDF-")) << file;
      }
    }
    if (extension == ".pdf") {
      EXPECT_TRUE(gs::testing::read_file(first).ends_with("%%EOF\n"));
    }
    ::unlink(first.c_str());
    ::unlink(second.c_str());
  }
}

// A job is written under a hidden name of its own ending ".partial" and
// takes the report's name, of the minute its first bytes came, only when
// it is finished: until then nothing in the directory has a report's name.
// Its first write, a thousand lines of 100 letters (fifteen PDF pages), is
// more than the file's buffer holds, so the hidden file has bytes by the
// second.
TEST_F(ReportFiles, AJobTakesTheReportsNameOfItsFirstMinuteOnlyWhenFinished) {
  std::string lines, line_controls;
  for (int i = 0; i < 1000; ++i) {
    lines += std::string(100, 'x') + "\r\n";
    line_controls += std::string(100, '\0') + "\1\1";
  }
  for (const char* kind : {"file", "pdf"}) {
    SCOPED_TRACE(kind);
    g_now = {2026, 12, 24, 15, 30};
    auto d = printer::parse_destination(std::string(kind) + ":" + reports_ + "/");
    ASSERT_TRUE(gs::testing::succeeded(d));
    const std::string name = std::string("year-2026-12-24-1530") + (std::string(kind) == "pdf" ? ".pdf" : ".txt");
    auto job = printer::open_printer(*d, "t", terminal::cp437_table(), "YEAR");
    ASSERT_TRUE(gs::testing::succeeded(job->write(lines, line_controls)));
    g_now.minute = 31;
    ASSERT_TRUE(gs::testing::succeeded(job->write("a line\r\n", std::string("\0\0\0\0\0\0\1\1", 8))));
    const std::vector<std::string> writing = names_in(reports_);
    ASSERT_EQ(writing.size(), 1u);
    const std::string prefix = "." + name + ".", suffix = ".partial";
    EXPECT_TRUE(writing[0].starts_with(prefix) && writing[0].ends_with(suffix) &&
                writing[0].size() == prefix.size() + 12 + suffix.size())
        << writing[0];
    EXPECT_GT(gs::testing::read_file(reports_ + "/" + writing[0]).size(), 0u);
    ASSERT_TRUE(gs::testing::succeeded(job->finish()));
    EXPECT_EQ(names_in(reports_), std::vector<std::string>{name});
    ::unlink((reports_ + "/" + name).c_str());
  }
}

// The next job in the directory removes the files that jobs killed on the
// way left (regular files of their pattern that nobody holds), and nothing
// else that looks like them.
TEST_F(ReportFiles, TheNextJobRemovesWhatKilledJobsLeftAndNothingElse) {
  make_cards(kAab);
  const std::vector<std::string> left{".sport-2026-12-24-1529.txt.AAAAAAAAAAAA.partial",
                                      ".a-b-c-2026-01-01-0905.pdf.0123456789zZ.partial"};
  const std::vector<std::string> others{
      ".sport-2026-12-24-1529.txt.AAAAAAAAAAA.partial",     // a random part one short
      ".sport-2026-12-24-1529.txt.AAAAAAAAAAAA.partia",     // not ".partial"
      "sport-2026-12-24-1529.txt.AAAAAAAAAAAA.partial",     // not hidden
      ".sport-2026-12-24-1529.csv.AAAAAAAAAAAA.partial",    // no report's extension
      ".Sport-2026-12-24-1529.txt.AAAAAAAAAAAA.partial",    // a capital
      ".sport-2026-12-24-529.txt.AAAAAAAAAAAA.partial",     // no time
      ".sport-2026-12-24-1529-2.txt.AAAAAAAAAAAA.partial",  // a number a job never gives its file
      ".2026-12-24-1529.txt.AAAAAAAAAAAA.partial",          // no report
  };
  for (const std::string& name : left) gs::testing::write_file(reports_ + "/" + name, "half a report");
  for (const std::string& name : others) gs::testing::write_file(reports_ + "/" + name, "someone else's");
  print_to("file:" + reports_ + "/");
  report_by_sport();
  std::vector<std::string> expected = others;
  expected.push_back("sport-2026-12-24-1530.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(reports_), expected);
}

// The card file's own directory as the destination: the reports go beside
// the program's files, and none of the files made is one of them.
TEST_F(ReportFiles, TheCardFilesDirectoryTakesReportsBesideItsFilesAndNoneIsOneOfThem) {
  make_cards(kAab);
  const std::string card = gs::testing::read_file(dir_.file("CARD.DAT"));
  print_to("file:" + dir_.path() + "/");
  report_by_sport();
  print_to("pdf:./");
  report_by_sport();
  const std::vector<std::string> made{"sport-2026-12-24-1530.pdf", "sport-2026-12-24-1530.txt"};
  for (const std::string& name : made) {
    EXPECT_TRUE(gs::testing::file_exists(dir_.file(name))) << name;
    EXPECT_EQ(app::own_file_at(dir_.file(name)), "") << name;
  }
  EXPECT_EQ(gs::testing::read_file(dir_.file("sport-2026-12-24-1530.txt")), golden_file("aab.txt"));
  data::card_file.close();
  EXPECT_EQ(gs::testing::read_file(dir_.file("CARD.DAT")), card);
}

// A directory that went away after the start: the first write names the
// file it would have made, at the device-error prompt.
TEST_F(ReportFiles, ADirectoryGoneSinceTheStartIsAFaultOfTheFileItWouldMake) {
  const auto d = printer::parse_destination("pdf:" + reports_ + "/");
  ASSERT_TRUE(gs::testing::succeeded(d));
  EXPECT_TRUE(gs::testing::succeeded(printer::directory_fault(*d)));
  ASSERT_EQ(::rmdir(reports_.c_str()), 0);
  const base::Outcome gone = printer::directory_fault(*d);
  EXPECT_EQ(gone.code(), ENOENT);
  EXPECT_EQ(gone.text(), "NO SUCH FILE OR DIRECTORY");
  auto job = printer::open_printer(*d, "t", terminal::cp437_table(), "SPORT");
  const base::Outcome written = job->write("x", "");
  EXPECT_EQ(written.code(), ENOENT);
  EXPECT_EQ(written.text(), reports_ + "/sport-2026-12-24-1530.pdf: NO SUCH FILE OR DIRECTORY");
  job->cancel();
  EXPECT_FALSE(gs::testing::file_exists(reports_));
}

// A report's file that cannot take its name (the rename over a named
// file, the link into a directory, failing) is a fault of the finish, told
// with the name it was to take: no file has that name, the report stays
// under its own and takes the name at the next finish.
TEST_F(ReportFiles, AFileThatCannotTakeItsNameIsAFaultOfTheFinish) {
  struct Case {
    const char* kind;
    const char* destination;  // in the test's directory
    const char* named;        // the name the report takes
    const char* call;         // the call that gives it the name
  };
  const Case cases[] = {
      {"pdf", "year.pdf", "year.pdf", "rename"},
      {"file", "reports/", "reports/year-2026-12-24-1530.txt", "link"},
      {"pdf", "reports/", "reports/year-2026-12-24-1530.pdf", "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    auto d = printer::parse_destination(std::string(c.kind) + ":" + dir_.file(c.destination));
    ASSERT_TRUE(gs::testing::succeeded(d));
    const std::string named = dir_.file(c.named);
    auto job = printer::open_printer(*d, "t", terminal::cp437_table(), "YEAR");
    ASSERT_TRUE(gs::testing::succeeded(job->write("a line\r\n", std::string("\0\0\0\0\0\0\1\1", 8))));
    base::Outcome finished;
    {
      gs::testing::RecordedFileSystem files;
      files.fail_call(0, EIO);
      finished = job->finish();
      EXPECT_EQ(finished.code(), EIO);
      ASSERT_EQ(files.calls().size(), 1u);
      EXPECT_EQ(files.calls()[0].what, c.call);
      EXPECT_EQ(files.calls()[0].to, named);
    }
    EXPECT_EQ(finished.text(), named + ": INPUT/OUTPUT ERROR");
    EXPECT_FALSE(gs::testing::file_exists(named));
    ASSERT_TRUE(gs::testing::succeeded(job->finish()));
    EXPECT_TRUE(gs::testing::read_file(named).size() > 0);
    ::unlink(named.c_str());
  }
}

}  // namespace
}  // namespace gs::reports::test
