// The card update form over a real card file, on the headless console, with
// the record buffer, action_code and the bar's place prepared as a browse
// prepares them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/card_globals.h"
#include "form/update_form.h"
#include "screen/runtime.h"
#include "support/card_directory.h"
#include "support/card_walk.h"
#include "support/program_end.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"
#include "support/test_card.h"
#include "terminal/key_codes.h"

namespace gs::form {
namespace {

using namespace gs::screen;
using namespace gs::terminal;
using data::card_buffer;
using data::card_file;
using form::action_code;
using form::form_message;

using gs::testing::TestCard;

const TestCard kMantle{.sport = "Baseball",
                       .name = "Mickey Mantle",
                       .team = "Yankees",
                       .position = "CF",
                       .year = 1952,
                       .brand = "Topps",
                       .value = 12550};

std::vector<int> chars(std::string_view s) {
  std::vector<int> keys;
  for (unsigned char c : s) keys.push_back(c);
  return keys;
}

// What the user saw at one wait for a key.
struct Wait {
  Frame frame;
  CursorState cursor;
  int top = 0, left = 0;  // the innermost window
  bool complete_mode = false;
  std::string topic;  // the help topic in force
};

class UpdateForm : public gs::testing::CardDirectoryTest {
 protected:
  void SetUp() override {
    CardDirectoryTest::SetUp();
    card_file.create();
    ASSERT_EQ(data::error_code(), 0);
    form_message = "";
    action_code = 0;
    card_buffer.clear();
    console.on_wait = [this] {
      const OpenScreen* s = runtime().top();
      waits.push_back({runtime().display(), runtime().cursor(), s ? s->top : 0, s ? s->left : 0, s && s->complete_mode,
                       runtime().current_topic()});
    };
  }

  // The cards as another reader of the card file finds them, in name
  // order.  The program holds the file for itself while it is open, so it
  // is closed for the reader and opened again afterwards.
  std::vector<data::CardRecord> on_disk() {
    card_file.close();
    std::vector<data::CardRecord> cards;
    {
      data::CardRecord buffer;
      data::CardFile reader(buffer, dir_.file("CARD.DAT"));
      reader.open();
      EXPECT_EQ(reader.error_code(), 0);
      gs::testing::walk_key(reader, data::kCarByName, [&] { cards.push_back(buffer); });
    }
    card_file.open();
    return cards;
  }

  std::int64_t add_card(const TestCard& c) {
    card_buffer = c.record();
    data::add_record(card_file);
    return data::current_record(card_file);
  }

  // As a browse calls the form: the bar on `row` (columns 5-76) is the last
  // display position; for an add the buffer is blank and no card current,
  // for a change or delete the card is read by its record number.
  void call(int action, std::int64_t recno, const std::vector<int>& keys, int bar_row = 6) {
    if (action == 1) {
      card_buffer.clear();
      data::read_record(card_file, 0);
    } else {
      data::read_record(card_file, recno);
    }
    action_code = static_cast<std::int16_t>(action);
    runtime().set_last_position({bar_row, 5, 72});
    console.keys.assign(keys.begin(), keys.end());
    update_card();
  }
  // The same, when the keys run out before the form returns.
  void call_until_keys_run_out(int action, std::int64_t recno, const std::vector<int>& keys, int bar_row = 6) {
    EXPECT_TRUE(run_until_keys_run_out([&] { call(action, recno, keys, bar_row); })) << "the form returned";
  }

  // Text of a frame's row from a column.
  static std::string text(const Frame& f, int row, int column, int width) {
    std::string s;
    for (int c = column; c < column + width; ++c) s += static_cast<char>(f.at(row, c).ch);
    return s;
  }

  std::vector<Wait> waits;
};

const std::vector<int> kEnter{kKeyEnter};
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The form's window as it must look at its first wait: the message line,
// and the seven fields showing `f` (SPORT .. VALUE as the pictures show them).
std::vector<std::string> expected_form(const std::string& message, const std::vector<std::string>& f) {
  const std::string h(34, '\xCD');
  auto inside = [](std::initializer_list<std::pair<int, std::string>> texts) {
    std::string row = "\xBA" + std::string(34, ' ') + "\xBA";
    for (const auto& [column, t] : texts) row.replace(static_cast<std::size_t>(column - 1), t.size(), t);
    return row;
  };
  return {
      "\xC9" + h + "\xBB",
      inside({{14, "Update Card"}}),
      inside({}),
      inside({{4, message}}),
      inside({{4, "SPORT   :"}, {13, f[0]}}),
      inside({{4, "NAME    :"}, {13, f[1]}}),
      inside({{4, "TEAM    :"}, {13, f[2]}}),
      inside({{4, "POSITION:"}, {13, f[3]}}),
      inside({{4, "YEAR    :"}, {13, f[4]}}),
      inside({{4, "BRAND   :"}, {13, f[5]}}),
      inside({{4, "VALUE   :"}, {13, f[6]}}),
      "\xCC" + h + "\xB9",
      inside({{11, "PRESS F1 FOR HELP"}}),
      "\xC8" + h + "\xBC",
  };
}

// The whole display at the form's first wait, cell by cell, for each action
// and for the browse's bar near the top, in the middle and near the bottom:
// the window in columns 23-58 below the bar, centred, or above it; every
// cell outside it as the browse left it.  An add or change waits in SPORT,
// being edited (70, the cursor on its first character); a delete at its
// prompt, which shows nothing, the cursor hidden.
TEST_F(UpdateForm, FormCellByCellWhereverTheBarIs) {
  const std::vector<std::string> mantle{"Baseball  ", "Mickey Mantle       ", "Yankees    ", "CF ",
                                        "1952",       "Topps     ",           "125.50"};
  const std::vector<std::string> blank{
      std::string(10, ' '), std::string(20, ' '), std::string(11, ' '), "   ", "   0", std::string(10, ' '), "  0.00"};
  struct Case {
    int action, bar_row, top;
  };
  const std::int64_t recno = add_card(kMantle);
  for (const Case& c : std::vector<Case>{{2, 6, 7},
                                         {2, 11, 12},
                                         {2, 12, 6},
                                         {2, 14, 6},
                                         {2, 15, 1},
                                         {2, 22, 8},
                                         {1, 3, 4},
                                         {1, 18, 4},
                                         {3, 1, 2},
                                         {3, 13, 6},
                                         {3, 25, 11}}) {
    SCOPED_TRACE("action " + std::to_string(c.action) + ", bar on row " + std::to_string(c.bar_row));
    waits.clear();
    // What the browse shows under the form.
    for (int r = 1; r <= kDisplayRows; ++r)
      for (int col = 1; col <= kDisplayColumns; ++col)
        runtime().display().at(r, col) = Cell{static_cast<std::uint8_t>('a' + (r + col) % 26), 0x1F};
    const Frame under = runtime().display();
    call_until_keys_run_out(c.action, recno, {}, c.bar_row);
    ASSERT_EQ(waits.size(), 1u);
    const Wait& w = waits[0];
    ASSERT_EQ(w.top, c.top);
    ASSERT_EQ(w.left, 23);
    const auto rows = c.action == 1   ? expected_form("     Record will be Added     ", blank)
                      : c.action == 2 ? expected_form("    Record will be Changed    ", mantle)
                                      : expected_form("     Press Enter to Delete    ", mantle);
    for (int r = 1; r <= kDisplayRows; ++r)
      for (int col = 1; col <= kDisplayColumns; ++col) {
        const int wr = r - c.top + 1, wc = col - 23 + 1;
        Cell want = under.at(r, col);
        if (wr >= 1 && wr <= 14 && wc >= 1 && wc <= 36) {
          std::uint8_t attr = 0x4F;
          if (wr >= 5 && wr <= 11 && wc >= 4 && wc <= 12) attr = 0x47;        // the labels
          if (c.action != 3 && wr == 5 && wc >= 13 && wc <= 22) attr = 0x70;  // SPORT, being edited
          want = Cell{static_cast<std::uint8_t>(
                          rows[static_cast<std::size_t>(wr - 1)][static_cast<std::size_t>(wc - 1)]),
                      attr};
        }
        EXPECT_EQ(w.frame.at(r, col), want) << "row " << r << ", column " << col;
      }
    if (c.action == 3)
      EXPECT_FALSE(w.cursor.visible);
    else
      EXPECT_EQ(w.cursor, (CursorState{true, w.top + 4, w.left + 12, false}));
    EXPECT_EQ(w.topic, "UPDATE");
    EXPECT_EQ(runtime().display(), under) << "the form closed, the browse shows again";
  }
}

TEST_F(UpdateForm, AddThroughValueWritesOneCardThatIsOnTheDiskWhenTheFormCloses) {
  const Frame before = runtime().display();
  const std::vector<int> keys = chars("Baseball") + kEnter + chars("Mickey Mantle") + kEnter + chars("Yankees") +
                                kEnter + chars("CF") + kEnter + chars("1952") + kEnter + chars("Topps") + kEnter +
                                chars("125.5") + kEnter;
  call(1, 0, keys);
  EXPECT_EQ(action_code, 0);
  EXPECT_EQ(card_buffer, kMantle.record());
  EXPECT_GT(data::current_record(card_file), 0) << "the new card is current";
  EXPECT_EQ(runtime().display(), before) << "the window is gone";
  const auto disk = on_disk();
  ASSERT_EQ(disk.size(), 1u);
  EXPECT_EQ(disk[0], kMantle.record());
  EXPECT_EQ(console.beeps, 0);
  // The add form showed blanks, YEAR 0 and VALUE 0.00 with its message.
  ASSERT_FALSE(waits.empty());
  const Wait& first = waits[0];
  EXPECT_EQ(text(first.frame, first.top + 3, first.left + 3, 30), "     Record will be Added     ");
  EXPECT_EQ(text(first.frame, first.top + 8, first.left + 12, 4), "   0");
  EXPECT_EQ(text(first.frame, first.top + 10, first.left + 12, 6), "  0.00");
}

TEST_F(UpdateForm, AddWithCtrlEnterAfterSportStopsAtTheBlankName) {
  // Golf, Ctrl-Enter: NAME refuses; a name, Ctrl-Enter: TEAM refuses.
  call_until_keys_run_out(
      1, 0, chars("Golf") + std::vector<int>{kKeyCtrlEnter} + chars("Arnold Palmer") + std::vector<int>{kKeyCtrlEnter});
  ASSERT_EQ(waits.size(), 5u + 1u + 13u + 1u);
  auto refused = [&](const Wait& w, int row, int width) {
    EXPECT_EQ(text(w.frame, w.top + row - 1, w.left + 12, width), std::string(static_cast<std::size_t>(width), '\xDB'));
    for (int c = 0; c < width; ++c) EXPECT_EQ(w.frame.at(w.top + row - 1, w.left + 12 + c).attr, 0x70);
    EXPECT_FALSE(w.complete_mode);
  };
  refused(waits[5], 6, 20);
  EXPECT_EQ(text(waits[5].frame, waits[5].top + 4, waits[5].left + 12, 10), "Golf      ");
  refused(waits.back(), 7, 11);
  EXPECT_EQ(text(waits.back().frame, waits.back().top + 5, waits.back().left + 12, 20), "Arnold Palmer       ");
  EXPECT_EQ(on_disk().size(), 0u) << "nothing written";
  EXPECT_EQ(console.beeps, 2);
}

TEST_F(UpdateForm, ChangeAndEscInSportClosesWithoutWriting) {
  const std::int64_t recno = add_card(kMantle);
  call(2, recno, {kKeyEsc});
  EXPECT_EQ(action_code, 2);
  ASSERT_EQ(on_disk().size(), 1u);
  EXPECT_EQ(on_disk()[0], kMantle.record());
  EXPECT_EQ(console.beeps, 0);
}

TEST_F(UpdateForm, ChangeWithAnEditedFieldThenEscTwice) {
  const std::int64_t recno = add_card(kMantle);
  call(2, recno, kEnter + chars("X") + std::vector<int>{kKeyEsc, kKeyEsc, kKeyEsc});
  EXPECT_EQ(action_code, 2);
  EXPECT_EQ(on_disk()[0], kMantle.record());
  ASSERT_EQ(waits.size(), 5u);
  // At NAME after X; after the first Esc the name is back, cursor at its
  // start; the second Esc went back to SPORT.
  const int top = waits[0].top, left = waits[0].left;
  EXPECT_EQ(text(waits[2].frame, top + 5, left + 12, 13), "Xickey Mantle");
  EXPECT_EQ(text(waits[3].frame, top + 5, left + 12, 13), "Mickey Mantle");
  EXPECT_EQ(waits[3].cursor, (CursorState{true, top + 5, left + 12, false}));
  EXPECT_EQ(waits[4].cursor, (CursorState{true, top + 4, left + 12, false}));
}

TEST_F(UpdateForm, ChangeThatMovesTheCardInTheOrderIsRewritten) {
  const std::int64_t recno = add_card(kMantle);
  add_card({.sport = "Baseball",
            .name = "Nolan Ryan",
            .team = "Rangers",
            .position = "P",
            .year = 1990,
            .brand = "Fleer",
            .value = 500});
  call(2, recno, kEnter + std::vector<int>{kKeyCtrlHome} + chars("Roger Maris") + std::vector<int>{kKeyCtrlEnter});
  EXPECT_EQ(action_code, 0);
  const auto disk = on_disk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[1].text(data::kCarName), "Roger Maris         ") << "after Nolan Ryan now";
}

// A year completed with "-" is stored negative and shows as asterisks, for
// zzz9 has no place for the sign.  Ctrl-Enter in a later field copies every
// field's screen contents into the card: the asterisks must leave the year
// as it was entered, not read as 0 (which the required rule forbids).
TEST_F(UpdateForm, CtrlEnterAfterANegativeYearWritesTheYearAsEntered) {
  const std::int64_t recno = add_card(kMantle);
  call(2, recno, kEnter + kEnter + kEnter + kEnter + chars("1888-") + std::vector<int>{kKeyCtrlEnter});
  EXPECT_EQ(action_code, 0);
  ASSERT_FALSE(waits.empty());
  const Wait& at_brand = waits.back();
  EXPECT_EQ(text(at_brand.frame, at_brand.top + 8, at_brand.left + 12, 4), "****");
  TestCard written = kMantle;
  written.year = -1888;
  ASSERT_EQ(on_disk().size(), 1u);
  EXPECT_EQ(on_disk()[0], written.record());
}

struct DeleteCase {
  const char* what;
  std::vector<int> keys;
  bool deleted;
  int action_after;
  int beeps;
};

TEST_F(UpdateForm, DeleteWaitsAtThePromptForEnter) {
  const std::vector<DeleteCase> cases = {
      {"Enter deletes", {kKeyEnter}, true, 0, 0},
      {"Esc keeps the card", {kKeyEsc}, false, 3, 0},
      {"Ctrl-Esc keeps the card", {kKeyCtrlEsc}, false, 3, 0},
      {"Up keeps waiting", {kKeyUp, kKeyEsc}, false, 3, 0},
      {"another key beeps and keeps waiting", {'x', kKeyF2, kKeyEnter}, true, 0, 2},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    console.beeps = 0;
    waits.clear();
    const std::int64_t recno = add_card(kMantle);
    call(3, recno, c.keys);
    EXPECT_EQ(on_disk().size(), c.deleted ? 0u : 1u);
    if (!c.deleted) {
      data::read_record(card_file, recno);
      data::delete_record(card_file);
    }
    EXPECT_EQ(action_code, c.action_after);
    EXPECT_EQ(console.beeps, c.beeps);
    ASSERT_EQ(waits.size(), c.keys.size()) << "one wait at the prompt per key";
    for (const Wait& w : waits) {
      EXPECT_EQ(text(w.frame, w.top + 3, w.left + 3, 30), "     Press Enter to Delete    ");
      EXPECT_FALSE(w.cursor.visible);
    }
  }
}

TEST_F(UpdateForm, MessageOfThePreviousUseIsKeptBetweenCalls) {
  const std::int64_t recno = add_card(kMantle);
  call(1, 0, {kKeyCtrlEsc});
  EXPECT_EQ(form_message, "     Record will be Added     ");
  EXPECT_EQ(action_code, 1);
  // The second opening replaces it once field 1 has been passed, before
  // the first key is read.
  waits.clear();
  call(3, recno, {kKeyEsc});
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(text(waits[0].frame, waits[0].top + 3, waits[0].left + 3, 30), "     Press Enter to Delete    ");
  EXPECT_EQ(form_message, "Press Enter to Delete") << "centred when the form opens next";
}

TEST_F(UpdateForm, PutWithoutACurrentCardShowsTheStopBoxAndEnterGoesOn) {
  const std::int64_t recno = add_card(kMantle);
  data::read_record(card_file, recno);
  data::read_record(card_file, 0);  // no current card
  card_buffer = kMantle.record();
  action_code = 2;
  runtime().set_last_position({6, 5, 72});
  console.type({kKeyCtrlEnter, kKeyEnter});
  update_card();
  EXPECT_EQ(action_code, 0) << "continuing goes on as after a write";
  EXPECT_EQ(on_disk()[0], kMantle.record());
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(text(waits[1].frame, 13, 18, 46), centred_text("'RECORD NOT AVAILABLE'", 46));
}

TEST_F(UpdateForm, EscInTheStopBoxOfAFailedDeleteEndsTheProgramWithZero) {
  add_card(kMantle);
  data::read_record(card_file, 0);
  action_code = 3;
  runtime().set_last_position({6, 5, 72});
  console.type({kKeyEnter, kKeyEsc});
  EXPECT_EQ(gs::testing::program_end_code([] { update_card(); }), 0);
  EXPECT_EQ(on_disk().size(), 1u);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(text(waits[1].frame, 13, 18, 46), centred_text("'RECORD NOT AVAILABLE'", 46));
}

}  // namespace
}  // namespace gs::form
