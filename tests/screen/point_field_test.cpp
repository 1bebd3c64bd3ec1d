// The point field on a small screen: its key table, the blank rows, the
// way back; and the screen services of the lists (field_position, scroll_rectangle,
// peek_key).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screen/runtime.h"
#include "screen/screen_services.h"
#include "support/screen_fixture.h"
#include "terminal/key_codes.h"

namespace gs::screen {
namespace {

using namespace gs::terminal;

// The repeat item and the point item both hold this address, so a test picks the list occurrence
// by setting it before a call and reads the chosen row from it afterwards. It is shared by the
// whole file, so set it anew before each use.
std::uint8_t bar_row = 0;

// A 10 x 20 window (colour 1F) with a list of 5 rows at rows 3-7 painted 70,
// a pass-through field (the way back) before the point field.
constexpr std::array<Item, 4> kItems{
    paint_item(3, 2, 5, 16, ItemColour::of(0x70)), pass_through_item(1, 1),  // field 1: the way back
    repeat_item({.down = 5, .across = 1, .row_step = 1, .column_step = 0, .index = &bar_row}),
    point_item(3, 3, {.row_index = &bar_row, .bar_rows = 1, .bar_columns = 10, .way_back = 1}).repeated(2),  // field 2
};
// Item positions count from 1 inside this window, while display positions count over the whole
// display. Window row 3, column 3 is therefore display row top + 2, column left + 2, which is
// where the offsets in the tests come from.
constexpr ScreenDef kScreen{10, 20, 0x1F, {}, kItems};

class PointField : public gs::testing::ScreenTest {
 protected:
  // The hook samples the bar at every wait for a key, so lit gets one entry per wait and shows
  // both where the bar stood and how often the field asked for a key. A test that sets its own
  // on_wait replaces this one and leaves lit empty.
  void SetUp() override {
    ScreenTest::SetUp();
    console.on_wait = [this] { lit.push_back(lit_row()); };
  }
  // Opens the screen with list rows `shown` (1-5) showing text, the bar's
  // index at `start`, and visits the point field once.
  struct Visit {
    // The index is bar_row as the visit left it, which differs from the last lit row when the
    // field is left backward.
    int field = 0, key = 0, index = 0;
    std::vector<int> lit;
  };
  // Runs before_closing while the window is still open, since the guard lives until the return;
  // checks of the window's cells belong there. The results are also gathered before the guard
  // goes.
  Visit visit(const std::vector<int>& shown, int start, std::vector<int> keys,
              const std::function<void()>& before_closing = {}) {
    blank_display();
    auto guard = open_screen(kScreen);
    // The hook's lit_row reads top and left, so they must be set before accept_field can wait.
    // They keep their values after the window closes, and tests use them then.
    top = runtime().top()->top;
    left = runtime().top()->left;
    // Row k gets its x at offset k from the bar's left edge, so row 2 reads two blanks, x, seven
    // blanks. The rows not in shown stay blank.
    for (int k : shown) show_text(top + 2 + k - 1, left + 2 + k, "x");
    // A marker value: a visit that ends without taking a key must still report 4242.
    runtime().set_last_key(4242);
    bar_row = static_cast<std::uint8_t>(start);
    lit.clear();
    console.keys.assign(keys.begin(), keys.end());
    select_field(2);
    clear_alerts();
    // Set afresh for each visit, so that the case with an alerted key finds Ctrl-Esc registered
    // whatever ran before.
    alert_key(kKeyCtrlEsc);
    accept_field();
    if (before_closing) before_closing();
    return {accepted_field(), last_key_code(), bar_row, lit};
  }
  // The list row lit in the bar's colour (07) at this wait, 0 none.
  int lit_row() const {
    // A row counts as lit only when all 10 cells of the bar have colour 07; a bar drawn too narrow
    // gives 0 and fails the comparison.
    for (int k = 1; k <= 5; ++k)
      if (span_attr(top + 2 + k - 1, left + 2, 10, 0x07)) return k;
    return 0;
  }
  std::vector<int> lit;
  int top = 0, left = 0;
};

struct KeyCase {
  const char* what;
  std::vector<int> shown;  // rows that show something
  int start;
  std::vector<int> keys;
  std::vector<int> lit;  // the bar's row at each wait
  int field, keycode, index;
};

// Each case is one fresh visit. Going forward writes the bar's row to the index, while leaving
// backward keeps the starting one: from 3, Down then Esc lights 3 and 4 but ends in field 1 with
// index 3.
TEST_F(PointField, KeysOfTheBar) {
  const std::vector<int> all = {1, 2, 3, 4, 5};
  // Blank rows are treated differently by direction. With rows 1 and 2 shown, Down from 2 finds
  // nothing further and completes with index 5, without a wait there. With rows 1 and 3 shown, Up
  // from 3 stops on blank row 2, and Enter returns 2. Home and a blank starting row settle on the
  // first row shown, End on the last. With no row shown there is no wait at all, and key and index
  // stay at 4242 and 3.
  const std::vector<KeyCase> cases = {
      {"Enter chooses the bar's row", all, 2, {kKeyEnter}, {2}, 2, kKeyEnter, 2},
      {"Down, Down, Up, Enter", all, 1, {kKeyDown, kKeyDown, kKeyUp, kKeyEnter}, {1, 2, 3, 2}, 2, kKeyEnter, 2},
      {"Tab and Right as Down", all, 1, {kKeyTab, kKeyRight, kKeyEnter}, {1, 2, 3}, 2, kKeyEnter, 3},
      {"Up on row 1 completes with 1", all, 1, {kKeyUp}, {1}, 2, kKeyUp, 1},
      {"Down on the last row completes with it", all, 5, {kKeyDown}, {5}, 2, kKeyDown, 5},
      {"Esc leaves backward, index kept", all, 3, {kKeyDown, kKeyEsc}, {3, 4}, 1, kKeyEsc, 3},
      {"Shift-Tab on row 1 leaves backward", all, 1, {kKeyShiftTab}, {1}, 1, kKeyShiftTab, 1},
      {"Left on row 2 moves up, on row 1 leaves", all, 2, {kKeyLeft, kKeyLeft}, {2, 1}, 1, kKeyLeft, 2},
      {"Home and End", all, 3, {kKeyEnd, kKeyHome, kKeyEnter}, {3, 5, 1}, 2, kKeyEnter, 1},
      {"F2 beeps, the bar stays", all, 2, {kKeyF2, kKeyEnter}, {2, 2}, 2, kKeyEnter, 2},
      {"an alerted key completes on the bar's row", all, 4, {kKeyCtrlEsc}, {4}, 2, kKeyCtrlEsc, 4},
      {"index 0 starts on row 1", all, 0, {kKeyPgdn}, {1}, 2, kKeyPgdn, 1},
      {"index beyond the rows starts on row 1", all, 9, {'a'}, {1}, 2, 'a', 1},
      {"a blank start row moves to the first shown", {1, 2}, 5, {kKeyIns}, {1}, 2, kKeyIns, 1},
      {"End stops on the last row shown", {1, 2, 3}, 1, {kKeyEnd, kKeyDel}, {1, 3}, 2, kKeyDel, 3},
      {"Down runs through blank rows to the last", {1, 2}, 2, {kKeyDown}, {2}, 2, kKeyDown, 5},
      {"Down stops on a row shown after blank ones", {1, 4}, 1, {kKeyDown, kKeyEnter}, {1, 4}, 2, kKeyEnter, 4},
      {"every row blank: completed at once, KEYCODE kept", {}, 3, {}, {}, 2, 4242, 3},
      {"Backspace chooses the bar's row", all, 3, {kKeyBackspace}, {3}, 2, kKeyBackspace, 3},
      {"PgUp chooses the bar's row", all, 2, {kKeyPgup}, {2}, 2, kKeyPgup, 2},
      {"Ctrl-PgUp chooses the bar's row", all, 4, {kKeyCtrlPgup}, {4}, 2, kKeyCtrlPgup, 4},
      {"Ctrl-PgDn chooses the bar's row", all, 5, {kKeyCtrlPgdn}, {5}, 2, kKeyCtrlPgdn, 5},
      {"the space chooses the bar's row", all, 2, {' '}, {2}, 2, ' ', 2},
      {"code 255 chooses the bar's row", all, 3, {255}, {3}, 2, 255, 3},
      {"Ctrl-Home beeps, the bar stays", all, 3, {kKeyCtrlHome, kKeyEnter}, {3, 3}, 2, kKeyEnter, 3},
      {"Up moves onto a blank row", {1, 3}, 3, {kKeyUp, kKeyEnter}, {3, 2}, 2, kKeyEnter, 2},
      {"Home on a blank row 1 runs down to the first shown", {3, 4}, 4, {kKeyHome, kKeyEnter}, {4, 3}, 2, kKeyEnter, 3},
      {"Esc on a blank row reached by Up leaves, index kept", {1, 3}, 3, {kKeyUp, kKeyEsc}, {3, 2}, 1, kKeyEsc, 3},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.what);
    // The console's count runs on through all cases, so only the difference belongs to this visit.
    const int beeps = console.beeps;
    const Visit v = visit(k.shown, k.start, k.keys);
    EXPECT_EQ(v.lit, k.lit);
    EXPECT_EQ(v.field, k.field);
    EXPECT_EQ(v.key, k.keycode);
    EXPECT_EQ(v.index, k.index);
    // A key left over means the field completed earlier than the case expects.
    EXPECT_TRUE(console.keys.empty());
    // F2 and Ctrl-Home are keys the bar does not know: each beeps.
    const auto beeping = std::count_if(k.keys.begin(), k.keys.end(),
                                       [](int key) { return key == kKeyF2 || key == kKeyCtrlHome; });
    EXPECT_EQ(console.beeps - beeps, beeping);
  }
}

// Replaces the fixture's hook, so places, not lit, records each wait. Starting on row 2 and
// pressing Down gives two waits, at top + 3 and top + 4.
TEST_F(PointField, TheBarIsTheLastDisplayPositionAndChangesOnlyColours) {
  std::vector<DisplayPosition> places;
  console.on_wait = [&] { places.push_back(runtime().last_position()); };
  visit({1, 2, 3}, 2, {kKeyDown, kKeyEnter}, [&] {
    // After the visit every cell has its colour back, and its character.
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(span_attr(top + 2 + k - 1, left + 2, 10, 0x70)) << k;
    // List row 2 is checked because the bar stood on it at the first wait.
    EXPECT_EQ(text_at(top + 3, left + 2, 10), "  x       ");
  });
  EXPECT_EQ(places, (std::vector<DisplayPosition>{{top + 3, left + 2, 10}, {top + 4, left + 2, 10}}));
  // Every row blank: no bar, and the field's own place with the bar's width.
  visit({}, 3, {});
  // Although the index is 3, the position expected is that of row 1, because no bar was ever
  // placed.
  EXPECT_EQ(runtime().last_position(), (DisplayPosition{top + 2, left + 2, 10}));
}

// Needs no accept_field: the position follows bar_row as it stands at the call. Index 4 gives t +
// 2 + 3 = t + 5, and 0 and 6, outside the 5 rows, give row 1. Field 1 is not repeated, so index 4
// does not shift it, and field 3, which the screen does not have, gives zeros.
TEST_F(PointField, FieldPositionGivesTheSelectedOccurrence) {
  blank_display();
  auto guard = open_screen(kScreen);
  const int t = runtime().top()->top, l = runtime().top()->left;
  struct Case {
    int field, index;
    FieldPosition want;
  };
  for (const Case& c : std::vector<Case>{{2, 1, {t + 2, l + 2, 1}},
                                         {2, 4, {t + 5, l + 2, 1}},
                                         {2, 0, {t + 2, l + 2, 1}},
                                         {2, 6, {t + 2, l + 2, 1}},
                                         {1, 4, {t, l, 1}},
                                         {3, 1, {0, 0, 0}}}) {
    bar_row = static_cast<std::uint8_t>(c.index);
    const FieldPosition p = field_position(c.field);
    EXPECT_EQ(p.row, c.want.row) << c.field << "/" << c.index;
    EXPECT_EQ(p.column, c.want.column) << c.field << "/" << c.index;
    EXPECT_EQ(p.height, c.want.height) << c.field << "/" << c.index;
  }
}

// Uses its own console instead of the fixture, so it attaches the console to the run time itself
// and must detach it at the end, before the local object is destroyed.
TEST(ScreenServices, ScrollMovesTheRectangleOnly) {
  HeadlessConsole console;
  reset_runtime(&console);
  struct Case {
    int n;
    std::vector<std::string> rows;  // rows 2-5, columns 2-4, after the scroll
  };
  // Rows 1-6 hold "A....." "B....." ...; the rectangle is rows 2-5, columns 2-4.
  const std::vector<Case> cases = {
      {1, {"CCC", "DDD", "EEE", "   "}}, {-1, {"   ", "BBB", "CCC", "DDD"}}, {2, {"DDD", "EEE", "   ", "   "}},
      {0, {"CCC", "DDD", "EEE", "   "}}, {26, {"CCC", "DDD", "EEE", "   "}}, {-26, {"CCC", "DDD", "EEE", "   "}},
      {4, {"   ", "   ", "   ", "   "}},
  };
  // A positive n moves rows up and a negative one down: 1 puts C in row 2 and blanks row 5, -1
  // blanks row 2 and puts D in row 5. The cases 0, 26 and -26 all act as 1, even the negative one,
  // and 4, the full height, blanks the whole rectangle.
  for (const Case& c : cases) {
    // Refilled for each case, since the scroll before it has changed the rectangle.
    for (int r = 1; r <= 6; ++r)
      for (int col = 1; col <= 5; ++col)
        runtime().display().at(r, col) = Cell{static_cast<std::uint8_t>('A' + r - 1),
                                              static_cast<std::uint8_t>(0x10 + r)};
    scroll_rectangle(2, 2, 4, 3, c.n);
    for (int r = 2; r <= 5; ++r) {
      std::string got;
      for (int col = 2; col <= 4; ++col) got += static_cast<char>(runtime().display().at(r, col).ch);
      EXPECT_EQ(got, c.rows[static_cast<std::size_t>(r - 2)]) << "n " << c.n << " row " << r;
      // Outside the rectangle nothing moved.
      EXPECT_EQ(runtime().display().at(r, 1).ch, 'A' + r - 1);
      EXPECT_EQ(runtime().display().at(r, 5).ch, 'A' + r - 1);
    }
    // Rows 1 and 6 border the rectangle above and below, as columns 1 and 5 do at the sides.
    EXPECT_EQ(runtime().display().at(1, 2).ch, 'A');
    EXPECT_EQ(runtime().display().at(6, 2).ch, 'F');
  }
  // The blank line keeps the colour its cells had.
  for (int col = 1; col <= 5; ++col) runtime().display().at(5, col) = Cell{'E', 0x70};
  // Row 5 is the row that n = 1 empties, so painting that row alone is enough to see which colour
  // the blanks take.
  scroll_rectangle(2, 2, 4, 3, 1);
  EXPECT_EQ(runtime().display().at(5, 3), (Cell{' ', 0x70}));
  reset_runtime(nullptr);
}

}  // namespace
}  // namespace gs::screen
