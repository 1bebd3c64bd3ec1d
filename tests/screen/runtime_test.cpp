// The screen model on the headless console: placement, drawing, colours,
// the entry loop, the alert table, pictures and the stop box.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/program_end.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"
#include "support/program_end.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"
#include "terminal/key_codes.h"

namespace gs::screen {
namespace {

using namespace gs::terminal;

using gs::testing::ScreenTest;

struct PlaceCase {
  int h, w;
  DisplayPosition last;
  int top, left;
};

TEST(WindowPlacement, FollowsTheRuleBelowRightAboveLeftAndCentred) {
  const std::vector<PlaceCase> cases = {
      {25, 29, {1, 1, 80}, 1, 26},    // the main menu after a full-screen blank
      {25, 78, {1, 1, 80}, 1, 2},     // a browse window
      {25, 78, {22, 14, 4}, 1, 2},    // a browse opened from "Quit": still columns 2-79
      {25, 78, {6, 77, 3}, 1, 2},     // left of column 78 or not, 78 columns centre at 2
      {20, 30, {20, 34, 13}, 3, 47},  // the reports menu from "Print Reports"
      {5, 10, {3, 5, 4}, 4, 9},       // below and to the right
      {5, 10, {23, 75, 4}, 18, 66},   // above, ending at the last column
      {24, 10, {2, 0, 0}, 1, 1},      // a column below 1 counts as 1; centred rows
      {3, 10, {10, 95, 0}, 11, 71},   // a column above 80 counts as 80
      {3, 90, {10, 10, 0}, 11, -4},   // wider than the display: centred
  };
  for (const auto& c : cases) {
    int top = 0, left = 0;
    place_window(c.h, c.w, c.last, top, left);
    EXPECT_EQ(top, c.top) << c.h << "x" << c.w << " from " << c.last.row << "," << c.last.column;
    EXPECT_EQ(left, c.left) << c.h << "x" << c.w << " from " << c.last.row << "," << c.last.column;
  }
}

TEST(Pictures, NumbersDatesAndCentring) {
  const Picture year = Picture::number("zzz9"), value = Picture::number("zz9.99"), page = Picture::number("zz9");
  struct Case {
    Picture p;
    std::int64_t units;
    int decimals;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {year, 1987, 0, "1987"},      {year, 0, 0, "   0"},         {year, 5, 0, "   5"},
      {year, 10000, 0, "****"},     {year, -5, 0, "  -5"},        {year, -1987, 0, "****"},
      {value, 1250, 2, " 12.50"},   {value, 0, 2, "  0.00"},      {value, 5, 2, "  0.05"},
      {value, 99999, 2, "999.99"},  {value, 100000, 2, "******"}, {value, -125, 2, " -1.25"},
      {value, -99999, 2, "******"}, {page, 1, 0, "  1"},          {page, 999, 0, "999"},
      {page, 1000, 0, "***"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.p, c.units, c.decimals), c.shown) << c.units;
  EXPECT_EQ(format_date({2005, 5, 1}), " 5/01/05");
  EXPECT_EQ(format_date({2011, 12, 12}), "12/12/11");
  EXPECT_EQ(format_date({2000, 1, 9}), " 1/09/00");
  EXPECT_EQ(centred_text("OPENING FILE: CARD", 80), std::string(31, ' ') + "OPENING FILE: CARD" + std::string(31, ' '));
  EXPECT_EQ(centred_text("REBUILDING KEY FILES FOR CARD", 80).find('R'), 26u);
  EXPECT_EQ(centred_text("  ab  ", 5), "  ab ");
  EXPECT_EQ(centred_text("abc", 2), "ab");
  EXPECT_EQ(centred_text("", 3), "   ");
}

class ScreenModel : public ScreenTest {};

// A small screen: a paint area, texts on it and beside it, a box side with
// untouched cells, a display field and a field.
std::string g_text = "hello";
const char kSide[] = "\xBA\0\0\xBA";
const std::vector<Item> kSmallItems = {
    paint_item(2, 2, 2, 6, ItemColour::of(0x70)),
    text_item(2, 3, "Hi"),  // from beneath: the paint's 70
    text_item(1, 1, "Top", ItemColour::of(0x1E)),
    [] {
      Item i = text_item(4, 1, "Mod", ItemColour::of(0x17));
      i.colour.bright = true;
      i.colour.blink = true;
      return i;
    }(),
    text_item(5, 1, std::string_view(kSide, 4), ItemColour::of(0x3F)),
    display_item(5, 6, Picture::string(5), bind_text(g_text), ItemColour::of(0x3F)),
    pass_through_item(6, 1),
};
const ScreenDef kSmall{6, 10, 0x3F, "", kSmallItems};

TEST_F(ScreenModel, OpensPlacedDrawsItsItemsAndPutsTheDisplayBack) {
  g_text = "hello";
  blank_display();
  show_text(1, 1, "xxxxxxxxxxxxxxxxxxxx");  // last display position: row 1, column 1, width 20
  for (int r = 1; r <= 25; ++r) runtime().display().at(r, 25).ch = 'U';  // under the window's second column
  const Frame before = runtime().display();
  {
    auto guard = open_screen(kSmall);
    const OpenScreen& s = *runtime().top();
    EXPECT_EQ(s.top, 2);
    EXPECT_EQ(s.left, 21);
    // The window is cleared in its colour; the paint area and its text.
    EXPECT_EQ(text_at(3, 22, 6), " Hi   ");
    EXPECT_TRUE(span_attr(3, 22, 6, 0x70));
    EXPECT_EQ(attr_at(3, 21), 0x3F);
    EXPECT_EQ(text_at(2, 21, 3), "Top");
    EXPECT_EQ(attr_at(2, 21), 0x1E);
    EXPECT_EQ(attr_at(5, 21), 0x9F);  // 17 with bright and blink
    // Code-0 cells are left as the window clearing made them.
    EXPECT_EQ(text_at(6, 21, 4), "\xBA  \xBA");
    EXPECT_EQ(attr_at(6, 22), 0x3F);
    // A display field shows blanks until it is assigned.
    EXPECT_EQ(text_at(6, 26, 5), "     ");
    show_variable(bind_text(g_text));
    EXPECT_EQ(text_at(6, 26, 5), "hello");
    EXPECT_EQ(s.highlight[1], 0x07);  // reverse of 70
    EXPECT_EQ(last_key_code(), 0);
  }
  EXPECT_EQ(runtime().display(), before);
  EXPECT_TRUE((runtime().depth() == 0));
}

TEST_F(ScreenModel, AGuardClosesOnlyItsOwnScreen) {
  blank_display();
  std::optional<ScreenGuard> outer(open_screen(kSmall));
  const OpenScreen* outer_screen = runtime().top();
  show_text(15, 1, "x");
  std::optional<ScreenGuard> inner(open_screen(kSmall));
  const OpenScreen* inner_screen = runtime().top();
  outer.reset();  // out of order: the inner screen is not the outer guard's
  EXPECT_EQ(runtime().depth(), 2);
  EXPECT_EQ(runtime().top(), inner_screen);
  inner.reset();
  EXPECT_EQ(runtime().depth(), 1);
  EXPECT_EQ(runtime().top(), outer_screen);
}

TEST_F(ScreenModel, DisplayFieldOfAScreenUnderAnotherIsNotShown) {
  blank_display();
  auto outer = open_screen(kSmall);
  const int row = runtime().top()->top + 4, column = runtime().top()->left + 5;
  show_text(15, 1, "x");  // the inner window opens below this, away from the outer one
  auto inner = open_screen(kSmall);
  ASSERT_EQ(runtime().top()->top, 16);
  g_text = "xyz";
  show_variable(bind_text(g_text));
  EXPECT_EQ(text_at(row, column, 5), "     ");
}

TEST_F(ScreenModel, ForcedColoursReplaceEveryColourAndHighlightsReverseIt) {
  force_colours(7 + 16, 1);  // blinking light grey on blue: 0x97
  EXPECT_EQ(runtime().forced_attr(), 0x97);
  force_colours(0, 7);
  EXPECT_EQ(runtime().forced_attr(), 0x70);
  blank_display(1, 1, 1, 10);
  EXPECT_TRUE(span_attr(1, 1, 10, 0x70));
  auto guard = open_screen(kSmall);
  const OpenScreen& s = *runtime().top();
  EXPECT_TRUE(span_attr(s.top, s.left, 10, 0x70));
  EXPECT_EQ(s.normal[2], 0x70);
  EXPECT_EQ(s.highlight[2], 0x07);
  end_forced_colours();
  show_text(25, 1, "ab");
  EXPECT_EQ(attr_at(25, 1), 0x07);  // show_text keeps the cell's colour when nothing is forced
  EXPECT_EQ(runtime().last_position().row, 25);
  EXPECT_EQ(runtime().last_position().width, 2);
}

// A field kind for the entry-loop tests: reads one key; Esc leaves it
// backward, anything else completes it forward.
class KeyField final : public FieldHandler {
 public:
  FieldResult visit(const FieldVisit& visit) override {
    visits.push_back(visit.field());
    const FieldKey k = visit.read_key();
    return k.code == kKeyEsc ? FieldResult::backward() : FieldResult::forward();
  }
  std::vector<int> visits;
};

const std::vector<Item> kLoopItems = [] {
  std::vector<Item> a;
  a.push_back(pass_through_item(1, 1));  // 1 pass-through
  const Item k = pause_item(1, 1, {});
  a.push_back(k);                        // 2 reads a key
  a.push_back(pass_through_item(1, 1));  // 3 pass-through
  a.push_back(k);                        // 4 reads a key
  return a;
}();
const ScreenDef kLoop{3, 10, 0x07, "", kLoopItems};

TEST_F(ScreenModel, EntryLoopRunsForwardAndBackOverPassThroughFields) {
  KeyField keys;
  set_field_handler(ItemKind::Pause, &keys);
  auto guard = open_screen(kLoop);
  // Pass-through field 1 completes at once, with the key of open_screen: 0.
  accept_field();
  EXPECT_EQ(accepted_field(), 1);
  EXPECT_EQ(last_key_code(), 0);
  console.type({'a', 'b'});
  accept_field();
  EXPECT_EQ(accepted_field(), 2);
  EXPECT_EQ(last_key_code(), 'a');
  accept_field();
  EXPECT_EQ(accepted_field(), 3);
  accept_field();
  EXPECT_EQ(accepted_field(), 4);
  EXPECT_EQ(selected_field(), 0);  // after the last field there is none
  // Esc on field 4: back over pass-through field 3 to field 2, visited.
  console.type({kKeyEsc, 'c'});
  accept_field();
  EXPECT_EQ(keys.visits, (std::vector<int>{2, 4, 4, 2}));
  EXPECT_EQ(accepted_field(), 2);
  // Esc on field 2: nothing visited before it, so field 1, which passes
  // through and returns with the key that left field 2.
  select_field(2);
  console.type({kKeyEsc});
  accept_field();
  EXPECT_EQ(accepted_field(), 1);
  EXPECT_EQ(last_key_code(), kKeyEsc);
  EXPECT_EQ(console.beeps, 0);
  // select_field without a field: complete-the-screen mode; the last key is 0.
  select_complete_mode();
  EXPECT_EQ(last_key_code(), 0);
  EXPECT_TRUE(runtime().top()->complete_mode);
  select_field(4);
  EXPECT_EQ(selected_field(), 4);
}

TEST_F(ScreenModel, LeavingTheFirstFieldBackwardBeeps) {
  KeyField keys;
  set_field_handler(ItemKind::Pause, &keys);
  const std::vector<Item> items = {kLoopItems[1], kLoopItems[1]};
  const ScreenDef def{3, 10, 0x07, "", items};
  auto guard = open_screen(def);
  console.type({kKeyEsc, 'x'});
  accept_field();
  EXPECT_EQ(console.beeps, 1);
  EXPECT_EQ(accepted_field(), 1);
  EXPECT_EQ(last_key_code(), 'x');
}

TEST_F(ScreenModel, AlertTableHoldsSixteenRanges) {
  auto guard = open_screen(kSmall);
  clear_alerts();
  for (int i = 0; i < 15; ++i) alert_key(1000 + i);
  alert_key(2000, 2010);
  alert_key(3000);  // the seventeenth: no effect
  EXPECT_TRUE(is_alerted(1000));
  EXPECT_TRUE(is_alerted(2005));
  EXPECT_FALSE(is_alerted(3000));
  clear_alerts();
  EXPECT_FALSE(is_alerted(1000));
  alert_key(kKeyCtrlEsc);
  console.type({kKeyCtrlEsc});
  const FieldKey k = read_field_key();
  EXPECT_TRUE(k.alerted);
  EXPECT_EQ(last_key_code(), kKeyCtrlEsc);
}

TEST_F(ScreenModel, StopBoxShowsQuotedMessageAndEnterPutsTheScreenBack) {
  blank_display();
  show_text(12, 20, "under the box");
  const Frame before = runtime().display();
  Frame in_box;
  console.on_wait = [&] { in_box = runtime().display(); };
  console.type({'x', kKeyEnter});
  show_stop_message("CARD: ACCESS DENIED");
  EXPECT_EQ(runtime().display(), before);
  runtime().display() = in_box;
  EXPECT_EQ(text_at(10, 16, 1), "\xC9");
  EXPECT_EQ(text_at(16, 65, 1), "\xBC");
  EXPECT_NE(text_at(11, 17, 48).find("Program Stop " + std::string(kRuntimeVersion)), std::string::npos);
  EXPECT_EQ(text_at(13, 31, 21), "'CARD: ACCESS DENIED'");
  EXPECT_EQ(text_at(13, 30, 1), " ");
  EXPECT_EQ(text_at(15, 19, 44), "Press Esc to quit program, Enter to continue");
  // Ctrl-Break shows the same box, with its words unquoted, and Enter in it
  // gives the field its key read back.
  console.type({kKeyCtrlBreak, kKeyEnter, 'k'});
  std::vector<Frame> waits;
  console.on_wait = [&] { waits.push_back(runtime().display()); };
  auto guard = open_screen(kSmall);
  const Frame under_box = runtime().display();
  const FieldKey k = read_field_key();
  EXPECT_EQ(k.code, 'k');
  ASSERT_EQ(waits.size(), 3u);  // the field's wait, the box's, the field's again
  runtime().display() = waits[1];
  EXPECT_EQ(text_at(13, 35, 12), " Ctrl-Break ");  // not quoted: the box's own words, centred
  EXPECT_EQ(text_at(15, 19, 44), "Press Esc to quit program, Enter to continue");
  EXPECT_EQ(waits[2], under_box);
}

TEST_F(ScreenModel, StopBoxMessageIsCutToFortySixCharacters) {
  Frame in_box;
  console.on_wait = [&] { in_box = runtime().display(); };
  console.type({kKeyEnter});
  show_stop_message(std::string(60, 'M'));
  runtime().display() = in_box;
  EXPECT_EQ(text_at(13, 18, 46), "'" + std::string(45, 'M'));
}

TEST_F(ScreenModel, EscInTheStopBoxEndsTheProgramWithZero) {
  for (int key : {kKeyEsc, kKeyCtrlEsc, kKeyCtrlQ}) {
    console.type({key});
    EXPECT_EQ(gs::testing::program_end_code([] { show_stop_message("x"); }), 0) << key;
    console.keys.clear();
  }
}

TEST_F(ScreenModel, AcceptWithoutAScreenStopsTheProgram) {
  gs::testing::TempDir dir;
  base::set_error_log_path(dir.file("CARD.ERR"));
  EXPECT_EQ(gs::testing::program_end_code([] { accept_field(); }), 255);
  EXPECT_NE(gs::testing::read_file(dir.file("CARD.ERR")).find("ERROR IN ACCEPT: NO OPEN SCREEN"), std::string::npos);
}

}  // namespace
}  // namespace gs::screen

namespace gs::screen {
namespace {

std::string g_name = "Ruth";
std::int64_t g_year = 1987;
const std::vector<Item> kRepeatItems = [] {
  std::vector<Item> a;
  a.push_back(
      repeat_item({.down = 3, .across = 2, .row_step = 2, .column_step = 10}));  // rows 2 apart, columns 10 apart
  Item p = paint_item(1, 1, 1, 4, ItemColour::of(0x70));
  p.repeat = 0;
  a.push_back(p);
  Item t = text_item(1, 2, "ab");
  t.repeat = 0;
  a.push_back(t);
  Item r = text_item(7, 1, "rev", ItemColour::of(0x1E));
  r.colour.reverse = true;
  a.push_back(r);
  a.push_back(entry_item(8, 1, {Picture::string(6), bind_text(g_name)}, ItemColour::of(0x4F)));
  a.push_back(entry_item(8, 10, {Picture::number("zzz9"), bind_units(g_year, 0)}, ItemColour::of(0x4F)));
  return a;
}();
const ScreenDef kRepeated{8, 30, 0x07, "", kRepeatItems};

class ScreenItems : public gs::testing::ScreenTest {};

TEST_F(ScreenItems, RepeatedItemsRunDownFirstThenAcross) {
  blank_display();
  auto guard = open_screen(kRepeated);
  const OpenScreen& s = *runtime().top();
  const int top = s.top, left = s.left;
  // Occurrence k at row step * ((k-1) mod down), column step * ((k-1) div down).
  const std::vector<std::pair<int, int>> at = {{0, 0}, {2, 0}, {4, 0}, {0, 10}, {2, 10}, {4, 10}};
  for (const auto& [dr, dc] : at) {
    EXPECT_EQ(text_at(top + dr, left + dc, 4), " ab ") << dr << "," << dc;
    EXPECT_TRUE(span_attr(top + dr, left + dc, 4, 0x70)) << dr << "," << dc;
  }
  EXPECT_EQ(text_at(top + 1, left, 4), "    ");
  EXPECT_EQ(attr_at(top + 1, left), 0x07);
  EXPECT_EQ(attr_at(top + 6, left), 0x61);  // 1E reversed: 61, the bright bit dropped
}

TEST_F(ScreenItems, DisplayShowsVariablesAndUpdateStoresContents) {
  blank_display();
  auto guard = open_screen(kRepeated);
  const OpenScreen& s = *runtime().top();
  // Entry fields draw blanks until display_variables.
  EXPECT_EQ(text_at(s.top + 7, s.left, 6), "      ");
  EXPECT_TRUE(span_attr(s.top + 7, s.left, 6, 0x4F));
  display_variables();
  EXPECT_EQ(text_at(s.top + 7, s.left, 6), "Ruth  ");
  EXPECT_EQ(text_at(s.top + 7, s.left + 9, 4), "1987");
  runtime().top()->content[4] = "Aaron";
  runtime().top()->content[5] = "  12";
  update_variables();
  EXPECT_EQ(g_name, "Aaron");
  EXPECT_EQ(g_year, 12);
}

TEST_F(ScreenItems, AskAndPeekKey) {
  auto guard = open_screen(kRepeated);
  console.type({'a', kKeyF1, 'b'});
  EXPECT_EQ(peek_key(), 'a');
  EXPECT_EQ(last_key_code(), 0);  // peeking changes no last key
  wait_for_key();
  EXPECT_EQ(last_key_code(), 'a');
  wait_for_key();  // no help topic: F1 is an ordinary key
  EXPECT_EQ(last_key_code(), kKeyF1);
  EXPECT_EQ(peek_key(), 'b');
  wait_for_key();
  EXPECT_EQ(peek_key(), 0);
  // A Ctrl-Break waiting is taken and answered by its box, then nothing waits.
  console.type({kKeyCtrlBreak, kKeyEnter});
  EXPECT_EQ(peek_key(), 0);
  EXPECT_TRUE(console.keys.empty());
}

TEST_F(ScreenItems, CursorIsShownOnlyWhereAsked) {
  set_cursor(5, 7, true);
  present();
  EXPECT_EQ(console.cursor, (CursorState{true, 5, 7, true}));
  hide_cursor();
  present();
  EXPECT_FALSE(console.cursor.visible);
}

}  // namespace
}  // namespace gs::screen
