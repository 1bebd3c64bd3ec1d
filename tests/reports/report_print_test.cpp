// Printing: Ctrl-Esc and other keys between bands, the page counter past
// its picture, the device-error prompt's answers on failing destinations,
// and the PDF rendering.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "reports/report_fixture.h"
#include "reports/report_model.h"
#include "reports/report_procedures.h"
#include "support/outcomes.h"
#include "support/program_end.h"
#include "terminal/cp437.h"
#include "terminal/key_codes.h"

namespace gs::reports::test {
namespace {

using namespace gs::screen;
using namespace gs::terminal;

// A keyboard on which keys are typed while the report prints: `keys` become
// waiting at the `at`-th look at the keyboard.
class TypingConsole final : public Console {
 public:
  TypingConsole(int at, std::deque<int> keys) : at_(at), later_(std::move(keys)) {}
  void show(const Frame&, const CursorState&) override {}
  int read_key() override {
    if (waiting_.empty()) throw KeysExhausted();
    const int k = waiting_.front();
    waiting_.pop_front();
    return k;
  }
  int peek_key() override {
    if (++looks_ == at_) waiting_.insert(waiting_.end(), later_.begin(), later_.end());
    return waiting_.empty() ? 0 : waiting_.front();
  }
  void beep() override {}
  std::size_t left() const { return waiting_.size(); }

 private:
  int at_;
  int looks_ = 0;
  std::deque<int> later_, waiting_;
};

class Printing : public ReportTest {};

TEST_F(Printing, CtrlEscEndsTheReportWithItsPageFootedAndNoTotals) {
  std::vector<TestCard> cards = kAab;
  cards.push_back(
      {.sport = "C", .name = "Four", .team = "T4", .position = "P", .year = 2003, .brand = "Topps", .value = 500});
  make_cards(cards);
  TypingConsole typing(4, {'x', kKeyCtrlEsc, 'y'});
  reset_runtime(&typing);
  report_by_sport();
  const std::string bytes = printed();
  EXPECT_EQ(bytes, golden("stopped.txt", bytes));
  EXPECT_EQ(typing.left(), 1u) << "the keys up to Ctrl-Esc are taken, the rest left waiting";
  // The first group's block was printed when Ctrl-Esc was taken; no later
  // subtotal and no grand total (18.50) follow it.
  std::size_t blocks = 0;
  for (std::size_t at = bytes.find("======"); at != std::string::npos; at = bytes.find("======", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 1u);
  EXPECT_EQ(bytes.find("18.50"), std::string::npos);
}

TEST_F(Printing, OtherKeysTypedWhilePrintingAreTakenAndChangeNothing) {
  make_cards(kAab);
  TypingConsole typing(3, {'x', kKeyEsc, kKeyEnter, kKeyF1});
  reset_runtime(&typing);
  report_by_sport();
  EXPECT_EQ(printed(), golden_file("aab.txt"));
  EXPECT_EQ(typing.left(), 0u);
}

TEST(ReportModel, APageNumberPastItsPictureShowsAsterisks) {
  printer::MemoryPaper paper;
  ReportOutput out(printer::open_printer({printer::Destination::Kind::Memory, "", &paper}, "t", cp437_table(), "t"),
                   [](const base::Outcome&) { return DeviceAnswer::Fail; });
  Band head, foot, body;
  head.text("H").lf();
  foot.text("P").line(3, {{1, 3}}).lf().ff();
  body.text("x").lf();
  std::int16_t counter = 0;
  ReportDefinition report(out, 1, &head, &foot, &counter);
  EXPECT_EQ(report.open(), ReportStep::GoesOn);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(report.print(body), ReportStep::GoesOn);
  EXPECT_EQ(report.close(), ReportStep::GoesOn);
  out.finish();
  EXPECT_EQ(counter, 1000);
  EXPECT_NE(paper.bytes.find("P999\n\f"), std::string::npos);
  EXPECT_EQ(paper.bytes.substr(paper.bytes.size() - 12), "\fH\nx\n\rP***\n\f");
}

// ---- The device-error prompt --------------------------------------------

class DeviceErrors : public ReportTest {
 protected:
  // The error's three rows inside the window of frame f, each without its
  // trailing blanks.
  static std::vector<std::string> error_rows(const Frame& f) {
    std::vector<std::string> rows;
    for (int r = 11; r <= 13; ++r) {
      std::string row;
      for (int c = 18; c < 64; ++c) row += static_cast<char>(f.at(r, c).ch);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }
  // Whether a prompt showed `text`, read across its rows as one line (the
  // rows break at blanks).
  bool prompt_showed(const std::string& text) {
    for (const Frame& f : console.history) {
      std::string rows;
      for (const std::string& row : error_rows(f))
        if (!row.empty()) rows += (rows.empty() ? "" : " ") + row;
      if (rows.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string menu_text() { return text_at(13, 1, 80); }
};

// The error's text breaks at blanks, a row taking every whole word that
// fits; only a word longer than a row is cut.
struct Wrap {
  std::string path;
  std::vector<std::string> rows;
};

TEST_F(DeviceErrors, TheErrorIsWrappedAtBlanks) {
  make_cards(kAab);
  const std::string long_word = "/nonexistent/" + std::string(40, 'x') + "/r.txt";
  const Wrap cases[] = {
      {"/nonexistent/the printed jobs of the collection/report.txt",
       {"/nonexistent/the printed jobs of the", "collection/report.txt: NO SUCH FILE OR", "DIRECTORY"}},
      {long_word,
       {"/nonexistent/" + std::string(33, 'x'), std::string(7, 'x') + "/r.txt: NO SUCH FILE OR DIRECTORY", ""}},
  };
  for (const Wrap& c : cases) {
    SCOPED_TRACE(c.path);
    console.history.clear();
    console.keep_history = true;
    print_to("file:" + c.path);
    console.type({kKeyEsc});
    report_by_sport();
    // The prompt as it waited for the answer.
    const Frame* prompt = nullptr;
    for (const Frame& f : console.history) {
      std::string title;
      for (int col = 17; col < 65; ++col) title += static_cast<char>(f.at(10, col).ch);
      if (title.find("Printer Error") != std::string::npos) prompt = &f;
    }
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(error_rows(*prompt), c.rows);
  }
}

TEST_F(DeviceErrors, RetryAfterTheDirectoryAppearsPrintsTheWholeReport) {
  make_cards(kAab);
  console.keep_history = true;
  const std::string dir = dir_.file("later");
  print_to("file:" + dir + "/out.txt");
  // The keys are typed at the prompt: those typed earlier are taken
  // between bands.
  console.on_wait = [&] {
    ::mkdir(dir.c_str(), 0777);
    console.type({'r'});
  };
  show_text(13, 20, "the menu under the prompt");
  const std::string before = menu_text();
  report_by_sport();
  EXPECT_TRUE(prompt_showed("NO SUCH FILE OR DIRECTORY"));
  EXPECT_EQ(gs::testing::read_file(dir + "/out.txt"), golden_file("aab.txt"));
  EXPECT_EQ(menu_text(), before);
}

TEST_F(DeviceErrors, FailOnAFullDiskDropsEachBandThatFailedAndGoesOn) {
  make_cards(kAab);
  console.keep_history = true;
  int prompts = 0;
  console.on_wait = [&] {
    ++prompts;
    console.type({'f'});
  };
  // A memory printer without paper fails every band: the count of bands.
  printer::MemoryPaper paper;
  paper.capacity = 0;
  printer::set_destination({printer::Destination::Kind::Memory, "", &paper});
  report_by_sport();
  const int bands = prompts;
  ASSERT_GT(bands, 3);
  // The full disk reaches the prompt for each band as it is written, not
  // once for a buffer of them at the end; each Fail drops that band only.
  prompts = 0;
  print_to("file:/dev/full");
  show_text(13, 20, "the menu under the prompt");
  const std::string before = menu_text();
  report_by_sport();
  EXPECT_TRUE(prompt_showed("/dev/full: NO SPACE LEFT ON DEVICE"));
  EXPECT_EQ(prompts, bands);
  EXPECT_EQ(menu_text(), before);
  struct stat st {};
  EXPECT_TRUE(::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode));
}

// The final flush of a job fails: each answer at the prompt, as for a
// band.  Fail and Ignore end the job with what it took (the report is not
// thrown away), Retry sends it again, Esc gives the job up.
class FinalFlushFails final : public printer::Printer {
 public:
  struct Calls {
    int finishes = 0, kept = 0, cancelled = 0;
  };
  FinalFlushFails(Calls& calls, int failures) : calls_(calls), failures_(failures) {}
  base::Outcome write(std::string_view, std::string_view) override { return {}; }
  base::Outcome finish() override {
    ++calls_.finishes;
    if (failures_-- > 0) return base::Outcome::failure(ENOSPC, "report.pdf: NO SPACE LEFT ON DEVICE");
    return {};
  }
  void cancel() override { ++calls_.cancelled; }
  void keep() override { ++calls_.kept; }
  bool started() const override { return true; }

 private:
  Calls& calls_;
  int failures_;
};

DeviceAnswer g_final_answer = DeviceAnswer::Fail;

TEST(ReportModel, FailAndIgnoreOnTheFinalFlushKeepTheReport) {
  struct Case {
    DeviceAnswer answer;
    int finishes, kept, cancelled;
  };
  for (const Case& c : {Case{DeviceAnswer::Fail, 1, 1, 0}, Case{DeviceAnswer::Ignore, 1, 1, 0},
                        Case{DeviceAnswer::Retry, 2, 0, 0}, Case{DeviceAnswer::EndReport, 1, 0, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    FinalFlushFails::Calls calls;
    g_final_answer = c.answer;
    {
      ReportOutput out(std::make_unique<FinalFlushFails>(calls, 1),
                       [](const base::Outcome&) { return g_final_answer; });
      ASSERT_EQ(out.send("x\r\n", std::string("\0\1\1", 3)), Sent::Printed);
      out.finish();
      EXPECT_EQ(calls.finishes, c.finishes);
      EXPECT_EQ(calls.kept, c.kept);
      EXPECT_EQ(calls.cancelled, c.cancelled);
    }
  }
}

// The names in `dir` other than `except`, sorted.
std::vector<std::string> other_names_in(const std::string& dir, const std::string& except) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename() != except) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether `name` is the name a document for `pdf` is written under until it
// takes its place: "report.pdf.", a random part of twelve letters and
// digits, ".partial".
bool document_on_its_way(const std::string& name, const std::string& pdf) {
  const std::string prefix = pdf + ".", suffix = ".partial";
  if (name.size() != prefix.size() + 12 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
    return false;
  const std::string part = name.substr(prefix.size(), 12);
  return std::all_of(part.begin(), part.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A PDF file whose last step fails (its place taken by a directory): Fail
// keeps the whole document under its own name; Retry, once the place is
// free, puts it there.
TEST(PdfFile, AFinalFlushThatFailsKeepsTheDocument) {
  for (const DeviceAnswer answer : {DeviceAnswer::Fail, DeviceAnswer::Ignore, DeviceAnswer::Retry}) {
    SCOPED_TRACE(static_cast<int>(answer));
    gs::testing::TempDir dir;
    const std::string pdf = dir.file("report.pdf");
    static std::string s_pdf;
    s_pdf = pdf;
    g_final_answer = answer;
    {
      ReportOutput out(printer::open_printer({printer::Destination::Kind::Pdf, pdf, nullptr}, "t", cp437_table(), "t"),
                       [](const base::Outcome& fault) {
                         EXPECT_NE(fault.text().find("report.pdf: "), std::string::npos) << fault.text();
                         if (g_final_answer == DeviceAnswer::Retry) ::rmdir(s_pdf.c_str());
                         return g_final_answer;
                       });
      ASSERT_EQ(out.send("a line\r\n", std::string("\0\0\0\0\0\0\1\1", 8)), Sent::Printed);
      ASSERT_EQ(::mkdir(pdf.c_str(), 0777), 0);
      out.finish();
    }
    const std::vector<std::string> beside = other_names_in(dir.path(), "report.pdf");
    std::string kept = pdf;
    if (answer == DeviceAnswer::Retry) {
      EXPECT_EQ(beside, std::vector<std::string>{});
    } else {
      ASSERT_EQ(beside.size(), 1u);
      EXPECT_TRUE(document_on_its_way(beside[0], "report.pdf")) << beside[0];
      kept = dir.file(beside[0]);
    }
    const std::string bytes = gs::testing::read_file(kept);
    EXPECT_TRUE(bytes.starts_with("%PDF-")) << kept;
    EXPECT_TRUE(bytes.ends_with("%%EOF\n")) << kept;
  }
}

// A PDF file made anew replaces the old one only when its job is finished:
// a job cancelled (Abort, Esc at the prompt, any way out of the program)
// leaves the old document as it was.
TEST(PdfFile, AJobCancelledLeavesTheOldDocumentAndAFinishedOneReplacesIt) {
  gs::testing::TempDir dir;
  const std::string pdf = dir.file("report.pdf");
  gs::testing::write_file(pdf, "the document printed before");
  const printer::Destination d{printer::Destination::Kind::Pdf, pdf, nullptr};
  {
    auto job = printer::open_printer(d, "t", cp437_table(), "t");
    ASSERT_TRUE(gs::testing::succeeded(job->write(std::string(200000, 'x') + "\r\n", "")));
    job->cancel();
  }
  EXPECT_EQ(gs::testing::read_file(pdf), "the document printed before");
  EXPECT_EQ(other_names_in(dir.path(), "report.pdf"), std::vector<std::string>{});
  auto job = printer::open_printer(d, "t", cp437_table(), "t");
  ASSERT_TRUE(gs::testing::succeeded(job->write("a line\r\n", "")));
  ASSERT_TRUE(gs::testing::succeeded(job->finish()));
  EXPECT_TRUE(gs::testing::read_file(pdf).starts_with("%PDF-"));
  EXPECT_EQ(other_names_in(dir.path(), "report.pdf"), std::vector<std::string>{});
}

// The memory printer runs out of paper at the first detail line; the test
// puts paper in while the prompt waits.
struct PaperCase {
  int key;
  bool detail_printed;
  int filler;  // LF bytes before the footing
};

TEST_F(DeviceErrors, IgnoreCountsTheBandAndFailDoesNot) {
  make_cards(kAab);
  const std::string full = golden_file("aab.txt");
  const std::string detail = "\rA          One";
  const std::size_t at = full.find(detail);
  ASSERT_NE(at, std::string::npos);
  const std::size_t detail_length = full.find('\r', at + 1) + 3 - at;  // the line, CR, LF
  for (const PaperCase& c : {PaperCase{'R', true, 43}, PaperCase{'I', false, 43}, PaperCase{'F', false, 44}}) {
    SCOPED_TRACE(c.key);
    printer::MemoryPaper paper;
    paper.capacity = at + 1;  // up to the BREAK_HEAD's CR
    printer::set_destination({printer::Destination::Kind::Memory, "", &paper});
    bool typed = false;
    console.on_wait = [&] {
      paper.capacity = SIZE_MAX;
      if (!typed) console.type({c.key});
      typed = true;
    };
    report_by_sport();
    std::string expected = full;
    if (!c.detail_printed) expected.erase(at + 1, detail_length - 1);
    const std::string foot = "\n\r" + std::string(36, ' ') + "PAGE";
    const std::size_t f = expected.rfind(foot);
    expected.replace(expected.rfind('\r', f), f - expected.rfind('\r', f),
                     "\r" + std::string(static_cast<std::size_t>(c.filler), '\n'));
    EXPECT_EQ(paper.bytes, expected);
    EXPECT_EQ(paper.jobs_finished, 1);
  }
}

// Fail leaves out the one band that failed and goes on; the next band that
// fails asks again.  The paper runs out at the first detail line and is put
// in only at the second prompt: both detail lines are left out, the rest
// prints.
TEST_F(DeviceErrors, FailLeavesOutOneBandAndTheNextFailureAsksAgain) {
  make_cards(kAab);
  const std::string full = golden_file("aab.txt");
  const std::size_t at = full.find("\rA          One");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = full.find("\rA          Two");
  ASSERT_NE(end, std::string::npos);
  const std::size_t two_end = full.find('\r', end + 1) + 3;  // the second line, CR, LF
  printer::MemoryPaper paper;
  paper.capacity = at + 1;  // up to the BREAK_HEAD's CR
  printer::set_destination({printer::Destination::Kind::Memory, "", &paper});
  int prompts = 0;
  console.on_wait = [&] {
    if (++prompts == 2) paper.capacity = SIZE_MAX;
    console.type({'f'});
  };
  report_by_sport();
  EXPECT_EQ(prompts, 2);
  std::string expected = full;
  expected.erase(at + 1, two_end - at - 1);
  const std::string foot = "\n\r" + std::string(36, ' ') + "PAGE";
  const std::size_t f = expected.rfind(foot);
  expected.replace(expected.rfind('\r', f), f - expected.rfind('\r', f), "\r" + std::string(45, '\n'));
  EXPECT_EQ(paper.bytes, expected);
  EXPECT_EQ(paper.jobs_finished, 1);
}

TEST_F(DeviceErrors, AbortEndsTheProgramThroughTheOrderlyStopAndCancelsTheJob) {
  make_cards(kAab);
  printer::MemoryPaper paper;
  paper.capacity = 200;
  printer::set_destination({printer::Destination::Kind::Memory, "", &paper});
  bool typed = false;
  console.on_wait = [&] {
    if (!typed) console.type({'a', kKeyEnter, kKeyEnter, kKeyEnter});
    typed = true;
  };
  EXPECT_EQ(gs::testing::program_end_code([] { report_by_sport(); }), 255);
  EXPECT_EQ(paper.jobs_cancelled, 1);
  EXPECT_EQ(paper.bytes, "");
}

TEST_F(DeviceErrors, EscEndsTheReportOnceWithoutAnAnswerPerBand) {
  make_cards(kAab);
  printer::MemoryPaper paper;
  paper.capacity = 0;  // no paper at all: every band would fail
  printer::set_destination({printer::Destination::Kind::Memory, "", &paper});
  show_text(13, 20, "the menu under the prompt");
  const std::string before = menu_text();
  console.type({'x', kKeyEsc, 'z'});
  report_by_sport();
  EXPECT_EQ(console.keys.size(), 1u) << "one prompt: the other key was refused, Esc ended the report";
  EXPECT_EQ(console.beeps, 1);
  EXPECT_EQ(menu_text(), before);
  EXPECT_EQ(paper.jobs_cancelled + paper.jobs_finished, 0);
}

// ---- The PDF ---------------------------------------------------------------

// The page count that pdfinfo gives for a PDF file, -1 when it gives none.
int pdf_pages(const std::string& path);

std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

int pdf_pages(const std::string& path) {
  const std::string info = run_command("pdfinfo " + path + " 2>&1");
  const std::size_t at = info.find("\nPages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 7);
}

// The printed lines of a sheet, each without its trailing blanks (the
// blank lines left out: pdftotext gives vertical space only roughly).
std::vector<std::string> sheet_lines(const std::string& text, std::size_t margin) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    line.erase(0, std::min(margin, line.find_first_not_of(' ') == std::string::npos ? line.size() : margin));
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
}

TEST_F(Printing, ThePdfHasOnePagePerSheetAndShowsTheTextAsItIs) {
  // Card text with PDF string delimiters, a backslash, a "%", code-page-437
  // letters and box characters, and a line-feed byte, which must print as
  // their glyphs and do nothing else.
  std::vector<TestCard> cards = kAab;
  cards[0].name = "Caf\x82 (x) \\ %";
  cards[0].team =
      "T\x0A"
      "1";
  cards[1].name = "\xC9\xCD\xBB";
  make_cards(cards);
  const std::string pdf = dir_.file("r.pdf");
  print_to("pdf:" + pdf);
  report_by_sport();
  EXPECT_EQ(pdf_pages(pdf), 1);
  // The page as the golden bytes of the same layout print it.
  std::string sheet = golden_file("aab.txt");
  replace_all(sheet, "\r", "");
  replace_all(sheet, "\f", "");
  replace_all(sheet, "One         ", "Caf\xC3\xA9 (x) \\ %");
  replace_all(sheet, "Two", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  replace_all(sheet, "T1 ",
              "T\xE2\x97\x99"
              "1");
  const std::string text = run_command("pdftotext -layout -fixed 6.02 " + pdf + " - 2>&1");
  EXPECT_EQ(sheet_lines(text.substr(0, text.find('\f')), 9), sheet_lines(sheet, 0)) << text;
}

TEST_F(Printing, ThePdfOfALongerReportHasAPagePerSheet) {
  std::vector<TestCard> rows;
  for (int i = 0; i < 120; ++i)
    rows.push_back({.sport = "Golf",
                    .name = "Player",
                    .team = "Team",
                    .position = "P",
                    .year = 2000,
                    .brand = "Topps",
                    .value = 100});
  make_cards(rows);
  const std::string pdf = dir_.file("r.pdf");
  print_to("pdf:" + pdf);
  report_by_sport();  // 120 detail lines and a block: 3 pages of 52 lines
  EXPECT_EQ(pdf_pages(pdf), 3);
  const std::string text = run_command("pdftotext -layout -fixed 6.02 " + pdf + " - 2>&1");
  EXPECT_NE(text.find("PAGE   3"), std::string::npos);
  EXPECT_NE(text.find("120.00"), std::string::npos);
}

}  // namespace
}  // namespace gs::reports::test
