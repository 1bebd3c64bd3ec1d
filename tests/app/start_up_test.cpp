// Start-up: the program body and the opening of the card file, on the
// headless console, in a directory of their own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/program_body.h"
#include "data/card_globals.h"
#include "screen/runtime.h"
#include "support/card_directory.h"
#include "support/card_files.h"
#include "support/card_walk.h"
#include "support/program_end.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"
#include "terminal/key_codes.h"

namespace gs::app {
namespace {

using namespace gs::screen;
using namespace gs::terminal;
using gs::testing::TempDir;

// Runs the start-up steps against a card file that is absent, sound, damaged or out of reach, and
// checks what the screen showed and what is left on disk. Tests prepare CARD.DAT in the current
// directory, type keys into the console, then call force_colours, blank_display and open_files in
// that order, or run_catalogue for the whole body. Messages already gone are looked up in the
// console's history; the last picture is read from the runtime's display. The open card file is a
// global, so make_card_file and the looping tests close it before it is used afresh.
class StartUp : public gs::testing::CardDirectoryTest {
 public:
  void SetUp() override {
    CardDirectoryTest::SetUp();
    // Without the history frame_with finds nothing: by the time open_files returns, its message on
    // row 25 has been blanked.
    console.keep_history = true;
  }
  // Makes CARD.DAT here with `n` cards, and runs SQL on it afterwards.
  void make_card_file(int n, const std::string& sql = "") {
    data::CardRecord buffer;
    {
      // The inner scope ends this CardFile before the SQL below opens the same file on a
      // connection of its own.
      data::CardFile file(buffer, "CARD.DAT");
      file.create();
      for (int i = 0; i < n; ++i) {
        buffer.set_text(data::kCarSport, "Golf");
        // Odd i gets a team, even i an empty one: with n = 4 the second and fourth cards have it,
        // which is why the walk by team expects {2, 4}.
        buffer.set_text(data::kCarTeam, i % 2 ? "Cubs" : "");
        file.add();
      }
    }
    data::card_file.close();
    if (sql.empty()) return;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("CARD.DAT", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // The first frame shown whose row 25 holds `text` from `column`.
  const Frame* frame_with(const std::string& text, int column) {
    // The pointer returned leads into the history and is good only until that is cleared. Columns
    // count from 1: "OPENING FILE: CARD" at 32 is compared with columns 32 to 49.
    for (const Frame& f : console.history) {
      std::string row;
      for (int c = column; c < column + static_cast<int>(text.size()); ++c) row += static_cast<char>(f.at(25, c).ch);
      if (row == text) return &f;
    }
    return nullptr;
  }
  static bool blank_in(const Frame& f, std::uint8_t attr) {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (f.at(r, c) != Cell{' ', attr}) return false;
    return true;
  }
};

TEST_F(StartUp, EmptyDirectoryCreatesTheCardFile) {
  force_colours(7, 0);
  blank_display();
  open_files();
  EXPECT_TRUE(gs::testing::file_exists("CARD.DAT"));
  EXPECT_TRUE(data::card_file.is_open());
  const Frame* opening = frame_with("OPENING FILE: CARD", 32);
  ASSERT_NE(opening, nullptr);
  EXPECT_EQ(opening->at(25, 31), (Cell{' ', 0x07}));
  EXPECT_EQ(opening->at(25, 32).attr, 0x07);
  EXPECT_EQ(opening->at(25, 80), (Cell{' ', 0x07}));
  EXPECT_TRUE(blank_in(runtime().display(), 0x07));
}

TEST_F(StartUp, MissingIndexIsRebuiltInReverseVideo) {
  make_card_file(4, "DROP INDEX card_by_team");
  force_colours(7, 0);
  blank_display();
  open_files();
  const Frame* rebuilding = frame_with("REBUILDING KEY FILES FOR CARD", 27);
  ASSERT_NE(rebuilding, nullptr);
  // The whole row is reversed, not just the text in columns 27 to 55: 0x70 is the forced 0x07 with
  // its two halves swapped.
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(rebuilding->at(25, c).attr, 0x70) << c;
  EXPECT_EQ(rebuilding->at(25, 26).ch, ' ');
  EXPECT_TRUE(blank_in(runtime().display(), 0x07));
  EXPECT_EQ(runtime().forced_attr(), 0x07);
  // Every key again finds every card whose key field is not empty.
  EXPECT_EQ(gs::testing::walk_key(data::card_file, data::kCarByTeam), (std::vector<std::int64_t>{2, 4}));
}

TEST_F(StartUp, AnyOtherCodeShowsTheStopBoxAgainAfterEveryEnter) {
  struct Case {
    const char* name;
    std::function<void(StartUp&)> prepare;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"garbage", [](StartUp&) { gs::testing::write_file("CARD.DAT", std::string(3000, 'g')); },
       "'CARD: INVALID DATA FILE'"},
      {"read-only",
       [](StartUp& t) {
         t.make_card_file(1);
         ::chmod("CARD.DAT", 0444);
       },
       "'CARD: FILE OPENED READ-ONLY'"},
      {"unreadable",
       [](StartUp& t) {
         t.make_card_file(1);
         ::chmod("CARD.DAT", 0);
       },
       "'CARD: ACCESS DENIED'"},
      {"another declaration", [](StartUp& t) { t.make_card_file(1, "UPDATE layout SET signature = 'CARD 80'"); },
       "'CARD: DATA FILE DOES NOT MATCH PROGRAM'"},
      {"odd index",
       [](StartUp& t) { t.make_card_file(1, "DROP INDEX card_by_name; CREATE INDEX card_by_name ON card(k2)"); },
       "'CARD: INVALID KEY FILE'"},
      {"UNIQUE index",
       [](StartUp& t) {
         t.make_card_file(1,
                          "DROP INDEX card_by_name; "
                          "CREATE UNIQUE INDEX card_by_name ON card(k2, rn) WHERE k2 IS NOT NULL");
       },
       "'CARD: INVALID KEY FILE'"},
      {"FIFO card file", [](StartUp&) { ::mkfifo("CARD.DAT", 0644); }, "'CARD: ACCESS DENIED: A FIFO'"},
      {"FIFO journal",
       [](StartUp& t) {
         // The card file itself is sound here, so the refusal comes from the journal beside it.
         t.make_card_file(1);
         ::mkfifo("CARD.DAT-journal", 0644);
       },
       "'CARD: ACCESS DENIED: JOURNAL IS A FIFO'"},
      {"journal that does not fit",
       [](StartUp& t) {
         t.make_card_file(1);
         gs::testing::write_file("CARD.DAT-journal", gs::testing::journal(0, 0));
       },
       "'CARD: INVALID DATA FILE: BAD JOURNAL'"},
  };
  for (const auto& c : cases) {
    ::chmod("CARD.DAT", 0644);
    ::unlink("CARD.DAT");
    ::unlink("CARD.DAT-journal");
    c.prepare(*this);
    reset_runtime(&console);
    console.history.clear();
    int boxes = 0;
    // Runs each time the program waits for a key and counts the waits at which row 13, columns 18
    // to 63, shows the case's message. Three keys therefore give four waits, the last with no key
    // left.
    console.on_wait = [&] {
      std::string row;
      for (int col = 18; col < 64; ++col) row += static_cast<char>(runtime().display().at(13, col).ch);
      if (row.find(c.message) != std::string::npos) ++boxes;
    };
    console.type({kKeyEnter, kKeyCtrlEnter, 'x'});
    force_colours(7, 0);
    blank_display();
    // open_files does not get past the box; the run ends because the typed keys are used up.
    EXPECT_TRUE(run_until_keys_run_out([] { open_files(); })) << c.name;
    EXPECT_EQ(boxes, 4) << c.name;  // shown, Enter, shown, Ctrl-Enter, shown, 'x' ignored, still shown
    data::card_file.close();
  }
  ::chmod("CARD.DAT", 0644);
}

// A CREATE that fails at start-up stops in the box with the reason; the main
// menu is never reached, and nothing is left where the file was to be.
TEST_F(StartUp, AFailedCreateStopsWithTheReason) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a directory nobody may write", [] { ::chmod(".", 0555); }, "'CARD: ACCESS DENIED'"},
      {"a link into a missing directory", [] { ::symlink("gone/CARD.DAT", "CARD.DAT"); }, "'CARD: PATH NOT FOUND'"},
  };
  for (const auto& c : cases) {
    // The first case takes write permission from the directory, so its mode is put back after the
    // run; otherwise the second could not make its link.
    c.prepare();
    reset_runtime(&console);
    int boxes = 0;
    console.on_wait = [&] {
      std::string row;
      for (int col = 18; col < 64; ++col) row += static_cast<char>(runtime().display().at(13, col).ch);
      if (row.find(c.message) != std::string::npos) ++boxes;
    };
    console.type({kKeyEnter});
    force_colours(7, 0);
    blank_display();
    EXPECT_TRUE(run_until_keys_run_out([] { open_files(); })) << c.name;
    EXPECT_EQ(boxes, 2) << c.name;
    EXPECT_FALSE(data::card_file.is_open()) << c.name;
    ::chmod(".", 0755);
    // lstat, because the link dangles: stat would follow it to gone/CARD.DAT and report ENOENT
    // though the link itself is still there.
    struct stat st {};
    // The case is picked by its name, so a change of the name in the table must be made here too.
    if (std::string(c.name) == "a link into a missing directory") {
      EXPECT_EQ(::lstat("CARD.DAT", &st), 0) << "the link was removed";
      ::unlink("CARD.DAT");
    } else {
      EXPECT_NE(::lstat("CARD.DAT", &st), 0) << c.name;
    }
    data::card_file.close();
  }
}

TEST_F(StartUp, EscInTheStopBoxEndsTheProgramWithZeroAndNoMainMenu) {
  gs::testing::write_file("CARD.DAT", "not a card file");
  console.type({kKeyEnter, kKeyEsc});
  // EXPECT_EXIT runs the body in a child process, since ending the program would end the test run
  // with it. The child starts with the file and the typed keys already in place.
  EXPECT_EXIT(gs::testing::exit_like_the_program([] { run_catalogue(); }), ::testing::ExitedWithCode(0), "");
}

TEST_F(StartUp, ProgramBodyBlanksOpensAndHandsOverToTheMainMenu) {
  console.type({kKeyEsc});
  Frame menu;
  bool forced_in_menu = true;
  // The menu's picture and forced state are copied at the wait, because its window is gone once
  // run_catalogue returns.
  console.on_wait = [&] {
    menu = runtime().display();
    forced_in_menu = runtime().forced();
  };
  EXPECT_EQ(run_catalogue(), 0);
  ASSERT_FALSE(console.history.empty());
  EXPECT_TRUE(blank_in(console.history.front(), 0x07));  // blank before the first message
  EXPECT_EQ(runtime().help_file(), std::string(app::kHelpFilePath));
  // The main menu in its own colours, not the forced light grey.
  EXPECT_FALSE(forced_in_menu);
  EXPECT_EQ(menu.at(1, 26), (Cell{0xC9, 0x3F}));
  EXPECT_EQ(menu.at(6, 32).attr, 0x70);  // "Show Card By Sport" highlighted
  // Once MAIN has returned its window is gone and the program ends on the
  // display it leaves.
  EXPECT_TRUE(blank_in(runtime().display(), 0x07));
}

}  // namespace
}  // namespace gs::app
