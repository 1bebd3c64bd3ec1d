// The printing line on display row 24: the report and its page while it
// prints, with the key that stops it; Esc answered there; at the end where
// the report went, until the next key, which then acts as always.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "reports/printing_line.h"
#include "reports/report_fixture.h"
#include "reports/report_procedures.h"
#include "screen/runtime.h"
#include "terminal/key_codes.h"

namespace gs::reports::test {
namespace {

using terminal::Frame;

// Cards enough for three pages of the sport report (52 lines a page).
std::vector<TestCard> three_pages() {
  std::vector<TestCard> cards;
  for (int i = 0; i < 120; ++i)
    cards.push_back({.sport = "A",
                     .name = "N" + std::to_string(i),
                     .team = "T",
                     .position = "P",
                     .year = 2000,
                     .brand = "B",
                     .value = 100});
  return cards;
}

// Row 24 of a frame as text.
std::string line_of(const Frame& f) {
  std::string text;
  for (int c = 1; c <= terminal::kDisplayColumns; ++c) text += static_cast<char>(f.at(kPrintingRow, c).ch);
  return text;
}

// Whether every cell of row 24 of a frame is in the printing line's colour.
bool line_coloured(const Frame& f) {
  for (int c = 1; c <= terminal::kDisplayColumns; ++c)
    if (f.at(kPrintingRow, c).attr != kPrintingColour) return false;
  return true;
}

// The 80 cells of a line: `left` from column 2, `right` ending at column 79.
std::string line(const std::string& left, const std::string& right = "") {
  std::string text(80, ' ');
  text.replace(1, left.size(), left);
  text.replace(79 - right.size(), right.size(), right);
  return text;
}

class PrintingLineTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The report's file by its name in the test's directory, which is short
    // enough for the line to name it whole.
    print_to("file:printed.txt");
    // Something under the line, to come back after it.
    screen::put_text(kPrintingRow, 32, "PRESS F1 FOR HELP", 0x3F);
    under_ = screen::save_rect(kPrintingRow, 1, 1, 80);
    console.keep_history = true;
  }
  // The lines shown, in order, each once.
  std::vector<std::string> lines_shown() const {
    std::vector<std::string> lines;
    for (const Frame& f : console.history)
      if (line_coloured(f) && (lines.empty() || lines.back() != line_of(f))) lines.push_back(line_of(f));
    return lines;
  }
  bool row_as_before() const { return screen::save_rect(kPrintingRow, 1, 1, 80) == under_; }
  std::vector<terminal::Cell> under_;
};

TEST_F(PrintingLineTest, ShowsEachPageWhileItPrintsAndAtTheEndTheFileUntilTheNextKey) {
  make_cards(three_pages());
  report_by_sport();
  const std::vector<std::string> expected = {
      line("Print Card By Sport: printing page 1", "Ctrl-Esc stops printing"),
      line("Print Card By Sport: printing page 2", "Ctrl-Esc stops printing"),
      line("Print Card By Sport: printing page 3", "Ctrl-Esc stops printing"),
      line("Print Card By Sport: 3 pages printed to printed.txt"),
  };
  EXPECT_EQ(lines_shown(), expected);
  EXPECT_TRUE(line_coloured(console.shown));
  EXPECT_EQ(line_of(console.shown), expected.back());
  EXPECT_EQ(console.beeps, 0);
  // The next key takes the line down, and is the key read.
  console.type({terminal::kKeyDown});
  screen::wait_for_key();
  EXPECT_EQ(screen::last_key_code(), terminal::kKeyDown);
  EXPECT_TRUE(row_as_before());
  // The key after it finds nothing more to take down.
  screen::put_text(kPrintingRow, 1, "X", 0x07);
  const auto now = screen::save_rect(kPrintingRow, 1, 1, 80);
  console.type({terminal::kKeyUp});
  screen::wait_for_key();
  EXPECT_EQ(screen::save_rect(kPrintingRow, 1, 1, 80), now);
}

TEST_F(PrintingLineTest, EscIsAnsweredWithTheStopKeyAndTheReportGoesOn) {
  make_cards(three_pages());
  report_by_sport();
  const std::string whole = printed();
  ::unlink(output_path().c_str());
  console.history.clear();
  console.type({terminal::kKeyEsc});
  report_by_sport();
  EXPECT_EQ(printed(), whole);
  EXPECT_EQ(console.beeps, 1);
  const std::vector<std::string> expected = {
      line("Print Card By Sport: printing page 1", "Ctrl-Esc stops printing"),
      line("Print Card By Sport: printing page 1", "Esc does not stop: Ctrl-Esc does"),
      line("Print Card By Sport: printing page 2", "Esc does not stop: Ctrl-Esc does"),
      line("Print Card By Sport: printing page 3", "Esc does not stop: Ctrl-Esc does"),
      line("Print Card By Sport: 3 pages printed to printed.txt"),
  };
  EXPECT_EQ(lines_shown(), expected);
}

TEST_F(PrintingLineTest, HowTheReportEndedIsTold) {
  struct Case {
    const char* what;
    std::string destination;
    std::vector<int> keys;
    std::string end;
  };
  const std::string long_dir = dir_.file(std::string(70, 'd'));
  ASSERT_EQ(::mkdir(long_dir.c_str(), 0777), 0);
  const std::string long_path = long_dir + "/report.txt";
  const Case cases[] = {
      {"Ctrl-Esc",
       "file:printed.txt",
       {terminal::kKeyCtrlEsc},
       "Print Card By Sport: stopped, 1 page printed to printed.txt"},
      {"given up",
       "file:/nonexistent/report.txt",
       {terminal::kKeyEsc},
       "Print Card By Sport: printing given up, the job cancelled"},
      {"a long path",
       "file:" + long_path,
       {},
       "Print Card By Sport: 3 pages printed to ..." +
           long_path.substr(long_path.size() -
                            (78 - std::string("Print Card By Sport: 3 pages printed to ...").size()))},
  };
  make_cards(three_pages());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    print_to(c.destination);
    for (int key : c.keys) console.keys.push_back(key);
    report_by_sport();
    EXPECT_EQ(line_of(console.shown), line(c.end));
    EXPECT_TRUE(line_coloured(console.shown));
    console.type({terminal::kKeyDown});
    screen::wait_for_key();
    EXPECT_TRUE(row_as_before());
  }
}

TEST_F(PrintingLineTest, AReportInADirectoryNamesItsFile) {
  printer::set_clock([] { return printer::LocalTime{2027, 1, 3, 19, 15}; });
  make_cards(three_pages());
  ASSERT_EQ(::mkdir("printed", 0777), 0);
  print_to("pdf:printed/");
  report_by_name();
  report_by_name();
  printer::set_clock(nullptr);
  EXPECT_EQ(line_of(console.shown), line("Print Card By Name: 7 pages printed to printed/name-2027-01-03-1915-2.pdf"));
}

// The report's page number is a signed 16-bit number; the line counts the
// pages itself, so that the page past 32767 is told as it is.
TEST_F(PrintingLineTest, CountsPagesPastWhatTheReportsPageNumberHolds) {
  console.keep_history = false;
  {
    PrintingLine printing("Print Card By Sport");
    for (int page = 1; page <= 32768; ++page) printing.page_begins();
    EXPECT_EQ(printing.pages(), 32768);
    EXPECT_EQ(line_of(console.shown), line("Print Card By Sport: printing page 32768", "Ctrl-Esc stops printing"));
    printing.end_with(report_end_words(printing.pages(), false), "printed.txt");
    EXPECT_EQ(line_of(console.shown), line("Print Card By Sport: 32768 pages printed to printed.txt"));
  }
}

}  // namespace
}  // namespace gs::reports::test
