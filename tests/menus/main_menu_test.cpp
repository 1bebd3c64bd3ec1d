// The main menu and the reports menu on the headless console, cell by cell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "data/card_globals.h"
#include "menus/main_menu.h"
#include "menus/reports_menu.h"
#include "screen/menu_field.h"
#include "screen/runtime.h"
#include "support/card_directory.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"
#include "terminal/key_codes.h"

namespace gs::menus {
namespace {

using namespace gs::screen;
using namespace gs::terminal;

Date may_day() { return {2005, 5, 1}; }

// The main menu as it must look: 25 rows of 29 characters.
std::vector<std::string> expected_main_menu() {
  const std::string h(27, '\xCD');
  auto inside = [](std::initializer_list<std::pair<int, std::string>> texts) {
    std::string row = "\xBA" + std::string(27, ' ') + "\xBA";
    for (const auto& [column, text] : texts) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
  };
  std::vector<std::string> rows;
  rows.push_back("\xC9" + h + "\xBB");
  rows.push_back(inside({{8, "GRANDSTAND FILER"}}));
  rows.push_back(inside({{7, std::string(menus::kMainByline)}}));
  rows.push_back(inside({{12, " 5/01/05"}}));
  rows.push_back("\xCC" + h + "\xB9");
  const std::vector<std::pair<int, std::string>> items = {
      {7, "Show Card By Sport"},    {7, "Show Card By Name"}, {7, "Show Card By Team"},
      {5, "Show Card By Position"}, {7, "Show Card By Year"}, {7, "Show Card By Brand"},
      {7, "Show Card By Value"},    {9, "Print Reports"},     {14, "Quit"}};
  for (int r = 6; r <= 22; ++r) {
    if (r % 2 == 0) {
      const auto& [column, text] = items[static_cast<std::size_t>((r - 6) / 2)];
      rows.push_back(inside({{column, text}}));
    } else {
      rows.push_back(inside({}));
    }
  }
  rows.push_back("\xCC" + h + "\xB9");
  rows.push_back(inside({{7, "PRESS F1 FOR HELP"}}));
  rows.push_back("\xC8" + h + "\xBC");
  return rows;
}

struct ItemPlace {
  int row, column, width;
};
const std::vector<ItemPlace> kMainPlaces = {{6, 32, 18},  {8, 32, 17},  {10, 32, 17}, {12, 30, 21}, {14, 32, 17},
                                            {16, 32, 18}, {18, 32, 18}, {20, 34, 13}, {22, 39, 4}};
const std::vector<ItemPlace> kReportPlaces = {{6, 53, 19},  {8, 53, 18},  {10, 53, 18}, {12, 51, 22},
                                              {14, 53, 18}, {16, 53, 19}, {18, 53, 19}, {20, 60, 4}};

class Menus : public gs::testing::CardDirectoryTest {
 protected:
  // The menus run over an empty card file of their own: a browse called
  // from them finds no card, is offered the add form (which the menus'
  // tests leave as it is) and returns at once.
  void SetUp() override {
    CardDirectoryTest::SetUp();
    data::create_card_file(data::card_file);
    runtime().set_clock(may_day);
    blank_display();
    console.on_wait = [this] { record(); };
  }
  // Which item of the innermost menu is highlighted at this wait (0: none).
  void record() {
    const auto& places = runtime().depth() >= 2 ? kReportPlaces : kMainPlaces;
    int lit = 0;
    for (std::size_t k = 0; k < places.size(); ++k)
      if (span_attr(places[k].row, places[k].column, places[k].width, 0x70)) lit = static_cast<int>(k) + 1;
    highlights.push_back(lit);
    depth.push_back(static_cast<int>(runtime().depth()));
    frames.push_back(runtime().display());
    window_top = runtime().top()->top;
    window_left = runtime().top()->left;
  }
  std::vector<int> highlights, depth;
  int window_top = 0, window_left = 0;
  std::vector<Frame> frames;
};

TEST_F(Menus, MainMenuIsDrawnExactly) {
  EXPECT_TRUE(run_until_keys_run_out([] { main_menu(); }));
  ASSERT_EQ(frames.size(), 1u);
  runtime().display() = frames[0];
  const auto rows = expected_main_menu();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(text_at(r, 26, 29), rows[static_cast<std::size_t>(r - 1)]) << "row " << r;
    for (int c = 26; c <= 54; ++c) {
      std::uint8_t want = 0x3F;
      for (std::size_t k = 0; k < kMainPlaces.size(); ++k)
        if (r == kMainPlaces[k].row && c >= kMainPlaces[k].column && c < kMainPlaces[k].column + kMainPlaces[k].width)
          want = k == 0 ? 0x70 : 0x31;
      EXPECT_EQ(attr_at(r, c), want) << "row " << r << " column " << c;
    }
  }
  // Nothing outside the window was touched, and the cursor is hidden.
  EXPECT_EQ(text_at(12, 1, 25), std::string(25, ' '));
  EXPECT_EQ(attr_at(12, 55), 0x07);
  EXPECT_FALSE(console.cursor.visible);
}

TEST_F(Menus, HighlightWalksWithTheKeysAndLetters) {
  struct Step {
    int key;
    int highlighted;  // after the key
  };
  const std::vector<Step> steps = {
      {kKeyDown, 2}, {kKeyUp, 1},   {kKeyUp, 9},   {kKeyDown, 1},  {kKeyShiftTab, 9}, {kKeyTab, 1},
      {kKeyEnd, 9},  {kKeyHome, 1}, {kKeyLeft, 1}, {kKeyRight, 1}, {'S', 2},          {'s', 3},
      {'S', 4},      {'S', 5},      {'S', 6},      {'S', 7},       {'S', 1},          {'P', 8},
      {'q', 9},      {'Q', 9},      {'X', 9},      {kKeyF2, 9},    {kKeyTab, 1},
  };
  for (const auto& s : steps) console.type({s.key});
  EXPECT_TRUE(run_until_keys_run_out([] { main_menu(); }));
  ASSERT_EQ(highlights.size(), steps.size() + 1);
  EXPECT_EQ(highlights[0], 1);
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(highlights[i + 1], steps[i].highlighted) << "step " << i;
  EXPECT_EQ(console.beeps, 2);  // X and F2 start no item
}

int g_clock_calls = 0;
// Three passes come before the first wait: START_FIELD, GATE_FIELD, then the menu.
Date midnight_passes() { return ++g_clock_calls <= 3 ? Date{2011, 12, 11} : Date{2011, 12, 12}; }

TEST_F(Menus, DateIsRefreshedOnEveryPass) {
  runtime().set_clock(midnight_passes);
  g_clock_calls = 0;
  // Moving the highlight is no pass; a call is (the browse over the empty
  // file offers the add form, which Esc abandons).
  console.type({kKeyDown, kKeyEnter, kKeyEsc});
  EXPECT_TRUE(run_until_keys_run_out([] { main_menu(); }));
  ASSERT_EQ(frames.size(), 4u);  // the menu, the menu, the add form, the menu again
  EXPECT_EQ(g_clock_calls, 4);
  runtime().display() = frames[1];
  EXPECT_EQ(text_at(4, 37, 8), "12/11/11");
  runtime().display() = frames[3];
  EXPECT_EQ(text_at(4, 37, 8), "12/12/11");
}

TEST_F(Menus, EnterCallsAndTheHighlightComesBack) {
  // The browse over the empty file offers the add form; Esc abandons it.
  console.type({kKeyDown, kKeyDown, kKeyDown, kKeyEnter, kKeyEsc});
  EXPECT_TRUE(run_until_keys_run_out([] { main_menu(); }));
  EXPECT_EQ(depth.back(), 1);
  EXPECT_EQ(highlights.back(), 4);  // "Show Card By Position" again after its browse returned
}

TEST_F(Menus, EscCtrlEscAndQuitEndTheMainMenu) {
  const std::vector<std::vector<int>> ways = {
      {kKeyEsc},       {kKeyDown, kKeyDown, kKeyEsc}, {kKeyCtrlEsc}, {kKeyEnd, kKeyEnter}, {kKeyUp, kKeyCtrlEnter},
      {'Q', kKeyEnter}};
  for (const auto& keys : ways) {
    console.keys.assign(keys.begin(), keys.end());
    EXPECT_FALSE(run_until_keys_run_out([] { main_menu(); })) << keys.size() << " keys";
    EXPECT_TRUE(console.keys.empty());
    EXPECT_TRUE((runtime().depth() == 0));
  }
}

TEST_F(Menus, PrintReportsOpensTheReportsMenuBesideIt) {
  for (int key : {kKeyEnter, kKeyCtrlEnter}) {
    highlights.clear();
    frames.clear();
    depth.clear();
    blank_display();  // as at start-up: the main menu opens over a blank display
    console.type({'P', key});
    EXPECT_TRUE(run_until_keys_run_out([] { main_menu(); }));
    ASSERT_EQ(depth.back(), 2);
    EXPECT_EQ(window_top, 3);
    EXPECT_EQ(window_left, 47);
    runtime().display() = frames.back();
    EXPECT_EQ(text_at(3, 47, 1), "\xC9");
    EXPECT_EQ(text_at(22, 76, 1), "\xBC");
    EXPECT_EQ(text_at(4, 55, 15), "Menu of Reports");
    EXPECT_EQ(attr_at(4, 55), 0x3F);
    EXPECT_EQ(highlights.back(), 1);
  }
}

TEST_F(Menus, ReportsMenuStartsFreshOnEachCall) {
  // The report chosen prints an empty card file of the test's own.
  gs::testing::TempDir dir;
  char old_dir[4096];
  ASSERT_NE(::getcwd(old_dir, sizeof old_dir), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  data::create_card_file(data::card_file);
  console.type({'P', kKeyEnter,                   // open the reports menu
                kKeyDown, kKeyDown, kKeyEnter});  // print by team: back on it afterwards
  // Keys typed while a report prints are taken by it: these come after.
  bool typed = false;
  console.on_wait = [&, record = console.on_wait] {
    record();
    if (typed || paper.jobs_finished == 0) return;
    typed = true;
    console.type({kKeyF1,       // no help topic here: beeps
                  kKeyEsc,      // back to the main menu, on "Print Reports"
                  kKeyEnter});  // again: "Print Card By Sport" highlighted
  };
  EXPECT_TRUE(run_until_keys_run_out([] { main_menu(); }));
  const std::vector<int> want_depth = {1, 1, 2, 2, 2, 2, 2, 1, 2};
  const std::vector<int> want_lit = {1, 8, 1, 2, 3, 3, 3, 8, 1};
  EXPECT_EQ(depth, want_depth);
  EXPECT_EQ(highlights, want_lit);
  EXPECT_EQ(console.beeps, 1);
  EXPECT_EQ(paper.jobs_finished, 1);
  data::card_file.close();
  ASSERT_EQ(::chdir(old_dir), 0);
}

TEST_F(Menus, ReportsMenuLeavesByEscCtrlEscAndQuit) {
  for (const std::vector<int>& keys : std::vector<std::vector<int>>{{'P', kKeyEnter, kKeyEsc},
                                                                    {'P', kKeyEnter, kKeyCtrlEsc},
                                                                    {'P', kKeyEnter, 'Q', kKeyEnter},
                                                                    {'P', kKeyEnter, kKeyUp, kKeyCtrlEnter}}) {
    depth.clear();
    highlights.clear();
    blank_display();
    console.keys.assign(keys.begin(), keys.end());
    EXPECT_TRUE(run_until_keys_run_out([] { main_menu(); }));
    EXPECT_EQ(depth.back(), 1);
    EXPECT_EQ(highlights.back(), 8);
  }
}

// ---- The menu field on a small screen of its own ----------------------------

std::string g_value;
std::vector<Item> menu_items(bool required, bool choose_on_letter, std::vector<std::string_view> texts) {
  std::vector<Item> items;
  items.push_back(menu_field_item(1, 1, {bind_text(g_value), required, choose_on_letter}));
  int row = 2;
  for (auto t : texts) items.push_back(menu_choice(row++, 3, t, ItemColour::of(0x31).highlighted(0x70)));
  return items;
}

class MenuFieldTest : public gs::testing::ScreenTest {
 protected:
  // Runs one accept_field on the screen with the keys; gives accepted_field's way out.
  void run(const std::vector<Item>& items, std::vector<int> keys) {
    const ScreenDef def{8, 20, 0x3F, "", items};
    blank_display();
    auto guard = open_screen(def);
    top = runtime().top()->top;
    console.keys.assign(keys.begin(), keys.end());
    console.on_wait = [this] {
      lit = 0;
      for (int k = 0; k < 5; ++k)
        if (attr_at(top + 1 + k, runtime().top()->left + 2) == 0x70) lit = k + 1;
    };
    completed = !run_until_keys_run_out([] { accept_field(); });
  }
  int top = 0;
  int lit = 0;
  bool completed = false;
};

TEST_F(MenuFieldTest, ChoiceAndMenuValueByTheWayOut) {
  const auto items = menu_items(true, false, {"Alpha", "Beta", "Gamma"});
  g_value = "";
  run(items, {kKeyDown, kKeyEnter});
  EXPECT_TRUE(completed);
  EXPECT_EQ(chosen_item(), 2);
  EXPECT_EQ(g_value, "Beta");
  // Entered again after a choice: the item chosen last is highlighted.
  run(items, {});
  EXPECT_EQ(lit, 2);
  // An alerted key: completed, chosen_item 0, menu_value unchanged, content set.
  clear_alerts();
  alert_key(kKeyCtrlEnter);
  run(items, {kKeyDown, kKeyCtrlEnter});
  EXPECT_TRUE(completed);
  EXPECT_EQ(chosen_item(), 0);
  EXPECT_EQ(g_value, "Beta");
  clear_alerts();
}

TEST_F(MenuFieldTest, WithoutTheRequiredFlagTheEndsLeaveTheMenu) {
  struct Case {
    std::vector<int> keys;
    int beeps;
  };
  const auto items = menu_items(false, false, {"Alpha", "Beta"});
  // Down or Tab on the last item completes forward with chosen_item 0.
  for (const std::vector<int>& keys : {std::vector<int>{kKeyDown, kKeyDown}, std::vector<int>{kKeyEnd, kKeyTab}}) {
    g_value = "";
    run(items, keys);
    EXPECT_TRUE(completed);
    EXPECT_EQ(chosen_item(), 0);
    EXPECT_EQ(g_value, "");
  }
  // Up or Shift-Tab on the first leaves backward: the only field, so it is
  // visited again (with a beep for leaving field 1) and waits.
  for (int key : {kKeyUp, kKeyShiftTab}) {
    console.beeps = 0;
    run(items, {key});
    EXPECT_FALSE(completed);
    EXPECT_EQ(console.beeps, 1);
    EXPECT_EQ(chosen_item(), 1);  // waiting on item 1 again
  }
}

TEST_F(MenuFieldTest, ItemsThatShowOnlyBlanksAreNeverHighlighted) {
  const auto items = menu_items(true, false, {"    ", "Beta", "    ", "Delta"});
  g_value = "";
  run(items, {});
  EXPECT_EQ(lit, 2);  // the first that shows something
  run(items, {kKeyDown});
  EXPECT_EQ(lit, 4);  // past the blank one
  run(items, {kKeyUp});
  EXPECT_EQ(lit, 4);  // wrapping past the blank first item
  // A menu whose items all show only blanks is passed through, emptied.
  g_value = "Beta";
  run(menu_items(true, false, {"   ", " "}), {});
  EXPECT_TRUE(completed);
  EXPECT_EQ(g_value, "");
}

TEST_F(MenuFieldTest, LettersSearchFromTheNextItemAndMayChoose) {
  const auto items = menu_items(true, false, {"apple", "Banana", "avocado"});
  g_value = "";
  run(items, {'A'});
  EXPECT_EQ(lit, 3);  // starts after the highlighted item
  run(items, {'B', 'B'});
  EXPECT_EQ(lit, 2);  // only the highlighted item starts so: kept
  EXPECT_EQ(console.beeps, 0);
  run(menu_items(true, true, {"apple", "Banana"}), {'b'});
  EXPECT_TRUE(completed);
  EXPECT_EQ(chosen_item(), 2);
  EXPECT_EQ(g_value, "Banana");
}

TEST(MenuNeighbourRule, OverlapNearestColumnDistanceAndWrap) {
  // Two columns: 1 2 / 3 4 / 5 (5 under the left column only).
  const std::vector<MenuItemPlace> grid = {{2, 3, 6}, {2, 20, 6}, {4, 3, 6}, {4, 20, 6}, {6, 3, 6}};
  const auto n = menu_neighbours(grid, true);
  EXPECT_EQ(n[0].below, 2);
  EXPECT_EQ(n[1].below, 3);
  EXPECT_EQ(n[3].below, 4);  // nothing overlaps below: the nearest by distance
  EXPECT_EQ(n[4].below, 0);  // the bottom wraps to the top of its column
  EXPECT_EQ(n[0].above, 4);  // and the top to the bottom
  EXPECT_EQ(n[0].right, 1);
  EXPECT_EQ(n[1].right, 0);  // wrapping at the row's end
  EXPECT_EQ(n[4].left, -1);  // alone on its row
  const auto open = menu_neighbours(grid, false);
  EXPECT_EQ(open[4].below, -1);
  EXPECT_EQ(open[0].above, -1);
}

}  // namespace
}  // namespace gs::menus
