// Entry fields with pictures and the pause field on the headless console:
// tables of key sequences, each checked at the wait after its last key, and
// the ways a field ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "screen/runtime.h"
#include "support/screen_fixture.h"
#include "terminal/key_codes.h"

namespace gs::screen {
namespace {

using namespace gs::terminal;

// The fields of kScreen are bound to these four, so a test chooses what a field starts with by
// assigning here before display_variables(), and finds what was stored here after accept_field().
// They outlive a single test, which is why SetUp clears them.
std::string text_variable;    // string of 10
std::int64_t year_variable;   // zzz9
std::int64_t value_variable;  // zz9.99, in cents
std::string wide_variable;    // 20 characters through a picture of 8

constexpr std::uint8_t kNormal = 0x1F, kHigh = 0x70;
// A field shows kHigh while it is edited and kNormal once it is left. The tests tell the two
// states apart by this attribute, so the two values must differ.
constexpr ItemColour kEdited = ItemColour::of(kNormal).highlighted(kHigh);

// Field numbers count the entries of items() from 1, pass-through items included, and here they
// also equal the first argument of the item. Inserting an item in the list shifts the numbers
// after it, so change both together.
constexpr int kTextField = 2, kYearField = 3, kValueField = 4, kWideField = 5, kPauseField = 7;

// The list is built on the first call, which comes from the initialiser of kScreen below, after
// the variables above have been initialised. The wide field spells out its Binding by hand because
// its stored length, 20, differs from the picture's width, 8; the others take both from one
// picture and variable.
const std::vector<Item>& items() {
  static const std::vector<Item> list = {
      pass_through_item(1, 1),
      entry_item(2, 2, {Picture::string(10), bind_text(text_variable), true}, kEdited),
      entry_item(3, 2, {Picture::number("zzz9"), bind_units(year_variable, 0), true}, kEdited),
      entry_item(4, 2, {Picture::number("zz9.99"), bind_units(value_variable, 2), true}, kEdited),
      entry_item(5, 2,
                 {Picture::string(8), Binding{Binding::Kind::Text, &kStringBinding, &wide_variable, nullptr, 20, 0},
                  true},
                 kEdited),
      pass_through_item(6, 1),
      pause_item(7, 2, {"Go?"}),
  };
  return list;
}
const ScreenDef kScreen{10, 40, kNormal, "", items()};

std::vector<int> chars(std::string_view s) {
  std::vector<int> keys;
  // The unsigned char matters for letters above 0x7F: "\x82" must become key 0x82 (130), where a
  // signed char would give a negative key code.
  for (unsigned char c : s) keys.push_back(c);
  return keys;
}
// Joins key sequences in the tables. The left operand is taken by value, so the caller's vector
// stays as it was. A bare braced list cannot be an operand of +, hence the std::vector<int>{...}
// written out in the cases.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The field as the user saw it at the last wait.
struct Seen {
  std::string text;
  int cursor = 0;  // columns right of the field's first column
  // Taken from the shape of the cursor, not from the runtime's mode. In a number field the same
  // shape stands for entry mode.
  bool insert = false;
  // Counted since SetUp, so beeps from earlier fields visited in the same edit() call are
  // included.
  int beeps = 0;
};

// Runs entry fields on the scripted console in two ways. edit() stops in the middle of a field,
// when the keys run out, and reports what the user would see; tests of how a field ends call
// accept_field() themselves and look at the variables and at cell().
class EntryFields : public gs::testing::ScreenTest {
 protected:
  // The table tests call this again for each case, the first time with no TearDown since the
  // framework's own call, and the framework tears down once more after the last case. Both
  // therefore have to stand being repeated.
  void SetUp() override {
    ScreenTest::SetUp();
    // Cleared after the base class has set up, so that keys, beeps or frames from there do not
    // count towards a test.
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
    // The guard keeps the screen open until the function returns, as the checks below still ask
    // the open screen where the field lies. Seen holds copies only and stays valid afterwards.
    auto guard = open_screen(kScreen);
    // The variables must have their starting values by now. A test that assigns one after this
    // call would find the old value on the display.
    display_variables();
    select_field(field);
    console.keys.assign(keys.begin(), keys.end());
    EXPECT_TRUE(run_until_keys_run_out([] {
      // The loop has no end of its own; the run is over when a field waits and no key is left.
      // Repeating accept_field() lets a sequence go through several fields, as Enter moves on to
      // the next one.
      for (;;) accept_field();
    }));
    const OpenScreen& s = *runtime().top();
    // A watched field of 0 means the visited one; no field has the number 0. The watched field
    // must be the one waiting at the end, since the colour and cursor checks below hold only for a
    // field being edited.
    const Item& it = s.field(watched ? watched : field);
    const int row = s.display_row(it), column = s.display_column(it);
    Seen seen;
    // Reads the full width of the picture, blanks included, so expected texts in the tables are
    // padded: 10 characters for the text field, 8 for the wide one, 4 for the year and 6 for the
    // value.
    for (int c = column; c < column + it.entry.picture.width; ++c) {
      seen.text += static_cast<char>(console.shown.at(row, c).ch);
      EXPECT_EQ(console.shown.at(row, c).attr, kHigh) << "column " << c;
    }
    EXPECT_TRUE(console.cursor.visible);
    EXPECT_EQ(console.cursor.row, row);
    // Can equal the width of the field: 10 in the text field of ten means the cursor stands just
    // past the last character.
    seen.cursor = console.cursor.column - column;
    seen.insert = console.cursor.insert;
    seen.beeps = console.beeps;
    return seen;
  }

  // Cell of the field's row as the display holds it now.
  static Cell cell(int field, int offset) {
    // Needs an open screen on top. An offset at or beyond the picture's width is allowed and reads
    // what lies to the right of the field.
    const OpenScreen& s = *runtime().top();
    return runtime().display().at(s.display_row(s.field(field)), s.display_column(s.field(field)) + offset);
  }
};

struct StringCase {
  const char* what;
  std::string start;
  // The mode before the first key; an Ins among the keys toggles from here.
  bool insert;
  std::vector<int> keys;
  std::string text;
  int cursor;
  int beeps;
};

TEST_F(EntryFields, StringFieldKeys) {
  // Offsets count from 0. On a full field of ten, one End goes to 9, the last character, and a
  // second to 10, where typing and Del beep. Tab stops are 0 and 8 and then the end, so three Tabs
  // give 8, 10 and a beep. In "ab cd ef", End goes to 8, and Ctrl-Left then visits 6, 3 and 0
  // before it beeps.
  const std::vector<StringCase> cases = {
      {"ABC over the start of the text", "abcdefghij", false, chars("ABC"), "ABCdefghij", 3, 0},
      {"ABC pushed in", "abcdefg", true, chars("ABC"), "ABCabcdefg", 3, 0},
      {"insert into a full field beeps", "abcdefghij", true, chars("XY"), "abcdefghij", 0, 2},
      {"a character past the end beeps", "abcdefghij", false, std::vector<int>{kKeyEnd, kKeyEnd} + chars("X"),
       "abcdefghij", 10, 1},
      {"End after the last non-blank, Home", "ab cd", false, {kKeyEnd}, "ab cd     ", 5, 0},
      {"Home", "ab cd", false, {kKeyEnd, kKeyHome}, "ab cd     ", 0, 0},
      {"End on a full field: last position", "abcdefghij", false, {kKeyEnd}, "abcdefghij", 9, 0},
      {"Left at the start beeps", "abc", false, {kKeyLeft}, "abc       ", 0, 1},
      {"Right up to past the end, then beeps", "abc", false, std::vector<int>(11, kKeyRight), "abc       ", 10, 1},
      {"Tab by eight, to the end, then beeps", "", false, {kKeyTab, kKeyTab, kKeyTab}, "          ", 10, 1},
      {"Shift-Tab back by eight, beeps at the start",
       "",
       false,
       {kKeyTab, kKeyTab, kKeyShiftTab, kKeyShiftTab, kKeyShiftTab},
       "          ",
       0,
       1},
      {"Shift-Tab from 9 to 8", "", false, std::vector<int>(9, kKeyRight) + std::vector<int>{kKeyShiftTab},
       "          ", 8, 0},
      {"Ctrl-Right to the next words, beeps after the last",
       "ab cd ef",
       false,
       {kKeyCtrlRight, kKeyCtrlRight, kKeyCtrlRight},
       "ab cd ef  ",
       6,
       1},
      {"Ctrl-Left to the previous words, beeps at the first",
       "ab cd ef",
       false,
       {kKeyEnd, kKeyCtrlLeft, kKeyCtrlLeft, kKeyCtrlLeft, kKeyCtrlLeft},
       "ab cd ef  ",
       0,
       1},
      {"Del pulls the rest left", "abcdef", false, {kKeyRight, kKeyRight, kKeyDel}, "abdef     ", 2, 0},
      {"Del past the end beeps", "abcdefghij", false, {kKeyEnd, kKeyEnd, kKeyDel}, "abcdefghij", 10, 1},
      {"Backspace in overwrite mode leaves a blank",
       "abcdef",
       false,
       {kKeyRight, kKeyRight, kKeyRight, kKeyBackspace},
       "ab def    ",
       2,
       0},
      {"Backspace in insert mode pulls the rest left",
       "abcdef",
       true,
       {kKeyRight, kKeyRight, kKeyRight, kKeyBackspace},
       "abdef     ",
       2,
       0},
      {"Backspace at the start beeps", "abc", false, {kKeyBackspace}, "abc       ", 0, 1},
      {"Ctrl-Home blanks the field", "abcdef", false, {kKeyRight, kKeyCtrlHome}, "          ", 0, 0},
      {"Ctrl-End blanks from the cursor", "abcdef", false, {kKeyRight, kKeyRight, kKeyCtrlEnd}, "ab        ", 2, 0},
      {"keypad asterisk opens a blank", "abcdef", false, {kKeyRight, kKeyPadStar}, "a bcdef   ", 1, 0},
      {"keypad asterisk in a full field beeps", "abcdefghij", false, {kKeyPadStar}, "abcdefghij", 0, 1},
      {"Ctrl-backslash changes case and moves on",
       "abC\x82",
       false,
       {kKeyCtrlBackslash, kKeyCtrlBackslash, kKeyCtrlBackslash, kKeyCtrlBackslash},
       "ABc\x90      ",
       4,
       0},
      {"keypad plus and minus, Shift-Space, a cp437 letter",
       "",
       false,
       {kKeyPadPlus, kKeyPadMinus, kKeyShiftSpace, 0xA4},
       "+- \xA4      ",
       4,
       0},
      {"keys the field does not use beep",
       "abc",
       false,
       {kKeyF2, kKeyNoGlyph, kKeyPgdn, key_ctrl('A')},
       "abc       ",
       0,
       4},
      {"Ins toggles to insert mode", "abc", false, std::vector<int>{kKeyIns} + chars("X"), "Xabc      ", 1, 0},
      {"Esc in a changed field puts back its text, cursor at the start", "abc", false,
       std::vector<int>{kKeyRight} + chars("XY") + std::vector<int>{kKeyEsc}, "abc       ", 0, 0},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives the case fresh variables and a beep count of 0. It has to come before the start text
    // and the insert mode are set.
    SetUp();
    text_variable = c.start;
    runtime().set_insert_mode(c.insert);
    const Seen seen = edit(kTextField, c.keys);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.cursor, c.cursor);
    // Compared with the runtime's mode, not with c.insert, because the case that presses Ins ends
    // in the other mode than it began in.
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
  // These two fields are passed with Enter alone on the way to the wide one. They are required and
  // would refuse Enter at 0, so the Q would never reach field 5.
  year_variable = value_variable = 1;
  // Ins in one field, Enter, then the next string field is in insert mode.
  const Seen seen = edit(kTextField, {kKeyIns, kKeyEnter, kKeyEnter, kKeyEnter, 'Q'}, kWideField);
  EXPECT_TRUE(runtime().insert_mode());
  EXPECT_TRUE(seen.insert);
  // Overwriting would have given "Qyz"; the x kept in place shows that the mode set in field 2
  // still holds in field 5.
  EXPECT_EQ(seen.text, "Qxyz    ");
  EXPECT_EQ(seen.cursor, 1);
}

TEST_F(EntryFields, WideTextScrollsSidewaysInItsPicture) {
  wide_variable = "abcdefghijklmnopqrst";
  Seen seen = edit(kWideField, std::vector<int>(10, kKeyRight));
  // Ten Rights put the cursor on k, the character at index 10. The picture shows eight characters,
  // so the text has moved by three, just enough to bring k into the last column: indexes 3 to 10,
  // cursor at offset 7.
  EXPECT_EQ(seen.text, "defghijk");
  EXPECT_EQ(seen.cursor, 7);
  SetUp();
  wide_variable = "abcdefghijklmnopqrst";
  seen = edit(kWideField, std::vector<int>(10, kKeyRight) + std::vector<int>{kKeyHome});
  EXPECT_EQ(seen.text, "abcdefgh");
  EXPECT_EQ(seen.cursor, 0);
  // A change out of sight (Del pulls a blank in at the far end) is a change
  // all the same: Esc puts the text back and the field goes on.
  SetUp();
  // With twenty equal letters the eight in sight look the same before and after Del; only index
  // 19, out of sight, turns blank.
  wide_variable = std::string(20, 'a');
  // If only the visible part were compared, the field would seem unchanged and this Esc would
  // leave it backward instead of restoring the text.
  seen = edit(kWideField, {kKeyDel, kKeyEsc});
  EXPECT_EQ(seen.text, "aaaaaaaa");
  EXPECT_EQ(seen.cursor, 0);
  EXPECT_EQ(seen.beeps, 0);
  // All 20 characters are stored, edited past the picture's width.
  SetUp();
  wide_variable = "abcdefghijklmnopqrst";
  auto guard = open_screen(kScreen);
  display_variables();
  EXPECT_EQ(cell(kWideField, 7).ch, 'h');
  EXPECT_EQ(cell(kWideField, 8).ch, ' ') << "nothing is drawn past the picture";
  select_field(kWideField);
  // The first End goes to index 19, the last character, and the second to 20. Backspace in
  // overwrite mode steps back to 19 and blanks the t, and Z is written there, so the length stays
  // 20.
  console.type({kKeyEnd, kKeyEnd, kKeyBackspace, 'Z', kKeyEnter});
  accept_field();
  EXPECT_EQ(wide_variable, "abcdefghijklmnopqrsZ");
  EXPECT_EQ(cell(kWideField, 0).ch, 'a') << "left, the field shows its start";
  EXPECT_EQ(cell(kWideField, 0).attr, kNormal);
}

struct NumberCase {
  const char* what;
  int field;
  // In the units of the bound variable: 1234 is 12.34 in the value field and 1234 in the year
  // field.
  std::int64_t start;
  std::vector<int> keys;
  std::string text;
  int cursor;
  // True while digits come in at the units and push the others left; false once a key has moved to
  // overwriting single digits or into the decimals.
  bool entry_mode;
  int beeps;
};

TEST_F(EntryFields, NumberFieldKeys) {
  // In entry mode the cursor stands on the units, offset 3 for the year and 2 for the value. In
  // the value field offset 3 is the point, 4 and 5 are the decimals and 6 is past the end. From
  // -61.91, Backspace leaves -6 before the point, 9 makes it -69, the integer part is then full, 1
  // and 2 go into the decimals, and 7 beeps: "-69.12" at offset 6.
  const std::vector<NumberCase> cases = {
      {"the first digit clears the old value", kYearField, 1987, chars("2"), "   2", 3, true, 0},
      {"digits come in at the units", kYearField, 1987, chars("2005"), "2005", 3, true, 0},
      {"a fifth digit beeps", kYearField, 1987, chars("20056"), "2005", 3, true, 1},
      {"Space is a 0", kYearField, 1987, chars("1 "), "  10", 3, true, 0},
      {"12.50 from 1, 2, point, 5", kValueField, 0, chars("12.5"), " 12.50", 5, false, 0},
      {"a full integer part goes on in the decimals", kValueField, 0, chars("1234"), "123.40", 5, false, 0},
      {"past the last decimal beeps", kValueField, 0, chars("1.234"), "  1.23", 6, false, 1},
      {"the point as first key clears", kValueField, 4711, chars(".7"), "  0.70", 5, false, 0},
      {"the point in a picture without decimals beeps", kYearField, 1987, chars("."), "1987", 3, true, 1},
      {"Backspace in entry mode takes off the units", kYearField, 1987, {kKeyBackspace}, " 198", 3, true, 0},
      {"Backspace then digits go on from the rest", kYearField, 1987, std::vector<int>{kKeyBackspace} + chars("5"),
       "1985", 3, true, 0},
      {"Backspace in overwrite mode clears the digit to the left",
       kValueField,
       1234,
       {kKeyEnd, kKeyBackspace},
       " 12.04",
       4,
       false,
       0},
      {"Backspace at the first digit beeps", kYearField, 1987, {kKeyIns, kKeyBackspace}, "1987", 0, false, 1},
      {"Ins: overwrite from the first digit", kYearField, 1987, std::vector<int>{kKeyIns} + chars("5"), "5987", 1,
       false, 0},
      {"Left switches to overwrite", kYearField, 1987, std::vector<int>{kKeyLeft} + chars("0"), "1907", 3, false, 0},
      {"Left past the first digit beeps",
       kYearField,
       1987,
       {kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft},
       "1987",
       0,
       false,
       1},
      {"Right past the last digit beeps", kValueField, 1234, {kKeyRight, kKeyRight, kKeyRight}, " 12.34", 5, false, 1},
      {"End to the last digit, Home to the first", kValueField, 1234, {kKeyEnd, kKeyHome}, " 12.34", 0, false, 0},
      {"Ctrl-Home clears", kYearField, 1987, {kKeyCtrlHome}, "   0", 3, true, 0},
      {"Ctrl-End clears from the cursor on", kValueField, 12345, {kKeyLeft, kKeyCtrlEnd}, "100.00", 1, false, 0},
      {"Ctrl-End in entry mode clears the units and decimals", kValueField, 12345, {kKeyCtrlEnd}, "120.00", 2, true, 0},
      {"Tab and Shift-Tab beep", kYearField, 1987, {kKeyTab, kKeyShiftTab}, "1987", 3, true, 2},
      {"other keys beep", kYearField, 1987, {'a', kKeyPgup, kKeyNoGlyph}, "1987", 3, true, 3},
      {"asterisks start from 0 (year)", kYearField, -1987, {}, "   0", 3, true, 0},
      {"asterisks start from 0 (value)", kValueField, -99999, chars("5"), "  5.00", 2, true, 0},
      {"a negative value that fits keeps its sign", kYearField, -987, {}, "-987", 3, true, 0},
      // A negative value keeps the blank before its first digit for the
      // sign: the digits typed stay in sight instead of turning into
      // asterisks, which a following "+" would then have stored unseen.
      {"a negative value's integer part is full one digit early (value)", kValueField, -6191,
       std::vector<int>{kKeyBackspace} + chars("9127"), "-69.12", 6, false, 1},
      {"a negative value's integer part is full one digit early (year)", kYearField, -98,
       std::vector<int>{kKeyBackspace} + chars("876"), "-987", 3, true, 1},
      {"overwriting the sign's place of a negative value beeps", kYearField, -987,
       std::vector<int>{kKeyIns} + chars("5"), "-987", 0, false, 1},
      {"a zero in the sign's place is no change", kYearField, -987, std::vector<int>{kKeyIns} + chars("0"), "-987", 1,
       false, 0},
      {"Esc in a changed field puts back the value", kYearField, 1987, std::vector<int>{'5', kKeyEsc}, "1987", 3, true,
       0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    (c.field == kYearField ? year_variable : value_variable) = c.start;
    // A start value that does not fit the picture, such as -1987 in zzz9, is displayed as
    // asterisks, but editing begins from 0, so even a case without keys checks something.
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
  // The field's own number if it ended forward, or 1 if it was left backward, which here leads to
  // the pass-through item at the top.
  int completed;  // accepted_field after accept_field
  int keycode;
  std::string text;    // text_variable afterwards ("abc" on entry)
  std::int64_t units;  // year_variable afterwards
  std::string shown;   // what the field shows afterwards
};

TEST_F(EntryFields, FieldsEndForwardStoringOrBackwardStoringNothing) {
  const std::vector<int> kEnter{kKeyEnter};
  // The text column shows whether anything was stored: a stored text is padded to ten characters,
  // while an untouched variable is still the three characters "abc". Plus and minus end a number
  // field as Enter does and set the sign as they go: 25 and minus store -25, and plus on -987
  // stores 987.
  const std::vector<EndCase> cases = {
      {"Enter stores the text", kTextField, 1987, std::vector<int>{kKeyCtrlHome} + chars("Golf") + kEnter, kTextField,
       kKeyEnter, "Golf      ", 1987, "Golf      "},
      {"Down stores the text", kTextField, 1987, chars("X") + std::vector<int>{kKeyDown}, kTextField, kKeyDown,
       "Xbc       ", 1987, "Xbc       "},
      {"an alerted key stores and returns with it", kTextField, 1987, chars("X") + std::vector<int>{kKeyCtrlEsc},
       kTextField, kKeyCtrlEsc, "Xbc       ", 1987, "Xbc       "},
      {"an alerted key in a blank field is not refused", kTextField, 1987, std::vector<int>{kKeyCtrlHome, kKeyCtrlEsc},
       kTextField, kKeyCtrlEsc, "          ", 1987, "          "},
      {"Esc twice: the text back, then backward", kTextField, 1987, chars("X") + std::vector<int>{kKeyEsc, kKeyEsc}, 1,
       kKeyEsc, "abc", 1987, "abc       "},
      {"Up puts the text back and leaves backward", kTextField, 1987, chars("X") + std::vector<int>{kKeyUp}, 1, kKeyUp,
       "abc", 1987, "abc       "},
      {"Enter stores the value", kYearField, 1987, chars("2005") + kEnter, kYearField, kKeyEnter, "abc", 2005, "2005"},
      {"minus makes it negative", kYearField, 1987, chars("25-"), kYearField, '-', "abc", -25, " -25"},
      {"keypad minus too", kYearField, 1987, chars("25") + std::vector<int>{kKeyPadMinus}, kYearField, kKeyPadMinus,
       "abc", -25, " -25"},
      {"plus makes it positive", kYearField, -987, chars("+"), kYearField, '+', "abc", 987, " 987"},
      {"keypad plus too", kYearField, -987, {kKeyPadPlus}, kYearField, kKeyPadPlus, "abc", 987, " 987"},
      {"Enter keeps the sign", kYearField, -987, kEnter, kYearField, kKeyEnter, "abc", -987, "-987"},
      {"Up leaves the value as it was", kYearField, 1987, chars("7") + std::vector<int>{kKeyUp}, 1, kKeyUp, "abc", 1987,
       "1987"},
      {"Up from a value too wide for the picture shows it as it was", kYearField, -1987,
       chars("7") + std::vector<int>{kKeyUp}, 1, kKeyUp, "abc", -1987, "****"},
      {"Esc from it unchanged too", kYearField, -1987, {kKeyEsc}, 1, kKeyEsc, "abc", -1987, "****"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    text_variable = "abc";
    year_variable = c.year;
    auto guard = open_screen(kScreen);
    display_variables();
    select_field(c.field);
    // Alerted for every case, though only two press it. Such a key ends the field forward and
    // stores it, and a blank required field lets it through where Enter would be refused.
    alert_key(kKeyCtrlEsc);
    console.keys.assign(c.keys.begin(), c.keys.end());
    // Called once and without run_until_keys_run_out, so the keys of a case must end the field by
    // themselves; a refused ending would leave it waiting with no key to come.
    accept_field();
    EXPECT_EQ(accepted_field(), c.completed);
    EXPECT_EQ(last_key_code(), c.keycode);
    EXPECT_EQ(text_variable, c.text);
    EXPECT_EQ(year_variable, c.units);
    // The field shows what it holds in its normal colour, the cursor hidden.
    for (int i = 0; i < static_cast<int>(c.shown.size()); ++i)
      EXPECT_EQ(cell(c.field, i), (Cell{static_cast<std::uint8_t>(c.shown[static_cast<std::size_t>(i)]), kNormal}))
          << i;
    EXPECT_FALSE(runtime().cursor().visible);
    // None of these endings is a refusal. A required field that turned a key down would have
    // beeped.
    EXPECT_EQ(console.beeps, 0);
    TearDown();
  }
}

TEST_F(EntryFields, RequiredFieldShowsSolidBlocksUntilTheNextKeyWhichEdits) {
  // Keeps the display of each wait, one frame per key read. It must be on before the first
  // accept_field().
  console.keep_history = true;
  auto guard = open_screen(kScreen);
  display_variables();
  // Blank text: Enter refuses; the next key (A) edits; then Enter stores.
  // Zero year: Enter refuses; 5 edits; minus on 0 refuses too.
  select_field(kTextField);
  console.type({kKeyEnter, 'A', kKeyEnter});
  accept_field();
  EXPECT_EQ(accepted_field(), kTextField);
  EXPECT_EQ(text_variable, "A         ");
  // One wait for each key: frame 0 is the blank field before Enter, frame 1 the signal after the
  // refused Enter, frame 2 the field after A. The A is thus not used up by clearing the signal; it
  // is also typed.
  ASSERT_EQ(console.history.size(), 3u);
  const OpenScreen& s = *runtime().top();
  const int row = s.display_row(s.field(kTextField)), column = s.display_column(s.field(kTextField));
  for (int c = column; c < column + 10; ++c)
    EXPECT_EQ(console.history[1].at(row, c), (Cell{0xDB, kHigh})) << "the signal, column " << c;
  EXPECT_EQ(console.history[2].at(row, column), (Cell{'A', kHigh}));
  EXPECT_EQ(console.beeps, 1) << "the signal sounds";

  // Makes the frame numbers below start from 0 again. The beep count is left to run on.
  console.history.clear();
  select_field(kYearField);
  console.type({'0', '-', '5', kKeyEnter});
  accept_field();
  EXPECT_EQ(year_variable, 5);
  const int year_row = s.display_row(s.field(kYearField)), year_column = s.display_column(s.field(kYearField));
  // Frame 2 is the wait after the minus, which is refused because the value is 0 and has no sign
  // to take. The 5 then edits, and Enter stores it.
  ASSERT_EQ(console.history.size(), 4u);
  for (int c = year_column; c < year_column + 4; ++c)
    EXPECT_EQ(console.history[2].at(year_row, c), (Cell{0xDB, kHigh}));
  // One for the blank text above and one for the zero year.
  EXPECT_EQ(console.beeps, 2);
}

TEST_F(EntryFields, CompleteTheScreenModeStopsAtARequiredEmptyField) {
  text_variable = "Golf";
  year_variable = 0;
  value_variable = 150;
  auto guard = open_screen(kScreen);
  display_variables();
  select_field(kTextField);
  select_complete_mode();
  accept_field();  // the text passes without a key
  // No key has been queued up to here, so the field can only have completed without waiting. The
  // key code of 0 below tells the caller that no key ended it.
  EXPECT_EQ(accepted_field(), kTextField);
  EXPECT_EQ(last_key_code(), 0);
  EXPECT_TRUE(runtime().top()->complete_mode);
  // The zero year refuses: the mode ends and the field waits for keys.
  console.type({'7', kKeyEnter});
  // The refusal comes before any key is read, then the field goes on as an ordinary one: 7
  // replaces the 0 and Enter stores it. Had the zero been let through, both keys would still be in
  // the queue at the end.
  accept_field();
  EXPECT_EQ(accepted_field(), kYearField);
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
  for (const PauseCase& c :
       std::vector<PauseCase>{{kKeyEsc, 1}, {kKeyUp, 1}, {kKeyEnter, kPauseField}, {'x', kPauseField}}) {
    SCOPED_TRACE(c.key);
    SetUp();
    auto guard = open_screen(kScreen);
    select_field(kPauseField);
    // Just one key is queued, so a field that asked for a second would find none.
    console.type({c.key});
    accept_field();
    EXPECT_EQ(accepted_field(), c.completed);
    EXPECT_EQ(last_key_code(), c.key);
    const OpenScreen& s = *runtime().top();
    const int row = s.display_row(s.field(kPauseField)), column = s.display_column(s.field(kPauseField));
    EXPECT_EQ(ScreenTest::text_at(row, column, 3), "Go?") << "the prompt";
    TearDown();
  }
  // Complete-the-screen mode: completed at once, the last key 0.
  SetUp();
  auto guard = open_screen(kScreen);
  select_field(kPauseField);
  select_complete_mode();
  // Nothing is typed here: in this mode the pause must not wait, or the program would stop in the
  // middle of completing the screen.
  accept_field();
  EXPECT_EQ(accepted_field(), kPauseField);
  EXPECT_EQ(last_key_code(), 0);
}

// A text field bound to a number: what is typed is read as one number at
// the start of the text, by the same rule as every number the program reads.
std::int64_t typed_variable;  // in units of two decimals

// The list and the screen are static so that they last for all cases of the test. The field is not
// required, unlike those of kScreen, and its picture is text although the variable is a number, so
// signs and points are ordinary characters while typing.
const ScreenDef& typed_number_screen() {
  static const std::vector<Item> list = {
      pass_through_item(1, 1),
      entry_item(2, 2, {Picture::string(24), bind_units(typed_variable, 2), false}, kEdited),
  };
  static const ScreenDef screen{10, 40, kNormal, "", list};
  return screen;
}

TEST_F(EntryFields, TextTypedForANumberIsReadAsOneNumberAtItsStart) {
  struct TypedCase {
    const char* typed;
    std::int64_t units;
  };
  // Units are hundredths, so "12.5" is 1250. In "12-" the minus ends the number and does not
  // change its sign, unlike the minus key in a number field. The two long numbers have more digits
  // than 64 bits can hold and must come out at the limit with their sign, not wrapped round.
  const std::vector<TypedCase> cases = {
      {"-1.25", -125},
      {"12.5", 1250},
      {"1-2", 100},  // the minus inside ends the number
      {"12-", 1200},
      {"+7", 700},
      {"99999999999999999999999", base::kNumberTextLimit},  // too large: held at the largest
      {"-99999999999999999999999", -base::kNumberTextLimit},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    SetUp();
    typed_variable = 0;
    auto guard = open_screen(typed_number_screen());
    display_variables();
    select_field(2);
    // Ctrl-Home blanks the field first. The typing overwrites, so whatever the field shows for the
    // starting 0 could otherwise stay behind a short entry and be read as part of it.
    const std::vector<int> keys = std::vector<int>{kKeyCtrlHome} + chars(c.typed) + std::vector<int>{kKeyEnter};
    console.keys.assign(keys.begin(), keys.end());
    accept_field();
    EXPECT_EQ(accepted_field(), 2);
    EXPECT_EQ(typed_variable, c.units);
    TearDown();
  }
}

}  // namespace
}  // namespace gs::screen
