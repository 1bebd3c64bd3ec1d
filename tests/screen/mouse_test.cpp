// The mouse on the headless console: what a click, a double click and the
// wheel do in each kind of field and in the run time's own windows, and that
// every other report does nothing (no beep, last_key_code as it was).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/program_end.h"
#include "reports/device_error_prompt.h"
#include "screen/halt_window.h"
#include "screen/help.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"
#include "support/program_end.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"
#include "terminal/key_codes.h"

namespace gs::screen {
namespace {

using namespace gs::terminal;

constexpr std::uint8_t kNormal = 0x1F, kHigh = 0x70;

// Reports that do nothing anywhere: a release, a motion, the right button,
// a click outside the display.
void type_idle_reports(HeadlessConsole& console, int row, int column) {
  console.mouse({MouseButton::left, MouseAction::release, row, column, false});
  console.mouse({MouseButton::left, MouseAction::motion, row, column, false});
  console.mouse({MouseButton::right, MouseAction::press, row, column, false});
  console.click(0, 0);
}

// The display column where `word` starts on a row, 0 when it is not there.
int column_of(int row, std::string_view word) {
  std::string line;
  for (int c = 1; c <= kDisplayColumns; ++c) line += static_cast<char>(runtime().display().at(row, c).ch);
  const auto at = line.find(word);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}
// The display row that shows `word`, 0 when none does.
int row_of(std::string_view word) {
  for (int r = 1; r <= kDisplayRows; ++r)
    if (column_of(r, word)) return r;
  return 0;
}

// ---- Menus -------------------------------------------------------------------

std::string menu_value;
const std::vector<Item>& menu_items() {
  static const std::vector<Item> items = {
      menu_field_item(1, 1, {bind_text(menu_value), true, false}),
      menu_choice(3, 10, "Sport", ItemColour::of(kNormal).highlighted(kHigh)),
      menu_choice(4, 10, "Name", ItemColour::of(kNormal).highlighted(kHigh)),
      menu_choice(5, 10, "Quit", ItemColour::of(kNormal).highlighted(kHigh)),
  };
  return items;
}
const ScreenDef kMenuScreen{kDisplayRows, kDisplayColumns, kNormal, "", menu_items()};

class Mouse : public gs::testing::ScreenTest {};

TEST_F(Mouse, AClickOnAMenuItemHighlightsAndChoosesItAsEnter) {
  struct Case {
    const char* what;
    int row, column;
    int choice;
  };
  const Case cases[] = {
      {"its first letter", 4, 10, 2},
      {"its last letter", 5, 13, 3},
      {"the first item", 3, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu_value.clear();
    const auto guard = open_screen(kMenuScreen);
    runtime().set_last_key(4242);
    type_idle_reports(console, c.row, c.column);
    console.click(5, 14);  // beside an item: nothing
    console.click(c.row, c.column);
    const int beeps = console.beeps;
    accept_field();
    EXPECT_EQ(accepted_field(), 1);
    EXPECT_EQ(chosen_item(), c.choice);
    EXPECT_EQ(last_key_code(), kKeyEnter);
    // The item's place is the last display position, as after Enter on it:
    // a window opened next is placed from it.
    const Item& chosen = menu_items()[static_cast<std::size_t>(c.choice)];
    EXPECT_EQ(runtime().last_position(),
              (DisplayPosition{chosen.row, chosen.column, static_cast<int>(chosen.text.size())}));
    EXPECT_EQ(console.beeps, beeps);
    EXPECT_TRUE(console.keys.empty());
  }
}

TEST_F(Mouse, ReportsThatDoNothingLeaveKeycodeAsItWas) {
  const auto guard = open_screen(kMenuScreen);
  runtime().set_last_key(4242);
  type_idle_reports(console, 4, 10);
  std::vector<int> keycodes;
  console.on_wait = [&] { keycodes.push_back(last_key_code()); };
  EXPECT_TRUE(run_until_keys_run_out([] { accept_field(); }));
  EXPECT_EQ(keycodes, (std::vector<int>{4242, 4242, 4242, 4242, 4242}));
  EXPECT_EQ(console.beeps, 0);
}

// ---- Lists -------------------------------------------------------------------

std::uint8_t bar_row = 0;
constexpr int kListTop = 3, kListLeft = 3, kListRows = 5, kBarColumns = 10;
const std::vector<Item>& list_items() {
  static const std::vector<Item> items = {
      paint_item(kListTop, 2, kListRows, 16, ItemColour::of(0x70)), pass_through_item(1, 1),  // field 1: the way back
      repeat_item({.down = kListRows, .across = 1, .row_step = 1, .column_step = 0, .index = &bar_row}),
      point_item(kListTop, kListLeft, {.row_index = &bar_row, .bar_rows = 1, .bar_columns = kBarColumns, .way_back = 1})
          .repeated(2),  // field 2
  };
  return items;
}
const ScreenDef kListScreen{kDisplayRows, kDisplayColumns, kNormal, "", list_items()};

int list_row(int k) { return kListTop + k - 1; }

TEST_F(Mouse, InAListAClickMovesTheBarAndTheBarsRowOrADoubleClickIsEnter) {
  struct Case {
    const char* what;
    int start;
    std::vector<MouseEvent> reports;
    std::vector<int> lit;  // the bar's row at each wait
    int keycode, index;
  };
  const auto click = [](int k, int column = kListLeft, bool twice = false) {
    return MouseEvent{MouseButton::left, MouseAction::press, list_row(k), column, twice};
  };
  const auto wheel = [](bool down) {
    return MouseEvent{down ? MouseButton::wheel_down : MouseButton::wheel_up, MouseAction::press, list_row(3), 5,
                      false};
  };
  const Case cases[] = {
      {"a click moves the bar, a click on it is Enter",
       1,
       {click(4), click(4, kListLeft + kBarColumns - 1)},
       {1, 4},
       kKeyEnter,
       4},
      {"a click on the bar's row is Enter", 2, {click(2, kListLeft + 5)}, {2}, kKeyEnter, 2},
      {"a double click is Enter where it lands", 1, {click(4, kListLeft, true)}, {1}, kKeyEnter, 4},
      {"a blank row, beside the bar, outside the list: nothing",
       1,
       {click(5), click(2, kListLeft + kBarColumns), click(kListRows + 1), click(2), click(2)},
       {1, 1, 1, 1, 2},
       kKeyEnter,
       2},
      {"a notch of the wheel down completes the field on the bar's row", 2, {wheel(true)}, {2}, kKeyMouse, 2},
      {"a notch of the wheel up completes the field on the bar's row", 3, {wheel(false)}, {3}, kKeyMouse, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    blank_display();
    const auto guard = open_screen(kListScreen);
    for (int k = 1; k <= 4; ++k) show_text(list_row(k), kListLeft + k, "x");  // row 5 blank
    bar_row = static_cast<std::uint8_t>(c.start);
    for (const MouseEvent& e : c.reports) console.mouse(e);
    std::vector<int> lit;
    console.on_wait = [&] {
      for (int k = 1; k <= kListRows; ++k)
        if (span_attr(list_row(k), kListLeft, kBarColumns, 0x07)) lit.push_back(k);  // the bar's colour
    };
    runtime().set_last_key(4242);
    select_field(2);
    const int beeps = console.beeps;
    accept_field();
    EXPECT_EQ(accepted_field(), 2);
    EXPECT_EQ(last_key_code(), c.keycode);
    EXPECT_EQ(bar_row, c.index);
    EXPECT_EQ(runtime().last_position(), (DisplayPosition{list_row(c.index), kListLeft, kBarColumns}));
    EXPECT_EQ(lit, c.lit);
    EXPECT_EQ(console.beeps, beeps);
    EXPECT_TRUE(console.keys.empty());
  }
}

// ---- The entry fields of a form, and its pause field --------------------------

std::string sport_variable, name_variable;
std::int64_t year_variable;
constexpr ItemColour kEdited = ItemColour::of(kNormal).highlighted(kHigh);
constexpr int kSportField = 2, kNameField = 3, kYearField = 4, kPauseField = 5;
const std::vector<Item>& form_items() {
  static const std::vector<Item> items = {
      text_item(2, 1, "SPORT:"),
      text_item(3, 1, "NAME :"),
      text_item(4, 1, "YEAR :"),
      pass_through_item(1, 1),
      entry_item(2, 8, {Picture::string(10), bind_text(sport_variable), true}, kEdited),
      entry_item(3, 8, {Picture::string(10), bind_text(name_variable), true}, kEdited),
      entry_item(4, 8, {Picture::number("zzz9"), bind_units(year_variable, 0), true}, kEdited),
      pause_item(6, 1, {"Press Enter to Delete, Esc to go back"}),
  };
  return items;
}
const ScreenDef kFormScreen{kDisplayRows, kDisplayColumns, kNormal, "", form_items()};

class MouseForm : public gs::testing::ScreenTest {
 protected:
  // Opens the form with its variables, starts at `from` and runs the entry
  // loop pass after pass, as a procedure does, noting the field that waits
  // at each key, until the script runs out.
  std::vector<int> run(int from, const std::string& sport, const std::string& name, std::int64_t year) {
    sport_variable = sport;
    name_variable = name;
    year_variable = year;
    const auto guard = open_screen(kFormScreen);
    display_variables();
    std::vector<int> waits;
    console.on_wait = [&] { waits.push_back(selected_field()); };
    select_field(from);
    run_until_keys_run_out([] {
      for (;;) accept_field();
    });
    return waits;
  }
};

TEST_F(MouseForm, AClickOnAFieldGoesAsFarAsTheKeysCould) {
  struct Case {
    const char* what;
    int from;
    std::string name;
    int row, column;  // the click
    std::vector<int> waits;
    int beeps;
  };
  const Case cases[] = {
      {"forward over a filled field, as Enter twice", kSportField, "Jordan", 4, 9, {kSportField, kYearField}, 0},
      {"forward stops at a required field left blank", kSportField, "", 4, 9, {kSportField, kNameField}, 1},
      {"backward freely, as Up", kYearField, "", 2, 17, {kYearField, kSportField}, 0},
      {"a label: nothing", kSportField, "Jordan", 3, 2, {kSportField, kSportField}, 0},
      {"beyond a field's width: nothing", kSportField, "Jordan", 3, 18, {kSportField, kSportField}, 0},
      {"the field itself: nothing", kNameField, "Jordan", 3, 8, {kNameField, kNameField}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.click(c.row, c.column);
    const int beeps = console.beeps;
    EXPECT_EQ(run(c.from, "Baseball", c.name, 1990), c.waits);
    EXPECT_EQ(console.beeps - beeps, c.beeps);
  }
}

// The solid blocks of a required field left blank stay through the click's
// own release and a click beside the fields, as they stay until a key.
TEST_F(MouseForm, TheBlankFieldsSignalStaysThroughReportsThatDoNothing) {
  console.click(4, 9);
  console.mouse({MouseButton::left, MouseAction::release, 4, 9, false});
  console.click(3, 2);
  std::vector<std::string> name_field;
  console.on_wait = [&] { name_field.push_back(text_at(3, 8, 10)); };
  sport_variable = "Baseball";
  name_variable = "";
  year_variable = 1990;
  const auto guard = open_screen(kFormScreen);
  display_variables();
  select_field(kSportField);
  run_until_keys_run_out([] {
    for (;;) accept_field();
  });
  const std::string blocks(10, '\xDB');  // the solid block of code page 437
  EXPECT_EQ(name_field, (std::vector<std::string>{"          ", blocks, blocks, blocks}));
  EXPECT_EQ(selected_field(), kNameField);
}

TEST_F(MouseForm, ABackwardClickLeavesTheFieldAsUpDoes) {
  // Typed into name_variable, then a click on sport_variable: name_variable keeps what it held.
  console.type({'X', 'Y'});
  console.click(2, 8);
  EXPECT_EQ(run(kNameField, "Baseball", "Jordan", 1990),
            (std::vector<int>{kNameField, kNameField, kNameField, kSportField}));
  EXPECT_EQ(name_variable, "Jordan");
  EXPECT_EQ(last_key_code(), kKeyUp);
}

TEST_F(MouseForm, TheForwardWalkTakesEnterAtEveryFieldItPasses) {
  std::vector<int> keycodes;
  console.click(4, 8);
  sport_variable = "Baseball";
  name_variable = "Jordan";
  year_variable = 1990;
  const auto guard = open_screen(kFormScreen);
  display_variables();
  select_field(kSportField);
  run_until_keys_run_out([&] {
    for (;;) {
      accept_field();
      keycodes.push_back(last_key_code());
    }
  });
  EXPECT_EQ(keycodes, (std::vector<int>{kKeyEnter, kKeyEnter}));  // sport_variable and name_variable completed
  EXPECT_EQ(selected_field(), kYearField);
}

TEST_F(MouseForm, AClickOnAnAnswerWordOfThePauseFieldsWindowAnswersIt) {
  struct Case {
    const char* what;
    std::vector<std::string_view> words;  // clicked in order
    int field, keycode;
  };
  const Case cases[] = {
      {"Enter completes it", {"Enter"}, kPauseField, kKeyEnter},
      {"Esc leaves it backward, to the way back", {"Esc"}, 1, kKeyEsc},
      {"other words do nothing", {"Delete", "Press", "Enter"}, kPauseField, kKeyEnter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sport_variable = "Baseball";
    name_variable = "Jordan";
    year_variable = 1990;
    const auto guard = open_screen(kFormScreen);
    display_variables();
    runtime().set_last_key(4242);
    std::size_t next = 0;
    // Each word clicked where the prompt shows it.
    console.on_wait = [&] {
      if (next < c.words.size() && console.keys.empty()) console.click(6, column_of(6, c.words[next++]) + 1);
    };
    select_field(kPauseField);
    const int beeps = console.beeps;
    accept_field();
    EXPECT_EQ(accepted_field(), c.field);
    EXPECT_EQ(last_key_code(), c.keycode);
    EXPECT_EQ(next, c.words.size());
    EXPECT_EQ(console.beeps, beeps);
  }
}

// ---- The run time's windows ---------------------------------------------------

class MouseWindows : public gs::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::string text = "@long Many lines\n";
    for (int i = 1; i <= 50; ++i) text += "Line " + std::to_string(i) + "\n";
    gs::testing::write_file(dir.file("CARD.HLP"), text);
    set_help(dir.file("CARD.HLP"));
  }
  gs::testing::TempDir dir;
};

TEST_F(MouseWindows, TheWheelScrollsHelpAndAClickOutsideClosesIt) {
  blank_display();
  std::vector<int> first_line;  // the row that shows "Line 1 ", "Line 2 " ... at each wait
  int top_line = 0;
  console.on_wait = [&] {
    if (!top_line) top_line = row_of("Line 1 ");
    for (int n = 1; n <= 50; ++n)
      if (column_of(top_line, "Line " + std::to_string(n) + " ")) first_line.push_back(n);
  };
  console.wheel(true, 10, 10);
  console.wheel(true, 10, 10);
  console.wheel(false, 10, 10);
  console.click(10, 40);  // inside: nothing
  console.click(1, 1);    // outside: closes
  const Frame before = runtime().display();
  show_help("long");
  EXPECT_EQ(first_line, (std::vector<int>{1, 2, 3, 2, 2}));
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(runtime().display(), before);
  // The message window that says why there is no help closes the same way:
  // a click on its text does nothing, one outside it closes it.
  int waits = 0;
  console.on_wait = [&] {
    const int row = row_of("Press any key");
    if (waits++ == 0) {
      console.click(row, column_of(row, "Press") + 1);
    } else {
      console.click(row > 12 ? 1 : kDisplayRows, 1);
    }
  };
  show_help("missing");
  EXPECT_EQ(waits, 2);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(runtime().display(), before);
}

TEST_F(MouseWindows, AClickOnEnterOrEscInTheStopBoxAnswersIt) {
  // A word found where the box shows it at the first wait.
  const auto click_word = [this](std::string_view word) {
    console.on_wait = [this, word] {
      if (!console.keys.empty()) return;
      const int row = row_of("Press Esc to quit program");
      console.click(row, column_of(row, word) + 1);
      console.on_wait = nullptr;
    };
  };
  blank_display();
  const Frame before = runtime().display();
  console.click(15, 60);  // in the box, on a word that is no answer: nothing
  click_word("Enter");
  show_stop_message("disk full");
  EXPECT_EQ(runtime().display(), before);
  EXPECT_TRUE(console.keys.empty());
  click_word("Esc");
  EXPECT_EQ(gs::testing::program_end_code([] { show_stop_message("disk full"); }), 0);
}

TEST_F(MouseWindows, AClickOnAnAnswerOfTheDeviceErrorPromptAnswersIt) {
  struct Case {
    std::string_view word;
    reports::DeviceAnswer answer;
  };
  const Case cases[] = {
      {"Abort", reports::DeviceAnswer::Abort},   {"Retry", reports::DeviceAnswer::Retry},
      {"Ignore", reports::DeviceAnswer::Ignore}, {"Fail", reports::DeviceAnswer::Fail},
      {"Esc", reports::DeviceAnswer::EndReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word));
    // First the same word in the error's own text (nothing), then the answer.
    int clicks = 0;
    console.on_wait = [&] {
      if (!console.keys.empty()) return;
      if (clicks++ == 0) {
        const int row = row_of("printer says");
        console.click(row, column_of(row, c.word) + 1);
        return;
      }
      const int row = c.word == "Esc" ? row_of("Esc: stop") : row_of("Abort, Retry");
      console.click(row, column_of(row, std::string(c.word) + (c.word == "Esc" ? ":" : "")) + 1);
    };
    const int beeps = console.beeps;
    const std::string error = "printer says " + std::string(c.word);
    EXPECT_EQ(reports::device_error_prompt(base::Outcome::failure(EIO, error)), c.answer);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(console.beeps, beeps);
  }
}

// "Press any key to continue": the mouse is no key there.
TEST_F(MouseWindows, TheProgramHaltWindowWaitsOnThroughMouseReports) {
  install_halt_window();
  base::set_error_log_path(dir.file("CARD.ERR"));
  console.click(12, 40);
  console.wheel(true, 12, 40);
  console.type({'k'});
  int waits = 0;
  console.on_wait = [&] { ++waits; };
  EXPECT_EQ(gs::testing::program_end_code([] {
              base::orderly_stop({"ERROR IN NEXT", 30, "READ FAULT", "the disk said no"});
            }),
            255);
  EXPECT_EQ(waits, 3);  // a click, a notch of the wheel, and the key that goes on
  EXPECT_TRUE(console.keys.empty());
  base::set_halt_presenter(nullptr);
}

}  // namespace
}  // namespace gs::screen
