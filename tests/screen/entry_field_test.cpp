// Entry fields with pictures and the pause field on the headless console:
// tables of key sequences, each checked at the wait after its last key, and
// the ways a field ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "terminal/key_codes.h"
#include "screen/runtime.h"
#include "support/screen_fixture.h"

namespace gs::screen {
namespace {

using namespace gs::terminal;

std::string text_variable;      // string of 10
std::int64_t year_variable;     // zzz9
std::int64_t value_variable;    // zz9.99, in cents
std::string wide_variable;      // 20 characters through a picture of 8

constexpr std::uint8_t NORMAL = 0x1F, HIGH = 0x70;
constexpr ItemColour EDITED = ItemColour::of(NORMAL).highlighted(HIGH);

constexpr int TEXT_FIELD = 2, YEAR_FIELD = 3, VALUE_FIELD = 4, WIDE_FIELD = 5, PAUSE_FIELD = 7;

const std::vector<Item>& items() {
  static const std::vector<Item> list = {
      pass_through_item(1, 1),
      entry_item(2, 2, {Picture::string(10), bind_text(text_variable), true}, EDITED),
      entry_item(3, 2, {Picture::number("zzz9"), bind_units(year_variable, 0), true}, EDITED),
      entry_item(4, 2, {Picture::number("zz9.99"), bind_units(value_variable, 2), true}, EDITED),
      entry_item(
          5, 2,
          {Picture::string(8), Binding{Binding::Kind::Text, &STRING_BINDING, &wide_variable, nullptr, 20, 0}, true},
          EDITED),
      pass_through_item(6, 1),
      pause_item(7, 2, {"Go?"}),
  };
  return list;
}
const ScreenDef SCREEN{10, 40, NORMAL, "", items()};

std::vector<int> chars(std::string_view s) {
  std::vector<int> keys;
  for (unsigned char c : s) keys.push_back(c);
  return keys;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The field as the user saw it at the last wait.
struct Seen {
  std::string text;
  int cursor = 0;  // columns right of the field's first column
  bool insert = false;
  int beeps = 0;
};

class EntryFields : public gs::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    console.keys.clear();
    console.beeps = 0;
    console.history.clear();
    text_variable = wide_variable = "";
    year_variable = value_variable = 0;
  }

  // Opens the screen showing the variables, visits `field` and types the
  // keys; what the field (or the `watched` one) showed at the wait after the
  // last one.
  Seen edit(int field, const std::vector<int>& keys, int watched = 0) {
    auto guard = open_screen(SCREEN);
    display_variables();
    select_field(field);
    console.keys.assign(keys.begin(), keys.end());
    EXPECT_TRUE(run_until_keys_run_out([] {
      for (;;) accept_field();
    }));
    const OpenScreen& s = *runtime().top();
    const Item& it = s.field(watched ? watched : field);
    const int row = s.display_row(it), column = s.display_column(it);
    Seen seen;
    for (int c = column; c < column + it.entry.picture.width; ++c) {
      seen.text += static_cast<char>(console.shown.at(row, c).ch);
      EXPECT_EQ(console.shown.at(row, c).attr, HIGH) << "column " << c;
    }
    EXPECT_TRUE(console.cursor.visible);
    EXPECT_EQ(console.cursor.row, row);
    seen.cursor = console.cursor.column - column;
    seen.insert = console.cursor.insert;
    seen.beeps = console.beeps;
    return seen;
  }

  // Cell of the field's row as the display holds it now.
  static Cell cell(int field, int offset) {
    const OpenScreen& s = *runtime().top();
    return runtime().display().at(s.display_row(s.field(field)), s.display_column(s.field(field)) + offset);
  }
};

struct StringCase {
  const char* what;
  std::string start;
  bool insert;
  std::vector<int> keys;
  std::string text;
  int cursor;
  int beeps;
};

TEST_F(EntryFields, StringFieldKeys) {
  const std::vector<StringCase> cases = {
      {"ABC over the start of the text", "abcdefghij", false, chars("ABC"), "ABCdefghij", 3, 0},
      {"ABC pushed in", "abcdefg", true, chars("ABC"), "ABCabcdefg", 3, 0},
      {"insert into a full field beeps", "abcdefghij", true, chars("XY"), "abcdefghij", 0, 2},
      {"a character past the end beeps", "abcdefghij", false, std::vector<int>{KEY_END, KEY_END} + chars("X"),
       "abcdefghij", 10, 1},
      {"End after the last non-blank, Home", "ab cd", false, {KEY_END}, "ab cd     ", 5, 0},
      {"Home", "ab cd", false, {KEY_END, KEY_HOME}, "ab cd     ", 0, 0},
      {"End on a full field: last position", "abcdefghij", false, {KEY_END}, "abcdefghij", 9, 0},
      {"Left at the start beeps", "abc", false, {KEY_LEFT}, "abc       ", 0, 1},
      {"Right up to past the end, then beeps", "abc", false, std::vector<int>(11, KEY_RIGHT), "abc       ", 10, 1},
      {"Tab by eight, to the end, then beeps", "", false, {KEY_TAB, KEY_TAB, KEY_TAB}, "          ", 10, 1},
      {"Shift-Tab back by eight, beeps at the start", "", false,
       {KEY_TAB, KEY_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB}, "          ", 0, 1},
      {"Shift-Tab from 9 to 8", "", false, std::vector<int>(9, KEY_RIGHT) + std::vector<int>{KEY_SHIFT_TAB},
       "          ", 8, 0},
      {"Ctrl-Right to the next words, beeps after the last", "ab cd ef", false,
       {KEY_CTRL_RIGHT, KEY_CTRL_RIGHT, KEY_CTRL_RIGHT}, "ab cd ef  ", 6, 1},
      {"Ctrl-Left to the previous words, beeps at the first", "ab cd ef", false,
       {KEY_END, KEY_CTRL_LEFT, KEY_CTRL_LEFT, KEY_CTRL_LEFT, KEY_CTRL_LEFT}, "ab cd ef  ", 0, 1},
      {"Del pulls the rest left", "abcdef", false, {KEY_RIGHT, KEY_RIGHT, KEY_DEL}, "abdef     ", 2, 0},
      {"Del past the end beeps", "abcdefghij", false, {KEY_END, KEY_END, KEY_DEL}, "abcdefghij", 10, 1},
      {"Backspace in overwrite mode leaves a blank", "abcdef", false, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE},
       "ab def    ", 2, 0},
      {"Backspace in insert mode pulls the rest left", "abcdef", true,
       {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE}, "abdef     ", 2, 0},
      {"Backspace at the start beeps", "abc", false, {KEY_BACKSPACE}, "abc       ", 0, 1},
      {"Ctrl-Home blanks the field", "abcdef", false, {KEY_RIGHT, KEY_CTRL_HOME}, "          ", 0, 0},
      {"Ctrl-End blanks from the cursor", "abcdef", false, {KEY_RIGHT, KEY_RIGHT, KEY_CTRL_END}, "ab        ", 2, 0},
      {"keypad asterisk opens a blank", "abcdef", false, {KEY_RIGHT, KEY_PAD_STAR}, "a bcdef   ", 1, 0},
      {"keypad asterisk in a full field beeps", "abcdefghij", false, {KEY_PAD_STAR}, "abcdefghij", 0, 1},
      {"Ctrl-backslash changes case and moves on", "abC\x82", false,
       {KEY_CTRL_BACKSLASH, KEY_CTRL_BACKSLASH, KEY_CTRL_BACKSLASH, KEY_CTRL_BACKSLASH}, "ABc\x90      ", 4, 0},
      {"keypad plus and minus, Shift-Space, a cp437 letter", "", false,
       {KEY_PAD_PLUS, KEY_PAD_MINUS, KEY_SHIFT_SPACE, 0xA4}, "+- \xA4      ", 4, 0},
      {"keys the field does not use beep", "abc", false, {KEY_F2, KEY_NO_GLYPH, KEY_PGDN, key_ctrl('A')},
       "abc       ", 0, 4},
      {"Ins toggles to insert mode", "abc", false, std::vector<int>{KEY_INS} + chars("X"), "Xabc      ", 1, 0},
      {"Esc in a changed field puts back its text, cursor at the start", "abc", false,
       std::vector<int>{KEY_RIGHT} + chars("XY") + std::vector<int>{KEY_ESC}, "abc       ", 0, 0},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    text_variable = c.start;
    runtime().set_insert_mode(c.insert);
    const Seen seen = edit(TEXT_FIELD, c.keys);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.cursor, c.cursor);
    EXPECT_EQ(seen.insert, runtime().insert_mode());
    EXPECT_EQ(seen.beeps, c.beeps);
    EXPECT_EQ(text_variable, c.start) << "nothing is stored while the field is edited";
    TearDown();
  }
}

TEST_F(EntryFields, InsertModeIsKeptFromFieldToFieldAndShownByTheCursor) {
  EXPECT_FALSE(runtime().insert_mode()) << "the program starts in overwrite mode";
  text_variable = "abc";
  wide_variable = "xyz";
  year_variable = value_variable = 1;
  // Ins in one field, Enter, then the next string field is in insert mode.
  const Seen seen = edit(TEXT_FIELD, {KEY_INS, KEY_ENTER, KEY_ENTER, KEY_ENTER, 'Q'}, WIDE_FIELD);
  EXPECT_TRUE(runtime().insert_mode());
  EXPECT_TRUE(seen.insert);
  EXPECT_EQ(seen.text, "Qxyz    ");
  EXPECT_EQ(seen.cursor, 1);
}

TEST_F(EntryFields, WideTextScrollsSidewaysInItsPicture) {
  wide_variable = "abcdefghijklmnopqrst";
  Seen seen = edit(WIDE_FIELD, std::vector<int>(10, KEY_RIGHT));
  EXPECT_EQ(seen.text, "defghijk");
  EXPECT_EQ(seen.cursor, 7);
  SetUp();
  wide_variable = "abcdefghijklmnopqrst";
  seen = edit(WIDE_FIELD, std::vector<int>(10, KEY_RIGHT) + std::vector<int>{KEY_HOME});
  EXPECT_EQ(seen.text, "abcdefgh");
  EXPECT_EQ(seen.cursor, 0);
  // A change out of sight (Del pulls a blank in at the far end) is a change
  // all the same: Esc puts the text back and the field goes on.
  SetUp();
  wide_variable = std::string(20, 'a');
  seen = edit(WIDE_FIELD, {KEY_DEL, KEY_ESC});
  EXPECT_EQ(seen.text, "aaaaaaaa");
  EXPECT_EQ(seen.cursor, 0);
  EXPECT_EQ(seen.beeps, 0);
  // All 20 characters are stored, edited past the picture's width.
  SetUp();
  wide_variable = "abcdefghijklmnopqrst";
  auto guard = open_screen(SCREEN);
  display_variables();
  EXPECT_EQ(cell(WIDE_FIELD, 7).ch, 'h');
  EXPECT_EQ(cell(WIDE_FIELD, 8).ch, ' ') << "nothing is drawn past the picture";
  select_field(WIDE_FIELD);
  console.type({KEY_END, KEY_END, KEY_BACKSPACE, 'Z', KEY_ENTER});
  accept_field();
  EXPECT_EQ(wide_variable, "abcdefghijklmnopqrsZ");
  EXPECT_EQ(cell(WIDE_FIELD, 0).ch, 'a') << "left, the field shows its start";
  EXPECT_EQ(cell(WIDE_FIELD, 0).attr, NORMAL);
}

struct NumberCase {
  const char* what;
  int field;
  std::int64_t start;
  std::vector<int> keys;
  std::string text;
  int cursor;
  bool entry_mode;
  int beeps;
};

TEST_F(EntryFields, NumberFieldKeys) {
  const std::vector<NumberCase> cases = {
      {"the first digit clears the old value", YEAR_FIELD, 1987, chars("2"), "   2", 3, true, 0},
      {"digits come in at the units", YEAR_FIELD, 1987, chars("2005"), "2005", 3, true, 0},
      {"a fifth digit beeps", YEAR_FIELD, 1987, chars("20056"), "2005", 3, true, 1},
      {"Space is a 0", YEAR_FIELD, 1987, chars("1 "), "  10", 3, true, 0},
      {"12.50 from 1, 2, point, 5", VALUE_FIELD, 0, chars("12.5"), " 12.50", 5, false, 0},
      {"a full integer part goes on in the decimals", VALUE_FIELD, 0, chars("1234"), "123.40", 5, false, 0},
      {"past the last decimal beeps", VALUE_FIELD, 0, chars("1.234"), "  1.23", 6, false, 1},
      {"the point as first key clears", VALUE_FIELD, 4711, chars(".7"), "  0.70", 5, false, 0},
      {"the point in a picture without decimals beeps", YEAR_FIELD, 1987, chars("."), "1987", 3, true, 1},
      {"Backspace in entry mode takes off the units", YEAR_FIELD, 1987, {KEY_BACKSPACE}, " 198", 3, true, 0},
      {"Backspace then digits go on from the rest", YEAR_FIELD, 1987, std::vector<int>{KEY_BACKSPACE} + chars("5"),
       "1985", 3, true, 0},
      {"Backspace in overwrite mode clears the digit to the left", VALUE_FIELD, 1234, {KEY_END, KEY_BACKSPACE},
       " 12.04", 4, false, 0},
      {"Backspace at the first digit beeps", YEAR_FIELD, 1987, {KEY_INS, KEY_BACKSPACE}, "1987", 0, false, 1},
      {"Ins: overwrite from the first digit", YEAR_FIELD, 1987, std::vector<int>{KEY_INS} + chars("5"), "5987", 1,
       false, 0},
      {"Left switches to overwrite", YEAR_FIELD, 1987, std::vector<int>{KEY_LEFT} + chars("0"), "1907", 3, false, 0},
      {"Left past the first digit beeps", YEAR_FIELD, 1987, {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT}, "1987", 0,
       false, 1},
      {"Right past the last digit beeps", VALUE_FIELD, 1234, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}, " 12.34", 5, false, 1},
      {"End to the last digit, Home to the first", VALUE_FIELD, 1234, {KEY_END, KEY_HOME}, " 12.34", 0, false, 0},
      {"Ctrl-Home clears", YEAR_FIELD, 1987, {KEY_CTRL_HOME}, "   0", 3, true, 0},
      {"Ctrl-End clears from the cursor on", VALUE_FIELD, 12345, {KEY_LEFT, KEY_CTRL_END}, "100.00", 1, false, 0},
      {"Ctrl-End in entry mode clears the units and decimals", VALUE_FIELD, 12345, {KEY_CTRL_END}, "120.00", 2, true,
       0},
      {"Tab and Shift-Tab beep", YEAR_FIELD, 1987, {KEY_TAB, KEY_SHIFT_TAB}, "1987", 3, true, 2},
      {"other keys beep", YEAR_FIELD, 1987, {'a', KEY_PGUP, KEY_NO_GLYPH}, "1987", 3, true, 3},
      {"asterisks start from 0 (year)", YEAR_FIELD, -1987, {}, "   0", 3, true, 0},
      {"asterisks start from 0 (value)", VALUE_FIELD, -99999, chars("5"), "  5.00", 2, true, 0},
      {"a negative value that fits keeps its sign", YEAR_FIELD, -987, {}, "-987", 3, true, 0},
      // A negative value keeps the blank before its first digit for the
      // sign: the digits typed stay in sight instead of turning into
      // asterisks, which a following "+" would then have stored unseen.
      {"a negative value's integer part is full one digit early (value)", VALUE_FIELD, -6191,
       std::vector<int>{KEY_BACKSPACE} + chars("9127"), "-69.12", 6, false, 1},
      {"a negative value's integer part is full one digit early (year)", YEAR_FIELD, -98,
       std::vector<int>{KEY_BACKSPACE} + chars("876"), "-987", 3, true, 1},
      {"overwriting the sign's place of a negative value beeps", YEAR_FIELD, -987,
       std::vector<int>{KEY_INS} + chars("5"), "-987", 0, false, 1},
      {"a zero in the sign's place is no change", YEAR_FIELD, -987, std::vector<int>{KEY_INS} + chars("0"), "-987", 1,
       false, 0},
      {"Esc in a changed field puts back the value", YEAR_FIELD, 1987, std::vector<int>{'5', KEY_ESC}, "1987", 3,
       true, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    (c.field == YEAR_FIELD ? year_variable : value_variable) = c.start;
    const Seen seen = edit(c.field, c.keys);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.cursor, c.cursor);
    EXPECT_EQ(seen.insert, c.entry_mode) << "entry mode shows the insert shape";
    EXPECT_EQ(seen.beeps, c.beeps);
    TearDown();
  }
}

// How a field ends: the key that ends it, what is stored, what shows.
struct EndCase {
  const char* what;
  int field;
  std::int64_t year;  // year_variable on entry
  std::vector<int> keys;
  int completed;      // accepted_field after accept_field
  int keycode;
  std::string text;   // text_variable afterwards ("abc" on entry)
  std::int64_t units; // year_variable afterwards
  std::string shown;  // what the field shows afterwards
};

TEST_F(EntryFields, FieldsEndForwardStoringOrBackwardStoringNothing) {
  const std::vector<int> ENTER{KEY_ENTER};
  const std::vector<EndCase> cases = {
      {"Enter stores the text", TEXT_FIELD, 1987, std::vector<int>{KEY_CTRL_HOME} + chars("Golf") + ENTER, TEXT_FIELD,
       KEY_ENTER, "Golf      ", 1987, "Golf      "},
      {"Down stores the text", TEXT_FIELD, 1987, chars("X") + std::vector<int>{KEY_DOWN}, TEXT_FIELD, KEY_DOWN,
       "Xbc       ", 1987, "Xbc       "},
      {"an alerted key stores and returns with it", TEXT_FIELD, 1987, chars("X") + std::vector<int>{KEY_CTRL_ESC},
       TEXT_FIELD, KEY_CTRL_ESC, "Xbc       ", 1987, "Xbc       "},
      {"an alerted key in a blank field is not refused", TEXT_FIELD, 1987,
       std::vector<int>{KEY_CTRL_HOME, KEY_CTRL_ESC}, TEXT_FIELD, KEY_CTRL_ESC, "          ", 1987, "          "},
      {"Esc twice: the text back, then backward", TEXT_FIELD, 1987, chars("X") + std::vector<int>{KEY_ESC, KEY_ESC}, 1,
       KEY_ESC, "abc", 1987, "abc       "},
      {"Up puts the text back and leaves backward", TEXT_FIELD, 1987, chars("X") + std::vector<int>{KEY_UP}, 1, KEY_UP,
       "abc", 1987, "abc       "},
      {"Enter stores the value", YEAR_FIELD, 1987, chars("2005") + ENTER, YEAR_FIELD, KEY_ENTER, "abc", 2005, "2005"},
      {"minus makes it negative", YEAR_FIELD, 1987, chars("25-"), YEAR_FIELD, '-', "abc", -25, " -25"},
      {"keypad minus too", YEAR_FIELD, 1987, chars("25") + std::vector<int>{KEY_PAD_MINUS}, YEAR_FIELD, KEY_PAD_MINUS,
       "abc", -25, " -25"},
      {"plus makes it positive", YEAR_FIELD, -987, chars("+"), YEAR_FIELD, '+', "abc", 987, " 987"},
      {"keypad plus too", YEAR_FIELD, -987, {KEY_PAD_PLUS}, YEAR_FIELD, KEY_PAD_PLUS, "abc", 987, " 987"},
      {"Enter keeps the sign", YEAR_FIELD, -987, ENTER, YEAR_FIELD, KEY_ENTER, "abc", -987, "-987"},
      {"Up leaves the value as it was", YEAR_FIELD, 1987, chars("7") + std::vector<int>{KEY_UP}, 1, KEY_UP, "abc", 1987,
       "1987"},
      {"Up from a value too wide for the picture shows it as it was", YEAR_FIELD, -1987, chars("7") + std::vector<int>{KEY_UP},
       1, KEY_UP, "abc", -1987, "****"},
      {"Esc from it unchanged too", YEAR_FIELD, -1987, {KEY_ESC}, 1, KEY_ESC, "abc", -1987, "****"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    text_variable = "abc";
    year_variable = c.year;
    auto guard = open_screen(SCREEN);
    display_variables();
    select_field(c.field);
    alert_key(KEY_CTRL_ESC);
    console.keys.assign(c.keys.begin(), c.keys.end());
    accept_field();
    EXPECT_EQ(accepted_field(), c.completed);
    EXPECT_EQ(last_key_code(), c.keycode);
    EXPECT_EQ(text_variable, c.text);
    EXPECT_EQ(year_variable, c.units);
    // The field shows what it holds in its normal colour, the cursor hidden.
    for (int i = 0; i < static_cast<int>(c.shown.size()); ++i)
      EXPECT_EQ(cell(c.field, i), (Cell{static_cast<std::uint8_t>(c.shown[static_cast<std::size_t>(i)]), NORMAL})) << i;
    EXPECT_FALSE(runtime().cursor().visible);
    EXPECT_EQ(console.beeps, 0);
    TearDown();
  }
}

TEST_F(EntryFields, RequiredFieldShowsSolidBlocksUntilTheNextKeyWhichEdits) {
  console.keep_history = true;
  auto guard = open_screen(SCREEN);
  display_variables();
  // Blank text: Enter refuses; the next key (A) edits; then Enter stores.
  // Zero year: Enter refuses; 5 edits; minus on 0 refuses too.
  select_field(TEXT_FIELD);
  console.type({KEY_ENTER, 'A', KEY_ENTER});
  accept_field();
  EXPECT_EQ(accepted_field(), TEXT_FIELD);
  EXPECT_EQ(text_variable, "A         ");
  ASSERT_EQ(console.history.size(), 3u);
  const OpenScreen& s = *runtime().top();
  const int row = s.display_row(s.field(TEXT_FIELD)), column = s.display_column(s.field(TEXT_FIELD));
  for (int c = column; c < column + 10; ++c)
    EXPECT_EQ(console.history[1].at(row, c), (Cell{0xDB, HIGH})) << "the signal, column " << c;
  EXPECT_EQ(console.history[2].at(row, column), (Cell{'A', HIGH}));
  EXPECT_EQ(console.beeps, 1) << "the signal sounds";

  console.history.clear();
  select_field(YEAR_FIELD);
  console.type({'0', '-', '5', KEY_ENTER});
  accept_field();
  EXPECT_EQ(year_variable, 5);
  const int year_row = s.display_row(s.field(YEAR_FIELD)), year_column = s.display_column(s.field(YEAR_FIELD));
  ASSERT_EQ(console.history.size(), 4u);
  for (int c = year_column; c < year_column + 4; ++c) EXPECT_EQ(console.history[2].at(year_row, c), (Cell{0xDB, HIGH}));
  EXPECT_EQ(console.beeps, 2);
}

TEST_F(EntryFields, CompleteTheScreenModeStopsAtARequiredEmptyField) {
  text_variable = "Golf";
  year_variable = 0;
  value_variable = 150;
  auto guard = open_screen(SCREEN);
  display_variables();
  select_field(TEXT_FIELD);
  select_complete_mode();
  accept_field();  // the text passes without a key
  EXPECT_EQ(accepted_field(), TEXT_FIELD);
  EXPECT_EQ(last_key_code(), 0);
  EXPECT_TRUE(runtime().top()->complete_mode);
  // The zero year refuses: the mode ends and the field waits for keys.
  console.type({'7', KEY_ENTER});
  accept_field();
  EXPECT_EQ(accepted_field(), YEAR_FIELD);
  EXPECT_EQ(year_variable, 7);
  EXPECT_FALSE(runtime().top()->complete_mode);
  EXPECT_EQ(console.beeps, 1);
  EXPECT_TRUE(console.keys.empty());
}

TEST_F(EntryFields, PauseFieldWaitsForOneKey) {
  struct PauseCase {
    int key;
    int completed;
  };
  // Esc and Up leave it backward, to field 1 (nothing visited before it on
  // this path); any other key completes it.
  for (const PauseCase& c : std::vector<PauseCase>{{KEY_ESC, 1}, {KEY_UP, 1}, {KEY_ENTER, PAUSE_FIELD}, {'x', PAUSE_FIELD}}) {
    SCOPED_TRACE(c.key);
    SetUp();
    auto guard = open_screen(SCREEN);
    select_field(PAUSE_FIELD);
    console.type({c.key});
    accept_field();
    EXPECT_EQ(accepted_field(), c.completed);
    EXPECT_EQ(last_key_code(), c.key);
    const OpenScreen& s = *runtime().top();
    const int row = s.display_row(s.field(PAUSE_FIELD)), column = s.display_column(s.field(PAUSE_FIELD));
    EXPECT_EQ(ScreenTest::text_at(row, column, 3), "Go?") << "the prompt";
    TearDown();
  }
  // Complete-the-screen mode: completed at once, the last key 0.
  SetUp();
  auto guard = open_screen(SCREEN);
  select_field(PAUSE_FIELD);
  select_complete_mode();
  accept_field();
  EXPECT_EQ(accepted_field(), PAUSE_FIELD);
  EXPECT_EQ(last_key_code(), 0);
}

// A text field bound to a number: what is typed is read as one number at
// the start of the text, by the same rule as every number the program reads.
std::int64_t typed_variable;  // in units of two decimals

const ScreenDef& typed_number_screen() {
  static const std::vector<Item> list = {
      pass_through_item(1, 1),
      entry_item(2, 2, {Picture::string(24), bind_units(typed_variable, 2), false}, EDITED),
  };
  static const ScreenDef screen{10, 40, NORMAL, "", list};
  return screen;
}

TEST_F(EntryFields, TextTypedForANumberIsReadAsOneNumberAtItsStart) {
  struct TypedCase {
    const char* typed;
    std::int64_t units;
  };
  const std::vector<TypedCase> cases = {
      {"-1.25", -125},
      {"12.5", 1250},
      {"1-2", 100},  // the minus inside ends the number
      {"12-", 1200},
      {"+7", 700},
      {"99999999999999999999999", base::NUMBER_TEXT_LIMIT},  // too large: held at the largest
      {"-99999999999999999999999", -base::NUMBER_TEXT_LIMIT},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    SetUp();
    typed_variable = 0;
    auto guard = open_screen(typed_number_screen());
    display_variables();
    select_field(2);
    const std::vector<int> keys = std::vector<int>{KEY_CTRL_HOME} + chars(c.typed) + std::vector<int>{KEY_ENTER};
    console.keys.assign(keys.begin(), keys.end());
    accept_field();
    EXPECT_EQ(accepted_field(), 2);
    EXPECT_EQ(typed_variable, c.units);
    TearDown();
  }
}

}  // namespace
}  // namespace gs::screen
