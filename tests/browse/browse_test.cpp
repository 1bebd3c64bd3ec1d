// The seven browses on the headless console over small card files of their
// own, with a scripted stand-in for the update form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "browse/browse_procedures.h"
#include "browse/browse_state.h"
#include "browse/find.h"
#include "data/card_globals.h"
#include "form/update_form.h"
#include "screen/runtime.h"
#include "support/card_directory.h"
#include "support/card_files.h"
#include "support/form_stand_in.h"
#include "support/program_end.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"
#include "support/test_card.h"
#include "terminal/key_codes.h"

namespace gs::browse {
namespace {

using namespace gs::screen;
using namespace gs::terminal;
using gs::testing::FormStandIn;
using gs::testing::FormStep;

using gs::testing::TestCard;

// A card whose every field names its number n: "S07", "Name 07" ...
TestCard numbered(int n) {
  const std::string d = (n < 10 ? "0" : "") + std::to_string(n);
  return {.sport = "S" + d,
          .name = "Name " + d,
          .team = "Team " + d,
          .position = "P" + d,
          .year = 1900 + n,
          .brand = "Brand " + d,
          .value = 100 * n + 5};
}

using Procedure = void (*)();
constexpr Procedure kProcedures[7] = {browse_by_sport, browse_by_name,  browse_by_team, browse_by_position,
                                      browse_by_year,  browse_by_brand, browse_by_value};

class Browse : public gs::testing::CardDirectoryTest {
 protected:
  void SetUp() override {
    CardDirectoryTest::SetUp();
    data::create_card_file(data::card_file);
    blank_display();
    // A key is handed over only when the script has none waiting: typed
    // one at a time, so that nothing is waiting when a pass peeks.
    console.on_wait = [this] {
      frames.push_back(runtime().display());
      bars.push_back(bar_row());
      if (console.keys.empty() && !paced.empty()) {
        console.keys.push_back(paced.front());
        paced.pop_front();
      }
    };
  }

  static std::int64_t add(const TestCard& c) {
    data::card_buffer = c.record();
    data::add_record(data::card_file);
    const std::int64_t recno = data::current_record(data::card_file);
    data::clear_value(data::card_file);
    return recno;
  }
  static void add_numbered(int from, int to) {
    for (int n = from; n <= to; ++n) add(numbered(n));
  }

  // Runs a browse with `keys` typed one at a time and Ctrl-Esc after them.
  void run(Procedure p, std::vector<int> keys) {
    paced.assign(keys.begin(), keys.end());
    paced.push_back(kKeyCtrlEsc);
    EXPECT_FALSE(run_until_keys_run_out(p)) << "the browse did not return";
  }

  // The list row (1-17) lit in the bar's colour at this wait, 0 for none.
  static int bar_row() {
    for (int k = 1; k <= 17; ++k)
      if (span_attr(5 + k, 5, 72, 0x07)) return k;
    return 0;
  }
  // The text at a window row and column of frame i (-1: the last).
  std::string text_in(int i, int row, int column, int width) const {
    const Frame& f = frames[static_cast<std::size_t>(i < 0 ? static_cast<int>(frames.size()) + i : i)];
    std::string s;
    for (int c = column + 1; c < column + 1 + width; ++c) s += static_cast<char>(f.at(row, c).ch);
    return s;
  }
  // The numbers of the cards shown on list rows 1-17 of frame i, read from
  // the browse_by_sport name column ("Name 07" is 7); 0 for a blank row.
  std::vector<int> page(int i, int column = 16) const {
    std::vector<int> out;
    for (int k = 1; k <= 17; ++k) {
      const std::string t = text_in(i, 5 + k, column, 7);
      out.push_back(t.rfind("Name ", 0) == 0 ? std::stoi(t.substr(5)) : 0);
    }
    return out;
  }
  static std::vector<int> cards(int from, int to) {
    std::vector<int> out;
    for (int n = from; n <= to; ++n) out.push_back(n);
    while (out.size() < 17) out.push_back(0);
    return out;
  }

  FormStandIn form;
  std::deque<int> paced;
  std::vector<Frame> frames;
  std::vector<int> bars;
};

// ---- The first page of each variant, cell by cell ---------------------------

struct Layout {
  const char* title;
  int title_column, locate_column;
  int locator_width;
  // The row fields in order: window column and width, and what card 7
  // shows there.
  std::vector<std::tuple<int, int, std::string>> columns;
};

const std::string kSp = "S07       ", kNm = "Name 07             ", kTm = "Team 07    ", kPs = "P07", kYr = "1907",
                  kBr = "Brand 07  ", kVl = "  7.05";

const std::vector<Layout> kLayouts = {
    {"Show Card By Sport",
     31,
     32,
     10,
     {{5, 10, kSp}, {16, 20, kNm}, {37, 11, kTm}, {49, 3, kPs}, {53, 4, kYr}, {58, 10, kBr}, {69, 6, kVl}}},
    {"Show Card By Name",
     32,
     27,
     20,
     {{5, 20, kNm}, {26, 10, kSp}, {37, 11, kTm}, {49, 3, kPs}, {53, 4, kYr}, {58, 10, kBr}, {69, 6, kVl}}},
    {"Show Card By Team",
     32,
     31,
     11,
     {{5, 11, kTm}, {17, 10, kSp}, {28, 20, kNm}, {49, 3, kPs}, {53, 4, kYr}, {58, 10, kBr}, {69, 6, kVl}}},
    {"Show Card By Position",
     30,
     35,
     3,
     {{5, 3, kPs}, {9, 10, kSp}, {20, 20, kNm}, {41, 11, kTm}, {53, 4, kYr}, {58, 10, kBr}, {69, 6, kVl}}},
    {"Show Card By Year",
     32,
     35,
     4,
     {{5, 4, kYr}, {10, 10, kSp}, {21, 20, kNm}, {42, 11, kTm}, {54, 3, kPs}, {58, 10, kBr}, {69, 6, kVl}}},
    {"Show Card By Brand",
     31,
     32,
     10,
     {{5, 10, kBr}, {16, 10, kSp}, {27, 20, kNm}, {48, 11, kTm}, {60, 3, kPs}, {64, 4, kYr}, {69, 6, kVl}}},
    {"Show Card By Value",
     31,
     34,
     6,
     {{5, 6, kVl}, {12, 10, kSp}, {23, 20, kNm}, {44, 11, kTm}, {56, 3, kPs}, {60, 4, kYr}, {65, 10, kBr}}},
};

TEST_F(Browse, FirstPageOfEachVariantIsDrawnExactly) {
  add(numbered(7));
  for (std::size_t v = 0; v < 7; ++v) {
    SCOPED_TRACE(kLayouts[v].title);
    const Layout& l = kLayouts[v];
    frames.clear();
    blank_display();
    run(kProcedures[v], {});
    ASSERT_GE(frames.size(), 1u);
    runtime().display() = frames[0];
    // The expected window: characters and colours, window row/column.
    std::vector<std::string> chars(26, std::string(79, ' '));
    std::vector<std::vector<std::uint8_t>> attrs(26, std::vector<std::uint8_t>(79, 0x1F));
    auto put = [&](int r, int c, const std::string& t, std::uint8_t a) {
      for (std::size_t i = 0; i < t.size(); ++i) {
        chars[static_cast<std::size_t>(r)][static_cast<std::size_t>(c) + i] = t[i];
        attrs[static_cast<std::size_t>(r)][static_cast<std::size_t>(c) + i] = a;
      }
    };
    put(1, 1, "\xC9" + std::string(76, '\xCD') + "\xBB", 0x1F);
    for (int r = 2; r <= 24; ++r) put(r, 1, "\xBA", 0x1F), put(r, 78, "\xBA", 0x1F);
    put(25, 1, "\xC8" + std::string(76, '\xCD') + "\xBC", 0x1F);
    for (int r = 6; r <= 22; ++r) put(r, 3, std::string(74, ' '), 0x70);
    put(2, l.title_column, l.title, 0x1F);
    put(4, l.locate_column, "LOCATE:" + std::string(static_cast<std::size_t>(l.locator_width), ' '), 0x1B);
    for (const auto& [column, width, text] : l.columns) put(6, column, text, 0x70);
    for (int c = 4; c <= 75; ++c) attrs[6][static_cast<std::size_t>(c)] = 0x07;  // the bar on row 1
    put(23, 13, "Ins to Add", 0x1B);
    put(23, 52, "Enter to Change", 0x1B);
    put(24, 13, "Del to Delete", 0x1B);
    put(24, 51, "Ctrl-Esc to Exit", 0x1B);
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 78; ++c) {
        ASSERT_EQ(text_at(r, c + 1, 1)[0], chars[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
            << "row " << r << " column " << c;
        ASSERT_EQ(attr_at(r, c + 1), attrs[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
            << "row " << r << " column " << c;
      }
    // Outside the window the display is as it was; the cursor is on the locator.
    EXPECT_EQ(attr_at(10, 1), 0x07);
    EXPECT_EQ(attr_at(10, 80), 0x07);
    EXPECT_TRUE(console.cursor.visible);
    EXPECT_EQ(console.cursor.row, 4);
    EXPECT_EQ(console.cursor.column, l.locate_column + 7 + 1);
  }
}

// ---- The order of each key --------------------------------------------------

TEST_F(Browse, EachVariantListsItsOwnOrder) {
  // Sports differing only in case, a blank sport, negative and zero
  // values, and runs of equal keys (in record-number order).
  add({.sport = "golf",
       .name = "Name 01",
       .team = "Reds",
       .position = "P",
       .year = 1990,
       .brand = "Topps",
       .value = -125});
  add({.sport = "GOLF", .name = "Name 02", .position = "C", .brand = "topps", .value = 250});
  add({.name = "Name 03", .team = "reds", .position = "p", .year = 1950, .brand = "Fleer"});
  add({.sport = "Baseball", .name = "Name 04", .team = "Cubs", .year = 1990, .value = 250});
  struct Order {
    Procedure p;
    int name_column;
    std::vector<int> names;
  };
  const std::vector<Order> orders = {
      {browse_by_sport, 16, {4, 1, 2}},    {browse_by_name, 5, {1, 2, 3, 4}}, {browse_by_team, 28, {4, 1, 3}},
      {browse_by_position, 20, {2, 1, 3}}, {browse_by_year, 21, {3, 1, 4}},   {browse_by_brand, 27, {3, 1, 2}},
      {browse_by_value, 23, {1, 2, 4}},
  };
  for (const Order& o : orders) {
    frames.clear();
    run(o.p, {});
    std::vector<int> want = o.names;
    while (want.size() < 17) want.push_back(0);
    EXPECT_EQ(page(0, o.name_column), want);
  }
  // A negative value and a zero year as the pictures show them.
  frames.clear();
  run(browse_by_value, {});
  EXPECT_EQ(text_in(0, 6, 5, 6), " -1.25");
  EXPECT_EQ(text_in(0, 7, 60, 4), "   0");
}

// ---- Moving through the list ------------------------------------------------

struct Walk {
  const char* what;
  int cards;
  std::vector<int> keys;
  int first_on_page;  // the card on list row 1 at the last wait
  int bar;            // the bar's row then
};

TEST_F(Browse, KeysMoveTheBarAndThePage) {
  const std::vector<int> down16(16, kKeyDown);
  auto with = [](std::vector<int> a, std::initializer_list<int> b) {
    a.insert(a.end(), b);
    return a;
  };
  const std::vector<Walk> walks = {
      {"Down to the bottom row", 20, down16, 1, 17},
      {"Down on the bottom row scrolls", 20, with(down16, {kKeyDown, kKeyDown}), 3, 17},
      {"Down on the last card changes nothing", 18, with(down16, {kKeyDown, kKeyDown, kKeyDown}), 2, 17},
      {"Up on the first card changes nothing", 20, {kKeyUp, kKeyUp}, 1, 1},
      {"Up on the top row scrolls back", 20, with(down16, {kKeyDown, kKeyDown, kKeyHome, kKeyUp}), 2, 1},
      {"PgDn moves a page", 40, {kKeyPgdn}, 18, 1},
      {"PgDn near the end moves to the last page", 40, {kKeyPgdn, kKeyPgdn}, 24, 1},
      {"PgDn on the last page changes nothing", 40, {kKeyPgdn, kKeyPgdn, kKeyPgdn}, 24, 1},
      {"PgUp near the start moves to the first page", 40, {kKeyPgdn, kKeyPgdn, kKeyPgup, kKeyPgup}, 1, 1},
      {"PgUp moves a page back", 40, {kKeyPgdn, kKeyPgdn, kKeyPgup}, 7, 1},
      {"Ctrl-PgDn: the last page, bar on the last row", 40, {kKeyCtrlPgdn}, 24, 17},
      {"Ctrl-PgUp: the first page, bar on row 1", 40, {kKeyCtrlPgdn, kKeyCtrlPgup}, 1, 1},
      {"the bar keeps its row when paging", 40, {kKeyDown, kKeyDown, kKeyPgdn}, 18, 3},
      {"End on a short list, Down runs to row 17", 5, {kKeyDown, kKeyDown, kKeyEnd, kKeyDown}, 1, 1},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.what);
    data::card_file.close();
    ASSERT_EQ(::unlink("CARD.DAT"), 0);
    data::create_card_file(data::card_file);
    add_numbered(1, w.cards);
    frames.clear();
    bars.clear();
    run(browse_by_sport, w.keys);
    ASSERT_EQ(frames.size(), w.keys.size() + 1);  // a wait for each key and for Ctrl-Esc
    const int last = static_cast<int>(frames.size()) - 1;
    const int n = w.cards - w.first_on_page + 1;
    EXPECT_EQ(page(last), cards(w.first_on_page, w.first_on_page + (n < 17 ? n : 17) - 1));
    EXPECT_EQ(bars.back(), w.bar);
  }
}

// A notch of the wheel, sent as the terminal's report over the list (codes
// of the script that stand for a notch down or up).
constexpr int kNotchDown = -1, kNotchUp = -2;

TEST_F(Browse, TheWheelMovesTheBarInAShortListAndScrollsAFullOne) {
  struct Case {
    const char* what;
    int cards;
    std::vector<int> keys;
    int first_on_page, bar;
  };
  const std::vector<Case> cases = {
      {"short: a notch down moves the bar one card", 5, {kKeyDown, kKeyDown, kNotchDown}, 1, 4},
      {"short: a notch up moves the bar one card", 5, {kKeyDown, kKeyDown, kNotchUp}, 1, 2},
      {"short: a notch down on the last card leaves the bar there", 5, {kKeyEnd, kNotchDown, kNotchDown}, 1, 5},
      {"short: a notch up on the first card leaves the bar there", 5, {kNotchUp}, 1, 1},
      {"full: a notch down scrolls by one, the bar on its card", 40, {kKeyDown, kKeyDown, kNotchDown}, 2, 2},
      {"full: a notch up scrolls back, the bar on its card", 40, {kKeyPgdn, kKeyDown, kNotchUp}, 17, 3},
      {"full: the bar stays on the top row once its card is gone", 40, {kNotchDown, kNotchDown, kNotchDown}, 4, 1},
      {"full: notches both ways", 40, {kNotchDown, kNotchDown, kNotchUp}, 2, 2},
      {"full: from the bottom row", 40, {kKeyEnd, kNotchDown}, 2, 16},
      {"full: at the last card nothing scrolls, the bar moves", 40, {kKeyCtrlPgdn, kKeyUp, kKeyUp, kNotchDown}, 24, 16},
      {"full: at the first card nothing scrolls, the bar moves", 40, {kKeyDown, kKeyDown, kNotchUp}, 1, 2},
      {"seventeen cards: the bar moves", 17, {kNotchDown, kNotchDown}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data::card_file.close();
    ASSERT_EQ(::unlink("CARD.DAT"), 0);
    data::create_card_file(data::card_file);
    add_numbered(1, c.cards);
    frames.clear();
    bars.clear();
    std::deque<int> script(c.keys.begin(), c.keys.end());
    script.push_back(kKeyCtrlEsc);
    console.on_wait = [&] {
      frames.push_back(runtime().display());
      bars.push_back(bar_row());
      if (!console.keys.empty() || script.empty()) return;
      const int k = script.front();
      script.pop_front();
      if (k == kNotchDown || k == kNotchUp)
        console.wheel(k == kNotchDown, 12, 30);
      else
        console.keys.push_back(k);
    };
    EXPECT_FALSE(run_until_keys_run_out(browse_by_sport)) << "the browse did not return";
    ASSERT_EQ(frames.size(), c.keys.size() + 1);
    const int n = c.cards - c.first_on_page + 1;
    EXPECT_EQ(page(-1), cards(c.first_on_page, c.first_on_page + (n < 17 ? n : 17) - 1));
    EXPECT_EQ(bars.back(), c.bar);
    EXPECT_EQ(console.beeps, 0);
  }
}

TEST_F(Browse, ShortListEndAndDownThroughBlankRows) {
  add_numbered(1, 5);
  run(browse_by_sport, {kKeyDown, kKeyDown, kKeyEnd, kKeyDown});
  // The bar: row 1, 2, 3, End on 5, Down runs to blank row 17 and completes
  // the list; the next visit moves it to row 1.
  EXPECT_EQ(bars, (std::vector<int>{1, 2, 3, 5, 1}));
}

TEST_F(Browse, OneCardScrollDrawsOnlyTheNewRow) {
  add_numbered(1, 19);
  console.keep_history = true;
  run(browse_by_sport, std::vector<int>(17, kKeyDown));
  // Between the last two waits the list moved up one line and row 17 got
  // card 18: rows 1-16 are the old rows 2-17.
  const Frame& before = frames[frames.size() - 2];
  const Frame& after = frames[frames.size() - 1];
  for (int r = 6; r <= 20; ++r)
    for (int c = 5; c <= 76; ++c) ASSERT_EQ(after.at(r, c), before.at(r + 1, c)) << r << "," << c;
  EXPECT_EQ(page(-1), cards(2, 18));
}

// ---- The locator ------------------------------------------------------------

struct Locate {
  const char* what;
  Procedure p;
  std::vector<TestCard> cards;
  std::vector<int> keys;
  std::vector<std::string> locator;  // the locator's text at the wait after each key
  std::vector<std::string> top;      // the name on the bar's row then
};

TestCard named(const std::string& name, const std::string& sport, std::int64_t year = 1990, std::int64_t value = 100,
               const std::string& position = "P") {
  return {.sport = sport,
          .name = name,
          .team = "Team",
          .position = position,
          .year = year,
          .brand = "Brand",
          .value = value};
}

TEST_F(Browse, TheLocatorSeeksAsItIsTyped) {
  const std::vector<TestCard> sports = {named("Name A1", "ALPHA"), named("Name B1", "B"), named("Name B2", "BAKER"),
                                        named("Name B3", "BETA"), named("Name C1", "CHARLIE")};
  const std::vector<TestCard> years = {named("Name Y1", "S", 1950), named("Name Y2", "S", 1985),
                                       named("Name Y3", "S", 1987), named("Name Y4", "S", 2001)};
  const std::vector<TestCard> values = {named("Name V1", "S", 1990, 199), named("Name V2", "S", 1990, 249),
                                        named("Name V3", "S", 1990, 250), named("Name V4", "S", 1990, 9999)};
  const std::vector<TestCard> positions = {named("Name Q1", "S", 1990, 1, "AB"), named("Name Q2", "S", 1990, 1, "ABC"),
                                           named("Name Q3", "S", 1990, 1, "ABD")};
  const std::vector<Locate> cases = {
      {"B, A, Backspace, then another key empties it",
       browse_by_sport,
       sports,
       {'B', 'a', kKeyBackspace, kKeyPgup},
       {"B", "Ba", "B", ""},
       {"Name B1", "Name B2", "Name B1", "Name B1"}},
      {"beyond every key: the last card", browse_by_sport, sports, {'Z'}, {"Z"}, {"Name C1"}},
      {"characters that are no letters",
       browse_by_sport,
       sports,
       {'~', 0xE9, ' '},
       {"~", "~\xE9", "~\xE9 "},
       {"Name C1", "Name C1", "Name C1"}},
      {"the year digits 1, 9, 8, 7",
       browse_by_year,
       years,
       {'1', '9', '8', '7'},
       {"1", "19", "198", "1987"},
       {"Name Y1", "Name Y1", "Name Y1", "Name Y3"}},
      {"value 2 . 5", browse_by_value, values, {'2', '.', '5'}, {"2", "2.", "2.5"}, {"Name V2", "Name V2", "Name V3"}},
      {"a lone point seeks as 0", browse_by_value, values, {'.'}, {"."}, {"Name V1"}},
      {"the seventh character is dropped",
       browse_by_value,
       values,
       {'1', '0', '0', '.', '0', '0', '1'},
       {"1", "10", "100", "100.", "100.0", "100.00", "100.00"},
       {"Name V1", "Name V4", "Name V4", "Name V4", "Name V4", "Name V4", "Name V4"}},
      {"the fourth position character is dropped",
       browse_by_position,
       positions,
       {'a', 'b', 'd', 'c'},
       {"a", "ab", "abd", "abd"},
       {"Name Q1", "Name Q1", "Name Q3", "Name Q3"}},
  };
  for (const Locate& k : cases) {
    SCOPED_TRACE(k.what);
    data::card_file.close();
    ASSERT_EQ(::unlink("CARD.DAT"), 0);
    data::create_card_file(data::card_file);
    for (const TestCard& c : k.cards) add(c);
    frames.clear();
    bars.clear();
    run(k.p, k.keys);
    const std::size_t v = static_cast<std::size_t>(k.p == browse_by_sport   ? 0
                                                   : k.p == browse_by_year  ? 4
                                                   : k.p == browse_by_value ? 6
                                                                            : 3);
    const int name_column = std::get<0>(kLayouts[v].columns[v == 0 ? 1 : 2]);
    for (std::size_t i = 0; i < k.keys.size(); ++i) {
      const int wait = static_cast<int>(i) + 1;
      std::string want = k.locator[i];
      want.resize(static_cast<std::size_t>(kLayouts[v].locator_width), ' ');
      EXPECT_EQ(text_in(wait, 4, kLayouts[v].locate_column + 7, kLayouts[v].locator_width), want) << "key " << i;
      const int bar = bars[static_cast<std::size_t>(wait)];
      EXPECT_EQ(text_in(wait, 5 + bar, name_column, 7), k.top[i]) << "key " << i;
    }
  }
}

// What the list's help says of LOCATE:: moving the bar among the cards on
// the screen, F1 aside, and keys the list does not take leave the typed
// text, so the next character adds to it; every key that completes the list
// empties it, and Left or Shift-Tab on the top row start it anew.
struct LocatorKeep {
  const char* what;
  std::vector<int> between;  // keys between the S typed and the 0 typed
  const char* locator;       // LOCATE: after the 0
};

TEST_F(Browse, MovingWithinThePageKeepsTheLocatorAndOtherKeysEmptyIt) {
  add_numbered(1, 20);
  const std::vector<LocatorKeep> cases = {
      {"Down within the page", {kKeyDown}, "S0"},
      {"Up within the page", {kKeyDown, kKeyUp}, "S0"},
      {"Tab", {kKeyTab}, "S0"},
      {"Right", {kKeyRight}, "S0"},
      {"Left within the page", {kKeyDown, kKeyLeft}, "S0"},
      {"Shift-Tab within the page", {kKeyDown, kKeyShiftTab}, "S0"},
      {"End", {kKeyEnd}, "S0"},
      {"Home", {kKeyDown, kKeyHome}, "S0"},
      {"a key the list does not take", {kKeyF2}, "S0"},
      {"Enter", {kKeyEnter}, "0"},
      {"Ctrl-Enter", {kKeyCtrlEnter}, "0"},
      {"Ins", {kKeyIns}, "0"},
      {"Del", {kKeyDel}, "0"},
      {"PgUp", {kKeyPgup}, "0"},
      {"PgDn", {kKeyPgdn}, "0"},
      {"Ctrl-PgUp", {kKeyCtrlPgup}, "0"},
      {"Ctrl-PgDn", {kKeyCtrlPgdn}, "0"},
      {"Up on the top row", {kKeyUp}, "0"},
      {"Down on the bottom row", {kKeyEnd, kKeyDown}, "0"},
      {"Tab on the bottom row", {kKeyEnd, kKeyTab}, "0"},
      {"Left on the top row", {kKeyLeft}, "0"},
      {"Shift-Tab on the top row", {kKeyShiftTab}, "0"},
  };
  for (const LocatorKeep& c : cases) {
    SCOPED_TRACE(c.what);
    frames.clear();
    std::vector<int> keys = {'S'};
    keys.insert(keys.end(), c.between.begin(), c.between.end());
    keys.push_back('0');
    run(browse_by_sport, keys);
    // The last wait is for the Ctrl-Esc after the 0.
    std::string want = c.locator;
    want.resize(10, ' ');
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(text_in(-1, 4, 39, 10), want);
  }
}

TEST_F(Browse, ABurstOfTypingSeeksOnceAfterItsLastKey) {
  for (const auto& [sport, name] :
       {std::pair{"ALPHA", "Name A1"}, std::pair{"BAKER", "Name B2"}, std::pair{"BETA", "Name B3"}})
    add({.sport = sport, .name = name, .team = "T", .position = "P", .year = 1990, .brand = "B", .value = 100});
  // B, E and T all waiting at once: one seek, for BET, after the T (a
  // seek for B or BE would put the bar on BAKER or BETA earlier).  Down
  // waiting before a character is dropped without its action, and the
  // character starts a new locator.
  console.type({'B', 'E', 'T', kKeyDown, 'B'});
  run(browse_by_sport, {});
  ASSERT_EQ(frames.size(), 6u);
  const std::vector<std::string> locators = {"          ", "B         ", "BE        ",
                                             "BET       ", "          ", "B         "};
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(text_in(static_cast<int>(i), 4, 39, 10), locators[i]) << i;
  // The bar at each wait: no seek for B or BE; BETA; Down ran the bar off the
  // cards and was dropped, so the next visit starts on row 1; BAKER.
  EXPECT_EQ(bars, (std::vector<int>{1, 1, 1, 3, 1, 2}));
}

// ---- The update form ---------------------------------------------------------

TEST_F(Browse, TheFormIsCalledWithTheBufferPrepared) {
  add_numbered(1, 3);
  form::action_code = 7;
  run(browse_by_sport, {kKeyIns, kKeyDown, kKeyEnter, kKeyDown, kKeyCtrlEnter, kKeyDel});
  const auto& calls = FormStandIn::calls();
  ASSERT_EQ(calls.size(), 4u);
  data::CardRecord blank;
  EXPECT_EQ(calls[0].action, 1);
  EXPECT_EQ(calls[0].buffer, blank);
  EXPECT_EQ(calls[0].pointer, 0);
  EXPECT_EQ(calls[0].last, (DisplayPosition{6, 5, 72}));  // the bar on row 1
  for (std::size_t i = 1; i < 4; ++i) {
    const int card = i == 1 ? 2 : 3;
    EXPECT_EQ(calls[i].action, i == 3 ? 3 : 2);
    EXPECT_EQ(calls[i].buffer.text(data::kCarName), numbered(card).name + std::string(13, ' '));
    EXPECT_EQ(calls[i].pointer, card);
    EXPECT_EQ(calls[i].last, (DisplayPosition{5 + card, 5, 72}));  // the bar, for the form's window
  }
  EXPECT_EQ(form::action_code, 7);  // as the browse found it
}

struct Rebuild {
  const char* what;
  int cards;
  std::vector<int> keys;
  std::vector<FormStep> script;
  std::vector<int> page;  // the cards on rows 1-17 at the last wait
  int bar;
};

TEST_F(Browse, ThePageIsRebuiltAfterTheForm) {
  auto set_name = [](int n) {
    return [n](data::CardRecord& r) {
      const TestCard c = numbered(n);
      r.set_text(data::kCarSport, c.sport);
      r.set_text(data::kCarName, c.name);
    };
  };
  const std::vector<int> down16(16, kKeyDown);
  std::vector<int> down16_del = down16;
  down16_del.push_back(kKeyDel);
  const std::vector<Rebuild> cases = {
      {"an add starts the page at the new card",
       30,
       {kKeyIns},
       {{true, set_name(5)}},
       {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
       1},
      {"an add near the end shows the last page, bar on it",
       20,
       {kKeyIns},
       {{true, set_name(19)}},
       {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20},
       16},
      {"an abandoned add changes nothing",
       20,
       {kKeyDown, kKeyIns},
       {{false, {}}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       2},
      {"a change moves the card to its new place",
       30,
       {kKeyEnter},
       {{true, set_name(9)}},
       {9, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
       1},
      {"deleting the top row",
       30,
       {kKeyDel},
       {{true, {}}},
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       1},
      {"deleting the last visible row",
       30,
       down16_del,
       {{true, {}}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18},
       17},
      {"deleting the last row of a short list",
       5,
       {kKeyEnd, kKeyDel},
       {{true, {}}},
       {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       1},
      {"an abandoned delete changes nothing",
       5,
       {kKeyDown, kKeyDel},
       {{false, {}}},
       {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       2},
  };
  for (const Rebuild& k : cases) {
    SCOPED_TRACE(k.what);
    data::card_file.close();
    ASSERT_EQ(::unlink("CARD.DAT"), 0);
    data::create_card_file(data::card_file);
    add_numbered(1, k.cards);
    frames.clear();
    bars.clear();
    FormStandIn::script().assign(k.script.begin(), k.script.end());
    FormStandIn::calls().clear();
    run(browse_by_sport, k.keys);
    EXPECT_EQ(FormStandIn::calls().size(), 1u);
    EXPECT_EQ(page(-1), k.page);
    EXPECT_EQ(bars.back(), k.bar);
  }
}

TEST_F(Browse, AnEmptyFileGoesStraightToTheAdd) {
  // Abandoned: the browse closes without a key.
  FormStandIn::script().push_back({false, {}});
  console.keys.clear();
  EXPECT_FALSE(run_until_keys_run_out(browse_by_team));
  ASSERT_EQ(FormStandIn::calls().size(), 1u);
  EXPECT_EQ(FormStandIn::calls()[0].action, 1);
  // The list field visited, its first row under the bar is the last display
  // position, so the form's window opens as it does over the bar.
  EXPECT_EQ(FormStandIn::calls()[0].last, (DisplayPosition{6, 5, 72}));
  EXPECT_EQ(runtime().depth(), 0);
  // Completed: a one-card list with the bar on it.
  FormStandIn::script().push_back({true, [](data::CardRecord& r) {
                                     r.set_text(data::kCarTeam, "Cubs");
                                     r.set_text(data::kCarName, "Name 01");
                                   }});
  run(browse_by_team, {});
  ASSERT_EQ(FormStandIn::calls().size(), 2u);
  EXPECT_EQ(page(0, 28), cards(1, 1));
  EXPECT_EQ(bars[0], 1);
}

TEST_F(Browse, DeletingTheLastCardOffersTheAddAgain) {
  add_numbered(1, 1);
  FormStandIn::script().push_back({true, {}});   // the delete
  FormStandIn::script().push_back({false, {}});  // the add offered then, abandoned
  paced.assign({kKeyDel});
  EXPECT_FALSE(run_until_keys_run_out(browse_by_sport));
  ASSERT_EQ(FormStandIn::calls().size(), 2u);
  EXPECT_EQ(FormStandIn::calls()[1].action, 1);
  EXPECT_EQ(runtime().depth(), 0);
}

// A list none of whose cards the file holds in its key, in a file that holds
// cards, is an empty list: the add form at once, over a blank buffer and
// whatever card an earlier form left in it, and the browse closed when the
// form is left; no row is ever shown.
struct NoCardInTheKey {
  const char* what;
  Procedure procedure;
  std::vector<TestCard> cards;
  std::vector<int> keys;         // typed before the add is offered
  std::vector<FormStep> script;  // the form's steps: the last one, the add, abandoned
};

// The display as each call of the form found it, and the stand-in it calls.
std::vector<Frame> displays_at_form;
browse::FormProcedure form_after_look = nullptr;
void look_then_form() {
  displays_at_form.push_back(runtime().display());
  form_after_look();
}

TEST_F(Browse, AListWithNoCardInItsKeyOffersTheAddAndCloses) {
  auto no_team = [](int n) {
    TestCard c = numbered(n);
    c.team = "";
    return c;
  };
  auto no_value = [](int n) {
    TestCard c = numbered(n);
    c.value = 0;
    return c;
  };
  const std::vector<NoCardInTheKey> cases = {
      {"every team blank", browse_by_team, {no_team(1), no_team(2), no_team(3)}, {}, {{false, {}}}},
      {"the only card with a team deleted",
       browse_by_team,
       {no_team(1), numbered(2), no_team(3)},
       {kKeyDel},
       {{true, {}}, {false, {}}}},
      {"every value 0", browse_by_value, {no_value(1), no_value(2), no_value(3)}, {}, {{false, {}}}},
  };
  form_after_look = browse::set_form_procedure(look_then_form);
  // Each case on its own, so that a failed assertion ends only its case.
  auto check = [&](const NoCardInTheKey& c) {
    data::card_file.close();
    ASSERT_EQ(::unlink("CARD.DAT"), 0);
    data::create_card_file(data::card_file);
    for (const TestCard& card : c.cards) add(card);
    // The record buffer as an earlier form may leave it: a card of the file.
    data::card_buffer = numbered(2).record();
    displays_at_form.clear();
    FormStandIn::script().assign(c.script.begin(), c.script.end());
    FormStandIn::calls().clear();
    paced.assign(c.keys.begin(), c.keys.end());
    EXPECT_FALSE(run_until_keys_run_out(c.procedure)) << "the browse did not close";
    EXPECT_EQ(runtime().depth(), 0);
    EXPECT_TRUE(paced.empty());  // every key typed was read
    const auto& calls = FormStandIn::calls();
    ASSERT_EQ(calls.size(), c.script.size());
    EXPECT_EQ(calls.back().action, 1);
    EXPECT_EQ(calls.back().buffer, data::CardRecord{});
    EXPECT_EQ(calls.back().pointer, 0);
    // When the add is offered, the list shows no row.
    ASSERT_EQ(displays_at_form.size(), calls.size());
    const Frame& shown = displays_at_form.back();
    for (int k = 1; k <= 17; ++k) {
      std::string row;
      for (int col = 5; col < 5 + 72; ++col) row += static_cast<char>(shown.at(5 + k, col).ch);
      EXPECT_EQ(row, std::string(72, ' ')) << "list row " << k;
    }
  };
  for (const NoCardInTheKey& c : cases) {
    SCOPED_TRACE(c.what);
    check(c);
  }
  browse::set_form_procedure(form_after_look);
}

TEST_F(Browse, ACardGoneUnderThePage) {
  add_numbered(1, 20);
  // Card 2 goes while the browse waits for the key after Down.
  int waits = 0;
  console.on_wait = [&] {
    frames.push_back(runtime().display());
    bars.push_back(bar_row());
    if (++waits == 2) {
      data::read_record(data::card_file, 2);
      data::delete_record(data::card_file);
    }
    if (console.keys.empty() && !paced.empty()) {
      console.keys.push_back(paced.front());
      paced.pop_front();
    }
  };
  // Del on it does nothing; Enter on it rebuilds the page without the form.
  run(browse_by_sport, {kKeyDown, kKeyDel, kKeyEnter});
  EXPECT_TRUE(FormStandIn::calls().empty());
  EXPECT_EQ(page(2)[1], 2);  // after Del: still shown
  const std::vector<int> without_2 = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  EXPECT_EQ(page(-1), without_2);
}

TEST_F(Browse, EscLeavesThroughTheGateAndEmptiesTheLocator) {
  add_numbered(1, 3);
  paced.assign({'S', kKeyEsc});
  EXPECT_FALSE(run_until_keys_run_out(browse_by_position));
  EXPECT_EQ(runtime().depth(), 0);
  EXPECT_FALSE(runtime().cursor().visible);
  EXPECT_EQ(STATES[kPosition].locator, "");
  EXPECT_TRUE(STATES[kPosition].page_table.empty());
}

TEST_F(Browse, F1ShowsTheVariantsTopic) {
  add_numbered(1, 3);
  std::vector<std::string> topics;
  console.on_wait = [&] {
    topics.push_back(runtime().current_topic());
    if (console.keys.empty() && !paced.empty()) {
      console.keys.push_back(paced.front());
      paced.pop_front();
    }
  };
  run(browse_by_position, {});
  EXPECT_EQ(topics.front(), "POS");
}

// ---- Find in any field ----------------------------------------------------------

constexpr int kCtrlF = key_ctrl('F'), kCtrlG = key_ctrl('G');

// The window's row 4 (the locator row) of frame i: characters and colours
// of window columns 1-78.
struct RowCells {
  std::string chars;
  std::vector<std::uint8_t> attrs;
  bool operator==(const RowCells&) const = default;
};

class Find : public Browse {
 protected:
  void SetUp() override {
    Browse::SetUp();
    last_find_text.clear();
    // Each wait also notes where the cursor stood.
    auto taken = console.on_wait;
    console.on_wait = [this, taken] {
      cursors.push_back(runtime().cursor());
      taken();
    };
  }
  RowCells row4(int i) const {
    const Frame& f = frames[static_cast<std::size_t>(i < 0 ? static_cast<int>(frames.size()) + i : i)];
    RowCells r;
    for (int c = 2; c <= 79; ++c) {
      r.chars += static_cast<char>(f.at(4, c).ch);
      r.attrs.push_back(f.at(4, c).attr);
    }
    return r;
  }
  // The prompt as it must stand: window columns 2-77 blank in the window's
  // colour but for "FIND:" at 21, the text's 20 columns at 27 and the word's
  // 12 at 48, in the locator's colour; the box's verticals at 1 and 78.
  static RowCells prompt(const std::string& text, const std::string& word) {
    RowCells r;
    r.chars = "\xBA" + std::string(76, ' ') + "\xBA";
    r.attrs.assign(78, 0x1F);
    auto put = [&](int column, std::string t, std::size_t width) {
      t.resize(width, ' ');
      for (std::size_t i = 0; i < width; ++i) {
        r.chars[static_cast<std::size_t>(column - 1) + i] = t[i];
        r.attrs[static_cast<std::size_t>(column - 1) + i] = 0x1B;
      }
    };
    put(21, "FIND:", 5);
    put(27, text, 20);
    put(48, word, 12);
    return r;
  }
  static std::vector<int> typed(const std::string& text) { return {text.begin(), text.end()}; }
  static std::vector<int> then(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  std::vector<CursorState> cursors;
};

TEST_F(Find, ThePromptCoversTheLocatorRowAndEscPutsItBackCellForCell) {
  for (std::size_t v = 0; v < 7; ++v) {
    SCOPED_TRACE(kLayouts[v].title);
    data::card_file.close();
    ASSERT_EQ(::unlink("CARD.DAT"), 0);
    data::create_card_file(data::card_file);
    add_numbered(1, 20);
    frames.clear();
    bars.clear();
    cursors.clear();
    blank_display();
    const bool number = v == kYear || v == kValue;
    // Two locator characters, then the prompt, two characters, Esc.
    run(kProcedures[v], {number ? '1' : 's', number ? '9' : '0', kCtrlF, 'x', 'Y', kKeyEsc});
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(row4(3), prompt("", "")) << "the prompt opened";
    EXPECT_EQ(row4(5), prompt("xY", "")) << "two characters typed";
    EXPECT_EQ(cursors[5].row, 4);
    EXPECT_EQ(cursors[5].column, 1 + 27 + 2);
    EXPECT_TRUE(cursors[5].visible);
    // Every cell outside the prompt as before it opened, the bar lit on its
    // card as the list lit it.
    ASSERT_GT(bars[2], 0);
    for (int i = 3; i <= 5; ++i)
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
          if (r == 4 && c >= 3 && c <= 78) continue;
          ASSERT_EQ(frames[static_cast<std::size_t>(i)].at(r, c), frames[2].at(r, c)) << i << ": " << r << "," << c;
        }
    // After Esc: the whole display and the cursor as before Ctrl-F.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(frames[6].at(r, c), frames[2].at(r, c)) << r << "," << c;
    EXPECT_EQ(cursors[6].row, cursors[2].row);
    EXPECT_EQ(cursors[6].column, cursors[2].column);
    EXPECT_EQ(cursors[6].visible, cursors[2].visible);
    EXPECT_EQ(console.beeps, 0);
  }
}

struct FindCase {
  const char* what;
  Procedure p;
  std::vector<int> keys;
  int top;                  // the card on list row 1 at the last wait (browse_by_sport's name column)
  int bar;                  // the bar's row then, lit while the prompt waits too
  bool open;                // the prompt waits
  std::string prompt_text;  // while the prompt waits: its text
  std::string word;         // and its word
  int beeps;
};

TEST_F(Find, ForwardFromTheCardAfterTheBar) {
  auto enter = [](std::vector<int> keys) {
    keys.push_back(kKeyEnter);
    return keys;
  };
  const std::vector<FindCase> cases = {
      {"a name, in small letters", browse_by_sport, enter(then({kCtrlF}, typed("name 2"))), 20, 1, false, "", "", 0},
      {"F3 finds the next card with the last text", browse_by_sport,
       then(enter(then({kCtrlF}, typed("name 2"))), {kKeyF3}), 21, 1, false, "", "", 0},
      {"Ctrl-G as F3", browse_by_sport, then(enter(then({kCtrlF}, typed("name 2"))), {kCtrlG, kCtrlG}), 22, 1, false,
       "", "", 0},
      {"a year as the list shows it", browse_by_sport, enter(then({kCtrlF}, typed("1907"))), 7, 1, false, "", "", 0},
      {"a value as the list shows it", browse_by_sport, enter(then({kCtrlF}, typed("9.05"))), 9, 1, false, "", "", 0},
      {"a value's blanks are not part of it", browse_by_sport, enter(then({kCtrlF}, typed(" 9.05"))), 1, 1, true,
       " 9.05", "NOT FOUND", 1},
      {"anywhere in a field", browse_by_sport, enter(then({kCtrlF}, typed("and 2"))), 20, 1, false, "", "", 0},
      {"from the card after the bar, not the top row", browse_by_sport,
       enter(then({kKeyDown, kKeyDown, kCtrlF}, typed("S0"))), 4, 1, false, "", "", 0},
      {"the bar's own card is passed over", browse_by_sport, enter(then({kCtrlF}, typed("Name 01"))), 1, 1, true,
       "Name 01", "NOT FOUND", 1},
      {"no card with the text", browse_by_sport, enter(then({kCtrlF}, typed("NOPE"))), 1, 1, true, "NOPE", "NOT FOUND",
       1},
      {"NOT FOUND until the next key, which the prompt takes", browse_by_sport,
       then(enter(then({kCtrlF}, typed("NOPE"))), {'x'}), 1, 1, true, "NOPEx", "", 1},
      {"not round past the last card", browse_by_sport, then(enter(then({kCtrlF}, typed("Name 35"))), {kKeyF3}), 24, 12,
       true, "Name 35", "NOT FOUND", 1},
      {"near the end: the last page, the bar on the card", browse_by_sport, enter(then({kCtrlF}, typed("Name 38"))), 24,
       15, false, "", "", 0},
      {"F3 with no text yet opens the prompt empty", browse_by_sport, {kKeyF3}, 1, 1, true, "", "", 0},
      {"Enter with no text beeps", browse_by_sport, {kCtrlF, kKeyEnter}, 1, 1, true, "", "", 1},
      {"Backspace, and a key the prompt does not take", browse_by_sport,
       then({kCtrlF}, {'a', 'b', kKeyBackspace, kKeyF2}), 1, 1, true, "a", "", 1},
      {"the text is cut at 20 characters", browse_by_sport, then({kCtrlF}, typed("abcdefghijklmnopqrstuv")), 1, 1, true,
       "abcdefghijklmnopqrst", "", 0},
      // After NOT FOUND the next key does its own job.
      {"after NOT FOUND Ctrl-F starts a new text", browse_by_sport,
       then(enter(then({kCtrlF}, typed("NOPE"))), {kCtrlF}), 1, 1, true, "", "", 1},
      {"after NOT FOUND Ctrl-F starts a new text, typed", browse_by_sport,
       then(enter(then({kCtrlF}, typed("NOPE"))), {kCtrlF, 'a', 'b'}), 1, 1, true, "ab", "", 1},
      {"after NOT FOUND Down closes the prompt and moves the bar", browse_by_sport,
       then(enter(then({kCtrlF}, typed("NOPE"))), {kKeyDown}), 1, 2, false, "", "", 1},
      {"after NOT FOUND End closes the prompt and moves the bar", browse_by_sport,
       then(enter(then({kCtrlF}, typed("NOPE"))), {kKeyEnd}), 1, 17, false, "", "", 1},
      {"after NOT FOUND PgDn closes the prompt and pages", browse_by_sport,
       then(enter(then({kCtrlF}, typed("NOPE"))), {kKeyPgdn}), 18, 1, false, "", "", 1},
      {"after NOT FOUND Ctrl-PgDn closes the prompt and shows the last page", browse_by_sport,
       then(enter(then({kCtrlF}, typed("NOPE"))), {kKeyCtrlPgdn}), 24, 17, false, "", "", 1},
      {"after NOT FOUND Ctrl-PgUp closes the prompt and shows the first page", browse_by_sport,
       then(enter(then({kKeyPgdn, kCtrlF}, typed("NOPE"))), {kKeyCtrlPgup}), 1, 1, false, "", "", 1},
      {"after NOT FOUND Backspace edits the text", browse_by_sport,
       then(enter(then({kCtrlF}, typed("NOPE"))), {kKeyBackspace}), 1, 1, true, "NOP", "", 1},
      {"before NOT FOUND Down beeps", browse_by_sport, then({kCtrlF}, {'a', kKeyDown}), 1, 1, true, "a", "", 1},
  };
  for (const FindCase& k : cases) {
    SCOPED_TRACE(k.what);
    data::card_file.close();
    ASSERT_EQ(::unlink("CARD.DAT"), 0);
    data::create_card_file(data::card_file);
    add_numbered(1, 40);
    last_find_text.clear();
    frames.clear();
    bars.clear();
    console.beeps = 0;
    run(k.p, k.keys);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(page(-1)[0], k.top);
    EXPECT_EQ(bars.back(), k.bar);
    if (k.open) {
      EXPECT_EQ(row4(-1), prompt(k.prompt_text, k.word));
    } else {
      EXPECT_EQ(row4(-1), row4(0)) << "the locator row is back";
    }
    EXPECT_EQ(console.beeps, k.beeps);
  }
}

TEST_F(Find, FollowsTheListsOwnOrderWithEveryFieldLooked) {
  // Record order Mike, Adam, Zed, Bob; name order Adam, Bob, Mike, Zed.
  add({.sport = "Golf",
       .name = "Mike X",
       .team = "Reds",
       .position = "P",
       .year = 1990,
       .brand = "Topps",
       .value = 100});
  add({.sport = "Golf", .name = "Adam", .team = "Reds", .position = "P", .year = 1991, .brand = "Topps", .value = 100});
  add({.sport = "Golf",
       .name = "Zed X",
       .team = "Reds",
       .position = "P",
       .year = 1992,
       .brand = "Topps",
       .value = 100});
  add({.sport = "Golf",
       .name = "Bob X",
       .team = "Reds",
       .position = "P",
       .year = 1993,
       .brand = "Topps",
       .value = 100});
  add({.sport = "Golf", .name = "Cy", .team = "Reds", .position = "P", .year = 1994, .brand = "Fleer", .value = -125});
  struct Case {
    const char* what;
    Procedure p;
    std::string text;
    std::vector<int> f3s;  // how many times F3 after the first search
    int name_column;
    std::string barred;  // the name on the bar's row at the end (all five fit on one page)
  };
  const std::vector<Case> cases = {
      {"by name: the next in the key's order, not the record's", browse_by_name, "x", {}, 5, "Bob X"},
      {"by name, again", browse_by_name, "x", {kKeyF3}, 5, "Mike X"},
      {"a brand, any letter case", browse_by_name, "fLEE", {}, 5, "Cy"},
      {"a negative value as shown", browse_by_name, "-1.25", {}, 5, "Cy"},
      {"by year: a year after the bar's", browse_by_year, "199", {}, 21, "Adam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    last_find_text.clear();
    frames.clear();
    run(c.p, then(then(then({kCtrlF}, typed(c.text)), {kKeyEnter}), c.f3s));
    EXPECT_EQ(text_in(-1, 5 + bars.back(), c.name_column, static_cast<int>(c.barred.size())), c.barred);
  }
}

TEST_F(Find, EscStopsASearchAndSearchingShowsWhileItRuns) {
  add_numbered(1, 40);
  console.keep_history = true;
  // Enter with Esc already waiting: the search looks at the keyboard when it
  // starts, so it stops before it reaches card 20.
  int waits = 0;
  const std::vector<int> keys = then({kCtrlF}, typed("Name 20"));
  const auto paced_wait = console.on_wait;
  console.on_wait = [&] {
    frames.push_back(runtime().display());
    bars.push_back(bar_row());
    cursors.push_back(runtime().cursor());
    if (!console.keys.empty()) return;
    const std::size_t n = static_cast<std::size_t>(waits++);
    if (n < keys.size())
      console.keys.push_back(keys[n]);
    else if (n == keys.size())
      console.keys.insert(console.keys.end(), {kKeyEnter, kKeyEsc});
    else if (n == keys.size() + 1)
      console.keys.push_back(kKeyCtrlEsc);
  };
  EXPECT_FALSE(run_until_keys_run_out(browse_by_sport));
  // The list unchanged, the prompt closed, the locator row back.
  EXPECT_EQ(page(-1), cards(1, 17));
  EXPECT_EQ(bars.back(), 1);
  EXPECT_EQ(row4(-1), row4(0));
  // The prompt said SEARCHING... while the search ran.
  bool searching = false;
  for (const Frame& f : console.history) {
    std::string word;
    for (int c = 49; c < 61; ++c) word += static_cast<char>(f.at(4, c).ch);
    if (word == "SEARCHING...") searching = true;
  }
  EXPECT_TRUE(searching);
  // Without Esc the same search finds card 20.
  console.on_wait = paced_wait;
  last_find_text.clear();
  frames.clear();
  bars.clear();
  run(browse_by_sport, then(then({kCtrlF}, typed("Name 20")), {kKeyEnter}));
  EXPECT_EQ(page(-1)[0], 20);
}

TEST_F(Find, PastTheFirstCardsInOrderTheFirstInTheKeysOrderStillComesFirst) {
  // More cards than a search reads in the key's order, the key's order the
  // reverse of the record numbers: card r has the sport N + 1 - r.
  const int n = kFindCardsInOrder + 100;
  auto sport = [n](int r) {
    std::string d = std::to_string(n + 1 - r);
    return std::string(6 - d.size(), '0') + d;
  };
  data::card_file.begin_batch();
  for (int r = 1; r <= n; ++r) {
    TestCard c{.sport = sport(r),
               .name = "Name",
               .team = "Team",
               .position = "P",
               .year = 1990,
               .brand = "Brand",
               .value = 100};
    if (r == 3) c.brand = "NEEDLE B";                // key place n - 2
    if (r == 5) c.brand = "NEEDLE A";                // key place n - 4: the first after the bar
    if (r == 7) c.sport = "", c.brand = "NEEDLE C";  // not in the sport order
    if (r == n - 2) c.brand = "NEEDLE D";            // key place 3, before the bar
    add(c);
  }
  data::card_file.commit_batch();
  // The locator to key place 10, then the search and F3 twice.
  const std::vector<int> keys = then(then(typed("000010"), {kCtrlF}), then(typed("needle"), {kKeyEnter}));
  const std::vector<std::pair<std::vector<int>, std::string>> steps = {{keys, "NEEDLE A"},
                                                                       {then(keys, {kKeyF3}), "NEEDLE B"},
                                                                       {then(keys, {kKeyF3, kKeyF3}), ""}};
  for (const auto& [k, brand] : steps) {
    SCOPED_TRACE(brand.empty() ? "F3 after the last" : brand);
    last_find_text.clear();
    frames.clear();
    bars.clear();
    console.beeps = 0;
    run(browse_by_sport, k);
    if (brand.empty()) {
      ASSERT_GE(bars.size(), 2u);
      EXPECT_GT(bars.back(), 0);
      EXPECT_EQ(bars.back(), bars[bars.size() - 2]) << "the bar lit on its card while NOT FOUND shows";
      EXPECT_EQ(row4(-1), prompt("needle", "NOT FOUND"));
      EXPECT_EQ(console.beeps, 1);
    } else {
      ASSERT_GT(bars.back(), 0);
      EXPECT_EQ(text_in(-1, 5 + bars.back(), 58, 8), brand);
    }
  }
  // A text that no card after the bar holds: every card looked at.
  last_find_text.clear();
  frames.clear();
  bars.clear();
  run(browse_by_sport, then(then({kCtrlF}, typed("needle c")), {kKeyEnter}));
  EXPECT_EQ(row4(-1), prompt("needle c", "NOT FOUND"));
}

// A search that finds nothing has read every card: when it met fewer than
// the file counts (a card gone from the card table behind the program's
// back, in a file too large to be counted when it opened), the program
// stops rather than say NOT FOUND, and the error log tells the missing card.
TEST_F(Find, ASearchThatMeetsFewerCardsThanTheFileCountsStopsTheProgram) {
  const int n = kFindCardsInOrder + 100;
  data::card_file.begin_batch();
  for (int r = 1; r <= n; ++r) add(numbered(r % 100));
  data::card_file.commit_batch();
  data::card_file.close();
  ASSERT_TRUE(gs::testing::poke(dir_.file("CARD.DAT"), "DELETE FROM card WHERE recno = 3"));
  base::set_error_log_path(dir_.file("CARD.ERR"));
  paced.assign({kCtrlF, 'z', 'z', 'z', kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter});
  EXPECT_EQ(gs::testing::program_end_code([&] { run_until_keys_run_out(browse_by_sport); }), base::kFatalExitCode);
  EXPECT_NE(text_in(-1, 4, 48, 12), "NOT FOUND   ");
  const std::string log = gs::testing::read_file(dir_.file("CARD.ERR"));
  EXPECT_NE(log.find("ERROR FROM GET: 36 INVALID DATA FILE (the card table holds " + std::to_string(n - 1) +
                     " cards, the file counts " + std::to_string(n) + ": 1 card is missing; run grandstand check)"),
            std::string::npos)
      << log;
}

TEST_F(Find, CtrlEscInThePromptLeavesTheBrowse) {
  add_numbered(1, 3);
  paced.assign({kCtrlF, 'a', kKeyCtrlEsc});
  EXPECT_FALSE(run_until_keys_run_out(browse_by_sport)) << "the browse did not return";
  EXPECT_EQ(runtime().depth(), 0);
  EXPECT_TRUE(STATES[kSport].page_table.empty());
}

TEST(CardFinder, LooksInEveryFieldAsTheListShowsIt) {
  const data::CardRecord card = TestCard{.sport = "Baseball",
                                         .name = "Aaron, Hank",
                                         .team = "Braves",
                                         .position = "RF",
                                         .year = 1954,
                                         .brand = "topps",
                                         .value = 5000}
                                    .record();
  struct Case {
    std::string text;
    bool found;
  };
  const std::vector<Case> cases = {
      {"BASE", true},   {"ron, h", true}, {"braves", true}, {"rf", true},    {"1954", true},     {"954", true},
      {"TOPPS", true},  {"50.00", true},  {"0.0", true},    {"5000", false}, {" 50.00", false},  {"1954 ", false},
      {"Hank ", false}, {"ball", true},   {"xyz", false},   {"", true},      {"Braves,", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CardFinder(c.text).matches(card), c.found) << "\"" << c.text << "\"";
}

// Capitals and small letters alike, the accented ones of code page 437 too
// (the names' bytes are the code page's: \x81 u, \x9A U, \x82 e, \x90 E
// with their accents), as typed either way; an accent is no other letter.
TEST(CardFinder, FoldsTheAccentedCapitalsWithTheirSmallLetters) {
  const data::CardRecord mueller = TestCard{.sport = "Baseball",
                                            .name = "Hank M\x81ller",
                                            .team = "\x84lmhult",
                                            .position = "C",
                                            .year = 1954,
                                            .brand = "Topps",
                                            .value = 100}
                                       .record();
  const data::CardRecord lindros = TestCard{.sport = "Hockey",
                                            .name = "\x90ric Lindros",
                                            .team = "Flyers",
                                            .position = "C",
                                            .year = 1992,
                                            .brand = "Se\xA4or",
                                            .value = 100}
                                       .record();
  struct Case {
    std::string text;
    bool in_mueller, in_lindros;
  };
  const std::vector<Case> cases = {
      {"M\x9aLLER", true, false}, {"m\x81ller", true, false}, {"M\x81LLER", true, false}, {"\x82ric", false, true},
      {"\x90RIC", false, true},   {"\x82RIC", false, true},   {"\x8elm", true, false},    {"SE\xA5OR", false, true},
      {"muller", false, false},   {"eric", false, false},     {"hank m", true, false},    {"\x87", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CardFinder(c.text).matches(mueller), c.in_mueller);
    EXPECT_EQ(CardFinder(c.text).matches(lindros), c.in_lindros);
  }
}

}  // namespace
}  // namespace gs::browse
