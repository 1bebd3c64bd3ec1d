// Help windows and the Program Halt window on the headless console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/program_end.h"
#include "screen/halt_window.h"
#include "screen/help.h"
#include "screen/runtime.h"
#include "support/program_end.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"
#include "terminal/key_codes.h"

namespace gs::screen {
namespace {

using namespace gs::terminal;

using gs::testing::TempDir;

class Help : public gs::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::string text = "; a comment\n@A Main menu\nFirst line\nSecond line\n\n";
    text += "@long Many lines\n";
    for (int i = 1; i <= 50; ++i) text += "Line " + std::to_string(i) + "\n";
    gs::testing::write_file(dir.file("CARD.HLP"), text);
    set_help(dir.file("CARD.HLP"));
    console.on_wait = [this] { frames.push_back(runtime().display()); };
  }
  // Whether a frame shows `text` anywhere on row `row`.
  static bool row_has(const Frame& f, int row, const std::string& text) {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(f.at(row, c).ch);
    return s.find(text) != std::string::npos;
  }
  static int row_of(const Frame& f, const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (row_has(f, r, text)) return r;
    return 0;
  }
  TempDir dir;
  std::vector<Frame> frames;
};

TEST_F(Help, ShowsTheTopicPlacedFromTheLastPositionAndPutsTheDisplayBack) {
  blank_display();
  show_text(5, 10, "field");
  const Frame before = runtime().display();
  console.type({kKeyEsc});
  show_help("A");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(row_of(frames[0], "Main menu"), 6);  // the title on the frame, below row 5
  EXPECT_EQ(row_of(frames[0], "First line"), 7);
  EXPECT_TRUE(row_has(frames[0], 8, "Second line"));
  EXPECT_EQ(frames[0].at(6, 15).ch, 0xDA);  // to the right of "field": columns 15 on
  EXPECT_EQ(runtime().display(), before);
}

TEST_F(Help, LongTopicsScroll) {
  console.type({kKeyPgdn, kKeyDown, kKeyEnd, kKeyHome, 'x', kKeyEsc});
  show_help("LONG");  // topics are found in capitals
  ASSERT_EQ(frames.size(), 6u);
  const int top_line = row_of(frames[0], "Line 1 ");
  ASSERT_GT(top_line, 0);
  EXPECT_TRUE(row_has(frames[1], top_line, "Line 18"));  // a page of 17 on
  EXPECT_TRUE(row_has(frames[2], top_line, "Line 19"));
  EXPECT_TRUE(row_has(frames[3], top_line, "Line 34"));  // the last page: lines 34 to 50
  EXPECT_TRUE(row_has(frames[3], top_line + 16, "Line 50"));
  EXPECT_TRUE(row_has(frames[4], top_line, "Line 1 "));
  EXPECT_TRUE(row_has(frames[5], top_line, "Line 1 "));  // other keys change nothing
}

TEST_F(Help, SaysWhyWhenNoHelpCanBeShown) {
  struct Case {
    std::string file, topic;
    std::string message;
  };
  const Case cases[] = {
      {dir.file("CARD.HLP"), "SPORT", std::string(kHelpTopicMissing)},
      {dir.file("MISSING.HLP"), "A", std::string(kHelpFileMissing)},
      {"", "A", std::string(kHelpUnavailable)},
      // Only a regular file of a sensible size is read; nothing may block,
      // and what stands there instead is named.
      {dir.file("FIFO.HLP"), "A", "Help file is a FIFO, not a regular file"},
      {dir.file("ZERO.HLP"), "A", "Help file is a character device, not a regular file"},  // a link to /dev/zero
      {dir.path(), "A", "Help file is a directory, not a regular file"},
      {dir.file("HUGE.HLP"), "A", std::string(kHelpFileMissing)},  // one byte over the cap
  };
  ASSERT_EQ(::mkfifo(dir.file("FIFO.HLP").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.file("ZERO.HLP").c_str()), 0);
  gs::testing::write_file(dir.file("HUGE.HLP"), "@A Huge\nline\n");
  ASSERT_EQ(::truncate(dir.file("HUGE.HLP").c_str(), static_cast<off_t>(kHelpFileMaxBytes + 1)), 0);
  for (const auto& c : cases) {
    frames.clear();
    runtime().set_help_file(c.file);
    const Frame before = runtime().display();
    console.type({'k'});  // any key closes the message
    show_help(c.topic);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GT(row_of(frames[0], c.message), 0) << c.message;
    EXPECT_EQ(runtime().display(), before);
  }
}

TEST_F(Help, ReadsAHelpFileThroughALinkAndUpToTheCap) {
  ASSERT_EQ(::symlink(dir.file("CARD.HLP").c_str(), dir.file("LINK.HLP").c_str()), 0);
  std::string text = "@A At the cap\n";
  text.resize(kHelpFileMaxBytes, 'x');
  gs::testing::write_file(dir.file("FULL.HLP"), text);
  for (const char* name : {"LINK.HLP", "FULL.HLP"}) {
    std::map<std::string, HelpTopic> topics;
    EXPECT_TRUE(read_help_file(dir.file(name), topics)) << name;
    EXPECT_EQ(topics.count("A"), 1u) << name;
  }
}

TEST_F(Help, ClosesWithEscEnterQF1AndCtrlEsc) {
  const int keys[] = {kKeyEsc, kKeyEnter, 'q', 'Q', kKeyF1, kKeyShiftF1, kKeyCtrlEsc};
  const Frame before = runtime().display();
  for (const int key : keys) {
    frames.clear();
    console.type({key});
    EXPECT_NO_THROW(show_help("A")) << key;  // a key that did not close it would wait on
    EXPECT_EQ(frames.size(), 1u) << key;
    EXPECT_EQ(runtime().display(), before) << key;
  }
}

// The text inside the frame on row `row` of a frame: between the side lines,
// without the margin of one blank either side.
std::string inner_text(const Frame& f, int row) {
  int left = 0, right = 0;
  for (int c = 1; c <= 80; ++c) {
    if (f.at(row, c).ch != 0xB3) continue;
    if (!left) left = c;
    right = c;
  }
  std::string s;
  for (int c = left + 2; c <= right - 2; ++c) s += static_cast<char>(f.at(row, c).ch);
  return s;
}

TEST_F(Help, TheKeyLineNamesTheKeysThatDoSomething) {
  const std::string close = "Esc, Enter, q or F1: close";
  const std::string more = "Up Down PgUp PgDn Home End: more   " + close;
  const std::string back = "Up PgUp Home: back   " + close;
  console.type({kKeyPgdn, kKeyPgdn, kKeyUp, kKeyEsc});
  show_help("LONG");
  ASSERT_EQ(frames.size(), 4u);
  const int key_row = row_of(frames[0], close);
  ASSERT_GT(key_row, 0);
  // The window is as wide as the longest key line: it fits exactly.
  const std::string expected[] = {more, more, back, more};  // first page, middle, last, one line up
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string line = inner_text(frames[i], key_row);
    EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), expected[i]) << i;
    EXPECT_EQ(line.size(), more.size()) << i;
  }
  // A topic of one page: only the way to close it.
  frames.clear();
  console.type({kKeyEsc});
  show_help("A");
  ASSERT_EQ(frames.size(), 1u);
  const std::string line = inner_text(frames[0], row_of(frames[0], close));
  EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), close);
}

TEST_F(Help, CtrlBreakReachesItsBoxFromHelpAndFromItsMessages) {
  struct Case {
    std::string file;
    std::string_view shows;  // what the window shows under the box
  };
  const Case cases[] = {{dir.file("CARD.HLP"), "First line"}, {dir.file("MISSING.HLP"), kHelpFileMissing}};
  for (const Case& c : cases) {
    blank_display();  // the box that Esc ended the last case with is gone
    runtime().set_help_file(c.file);
    frames.clear();
    // Enter in the box goes back to the window, which closes at its own key.
    console.type({kKeyCtrlBreak, kKeyEnter, kKeyEsc});
    show_help("A");
    ASSERT_EQ(frames.size(), 3u) << c.file;
    EXPECT_EQ(row_of(frames[0], "Ctrl-Break"), 0);
    EXPECT_EQ(row_of(frames[1], "Ctrl-Break"), 13) << c.file;
    EXPECT_EQ(row_of(frames[1], "Press Esc to quit program, Enter to continue"), 15);
    EXPECT_EQ(frames[2], frames[0]) << c.file;
    EXPECT_GT(row_of(frames[2], std::string(c.shows)), 0) << c.file;
    // Esc in the box ends the program with exit code 0.
    console.type({kKeyCtrlBreak, kKeyEsc});
    EXPECT_EQ(gs::testing::program_end_code([] { show_help("A"); }), 0) << c.file;
  }
}

TEST_F(Help, F1InAFieldShowsTheScreensTopicAndTheFieldWaitsOn) {
  const std::vector<Item> items = {pause_item(1, 1, {})};
  const ScreenDef with_topic{5, 20, 0x3F, "A", items};
  struct OneKey final : FieldHandler {
    FieldResult visit(const FieldVisit& visit) override {
      key = visit.read_key().code;
      return FieldResult::forward();
    }
    int key = 0;
  } field;
  set_field_handler(ItemKind::Pause, &field);
  {
    auto guard = open_screen(with_topic);
    console.type({kKeyF1, kKeyEsc, kKeyShiftF1, kKeyEsc, 'z'});
    accept_field();
    EXPECT_EQ(field.key, 'z');
    // The field waits, help waits for Esc, the field waits again (twice),
    // and the field takes 'z'.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(row_of(frames[0], "First line"), 0);
    EXPECT_GT(row_of(frames[1], "First line"), 0);
    EXPECT_GT(row_of(frames[3], "First line"), 0);
    EXPECT_EQ(row_of(frames[4], "First line"), 0);
  }
  // Without a topic F1 is an ordinary key for the field.
  const ScreenDef without{5, 20, 0x3F, "", items};
  auto guard = open_screen(without);
  console.type({kKeyF1});
  accept_field();
  EXPECT_EQ(field.key, kKeyF1);
}

TEST_F(Help, AskUsesTheInnermostScreensTopicAgainAfterAnInnerOneCloses) {
  const ScreenDef outer{5, 20, 0x3F, "A", {}};
  const ScreenDef inner{5, 20, 0x3F, "", {}};
  auto guard = open_screen(outer);
  console.type({kKeyF1, kKeyEsc, 'q'});
  wait_for_key();  // no field visited yet: the screen's topic
  EXPECT_EQ(last_key_code(), 'q');
  ASSERT_EQ(frames.size(), 3u);  // wait_for_key waits, help waits for Esc, wait_for_key waits again
  EXPECT_GT(row_of(frames[1], "First line"), 0);
  {
    auto inner_guard = open_screen(inner);
    console.type({kKeyF1});
    wait_for_key();  // no topic: F1 is the key
    EXPECT_EQ(last_key_code(), kKeyF1);
  }
  frames.clear();
  console.type({kKeyShiftF1, kKeyEsc, 'r'});
  wait_for_key();
  EXPECT_EQ(last_key_code(), 'r');
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_GT(row_of(frames[1], "First line"), 0);
}

TEST_F(Help, HelpSetsTheDefaultTopicOnlyWhenGivenOne) {
  const std::string file = dir.file("CARD.HLP");
  struct Case {
    const char* name;
    void (*name_help)(const std::string& file);
    const char* shown;  // a line of the help window F1 shows, or nullptr: F1 is a key
  };
  const std::vector<Case> cases = {
      {"a topic", [](const std::string& f) { set_help(f, "A"); }, "First line"},
      {"the file again, no topic",
       [](const std::string& f) {
         set_help(f, "A");
         set_help(f);
       },
       "First line"},
      {"an empty topic",
       [](const std::string& f) {
         set_help(f, "A");
         set_help(f, "");
       },
       nullptr},
      {"no file, a topic",
       [](const std::string& f) {
         set_help(f, "A");
         set_help("", "LONG");
       },
       "Line 1"},
  };
  const ScreenDef without{5, 20, 0x3F, "", {}};
  for (const auto& c : cases) {
    c.name_help(file);
    frames.clear();
    auto guard = open_screen(without);
    console.type({kKeyF1, kKeyEsc, 'q'});
    wait_for_key();
    if (c.shown) {
      EXPECT_EQ(last_key_code(), 'q') << c.name;
      ASSERT_EQ(frames.size(), 3u) << c.name;  // wait_for_key waits, help waits for Esc, wait_for_key waits again
      EXPECT_GT(row_of(frames[1], c.shown), 0) << c.name;
    } else {
      EXPECT_EQ(last_key_code(), kKeyF1) << c.name;
      console.keys.clear();
    }
  }
}

TEST_F(Help, ProgramHaltWindowShowsTheReportThenTheProgramEndsWith255) {
  install_halt_window();
  base::set_error_log_path(dir.file("CARD.ERR"));
  console.type({'k'});
  bool shown = false;
  console.on_wait = [&] {
    // The report is on the display while the stop waits for its key.
    shown = row_of(runtime().display(), "Program Halt") && row_of(runtime().display(), "ERROR IN NEXT") &&
            row_of(runtime().display(), "30 READ FAULT") && row_of(runtime().display(), "Press any key to continue");
  };
  EXPECT_EQ(gs::testing::program_end_code([] {
              base::orderly_stop({"ERROR IN NEXT", 30, "READ FAULT", "the disk said no"});
            }),
            255);
  EXPECT_TRUE(shown);
  EXPECT_NE(gs::testing::read_file(dir.file("CARD.ERR")).find("ERROR IN NEXT: 30 READ FAULT (the disk said no)"),
            std::string::npos);
  base::set_halt_presenter(nullptr);
}

TEST_F(Help, ProgramHaltWindowWrapsTheDetailAtBlanks) {
  install_halt_window();
  base::set_error_log_path(dir.file("CARD.ERR"));
  struct Case {
    std::string detail;
    std::vector<std::string> lines;  // the detail's lines in the window, 56 wide
  };
  const Case cases[] = {
      {"the engine could not write page 4711 of the journal file CARD.DAT-journal: no space is left on the device",
       {"the engine could not write page 4711 of the journal file",
        "CARD.DAT-journal: no space is left on the device"}},
      // A word longer than a line is cut where the line ends.
      {std::string(60, 'x') + " end", {std::string(56, 'x'), "xxxx end"}},
      {"  two   blanks  ", {"two blanks"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    console.on_wait = [&] {
      if (!rows.empty()) return;
      // The window's text rows 9-13 from column 13; the frame at columns 11 and 70.
      for (int r = 9; r <= 13; ++r) {
        rows.push_back(text_at(r, 13, 56));
        EXPECT_EQ(runtime().display().at(r, 11).ch, 0xBA);
        EXPECT_EQ(runtime().display().at(r, 70).ch, 0xBA);
        EXPECT_EQ(text_at(r, 12, 1), " ");
        EXPECT_EQ(text_at(r, 69, 1), " ");
      }
    };
    console.type({'k', 'k'});
    EXPECT_EQ(gs::testing::program_end_code([&] {
                base::orderly_stop({"ERROR IN ADD", 40, "DISK FULL", c.detail});
              }),
              255);
    ASSERT_EQ(rows.size(), 5u);
    std::vector<std::string> expected = {"ERROR IN ADD", "40 DISK FULL"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.resize(5);
    for (std::size_t i = 0; i < 5; ++i) {
      expected[i].resize(56, ' ');
      EXPECT_EQ(rows[i], expected[i]) << c.detail << ", row " << 9 + i;
    }
  }
  base::set_halt_presenter(nullptr);
}

// A fault without a code (a printer's) is shown by its text alone, and a
// text longer than a line wraps at blanks within the frame, as the detail
// does.
TEST_F(Help, ProgramHaltWindowShowsAFaultWithoutACodeByItsTextAlone) {
  install_halt_window();
  base::set_error_log_path(dir.file("CARD.ERR"));
  const std::string path = "/nonexistent-directory-of-the-printed-reports/x.prn";  // 51 characters
  std::vector<std::string> rows;
  console.on_wait = [&] {
    if (!rows.empty()) return;
    for (int r = 9; r <= 13; ++r) {
      rows.push_back(text_at(r, 13, 56));
      EXPECT_EQ(runtime().display().at(r, 70).ch, 0xBA) << "row " << r;
    }
  };
  console.type({'k'});
  EXPECT_EQ(gs::testing::program_end_code([&] {
              base::orderly_stop({"ERROR IN PRINT", 0, path + ": NO SUCH FILE OR DIRECTORY", "Abort was chosen"});
            }),
            255);
  std::vector<std::string> expected = {"ERROR IN PRINT", path + ": NO", "SUCH FILE OR DIRECTORY", "Abort was chosen",
                                       ""};
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i].resize(56, ' ');
    EXPECT_EQ(rows[i], expected[i]) << "row " << 9 + i;
  }
  base::set_halt_presenter(nullptr);
}

}  // namespace
}  // namespace gs::screen

namespace gs::screen {
namespace {

TEST(HelpFile, HasAPageForEveryScreenThatFitsTheWindow) {
  std::map<std::string, HelpTopic> topics;
  ASSERT_TRUE(read_help_file(std::string(GS_SOURCE_DIR) + "/help/CARD.HLP", topics));
  for (const char* name : {"A", "SPORT", "NAME", "TEAM", "POS", "YEAR", "BRAND", "VALUE", "UPDATE"}) {
    const auto it = topics.find(name);
    ASSERT_NE(it, topics.end()) << name;
    EXPECT_FALSE(it->second.title.empty()) << name;
    EXPECT_GE(it->second.lines.size(), 5u) << name;
    std::string all;
    for (const auto& line : it->second.lines) {
      EXPECT_LE(line.size(), 72u) << name << ": " << line;  // the widest window's text
      for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << name << ": " << line;
      all += line + "\n";
    }
    // Every page names the keys that work everywhere.
    for (const char* key : {"F1", "Ctrl-Z"}) EXPECT_NE(all.find(key), std::string::npos) << name << ": " << key;
  }
  // The delete confirmation beeps at the keys it does not take.
  std::string update;
  for (const auto& line : topics.at("UPDATE").lines) update += line + " ";
  EXPECT_NE(update.find("any other key beeps"), std::string::npos);
}

}  // namespace
}  // namespace gs::screen
