// The view of the display on a terminal one row short: the rules that say
// which rows it shows, and the writer drawing it, checked cell by cell on an
// emulated terminal of 24 rows (a move is one scroll, never a redraw).
#include "terminal/terminal_view.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "support/emulated_terminal.h"
#include "terminal/ansi_writer.h"
#include "terminal/cells.h"

namespace gs::terminal {
namespace {

constexpr std::uint8_t kMenu = 0x3F;  // the main menu's white on cyan
constexpr std::uint8_t kPlain = 0x07;
constexpr std::uint8_t kBoxBottomLeft = 0xC8, kBoxDouble = 0xCD, kBoxBottomRight = 0xBC;
constexpr int kViewRows = kViewRowsMin;  // the terminal of these tests: 24 rows

void put_text(Frame& f, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char ch : text) f.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

// The main menu's window, columns 26-54 of every row, framed; its bottom
// line on row 25 and nothing else there.
Frame menu_frame() {
  Frame f(Cell{' ', kPlain});
  for (int r = 1; r <= kDisplayRows; ++r)
    for (int c = 26; c <= 54; ++c) f.at(r, c) = Cell{' ', kMenu};
  f.at(kDisplayRows, 26) = Cell{kBoxBottomLeft, kMenu};
  for (int c = 27; c <= 53; ++c) f.at(kDisplayRows, c) = Cell{kBoxDouble, kMenu};
  f.at(kDisplayRows, 54) = Cell{kBoxBottomRight, kMenu};
  put_text(f, 2, 33, "GRANDSTAND FILER", kMenu);
  put_text(f, 24, 31, "PRESS F1 FOR HELP", kMenu);
  return f;
}

// ---- Which rows: the rules. ------------------------------------------------

TEST(TerminalView, RoomIsEightyColumnsAndTwentyFourRows) {
  struct Case {
    int rows, columns;
    bool room;
  };
  const Case cases[] = {{25, 80, true},  {24, 80, true},  {30, 100, true}, {23, 80, false},
                        {25, 79, false}, {24, 79, false}, {0, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(room_for_view(c.rows, c.columns), c.room) << c.rows << " x " << c.columns;
  EXPECT_EQ(view_rows_for(24), 24);
  EXPECT_EQ(view_rows_for(25), kDisplayRows);
  EXPECT_EQ(view_rows_for(40), kDisplayRows);
}

TEST(TerminalView, TheBottomRowIsNeededForTextAndTheCursorNotForAFrameOrBlanks) {
  Frame blank(Cell{' ', kPlain});
  Frame opening = blank;
  put_text(opening, 25, 32, "OPENING FILE: CARD", kPlain);
  Frame rebuilding(Cell{' ', kPlain});
  for (int c = 1; c <= kDisplayColumns; ++c) rebuilding.at(25, c) = Cell{' ', 0x70};
  put_text(rebuilding, 25, 27, "REBUILDING KEY FILES FOR CARD", 0x70);
  Frame titled = menu_frame();
  put_text(titled, 25, 35, "Esc", kMenu);  // text on a frame's line
  Frame blanks_of_every_kind = blank;
  blanks_of_every_kind.at(25, 1).ch = 0x00;
  blanks_of_every_kind.at(25, 2).ch = 0xFF;
  blanks_of_every_kind.at(25, 3) = Cell{' ', 0x70};  // a colour alone is not text
  Frame single_lines = blank;
  for (int c = 1; c <= kDisplayColumns; ++c) single_lines.at(25, c).ch = static_cast<std::uint8_t>(0xB3 + (c % 40));
  Frame shade = blank;
  shade.at(25, 40).ch = 0xB1;  // a shade block is not a line
  struct Case {
    const char* what;
    const Frame& frame;
    int cursor_row;
    bool needed;
  };
  const Case cases[] = {
      {"a blank display", blank, 0, false},
      {"the menu's frame", menu_frame(), 0, false},
      {"the menu's frame, the cursor on row 24", menu_frame(), 24, false},
      {"the menu's frame, the cursor on row 25", menu_frame(), 25, true},
      {"blanks of every kind", blanks_of_every_kind, 0, false},
      {"every line character", single_lines, 0, false},
      {"the opening line", opening, 0, true},
      {"the rebuilding line", rebuilding, 0, true},
      {"text on a frame's line", titled, 0, true},
      {"a shade", shade, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(bottom_row_needed(c.frame, c.cursor_row), c.needed) << c.what;
}

TEST(TerminalView, TheViewIsRowsOneToTwentyFourUnlessTheBottomRowIsNeeded) {
  Frame opening = menu_frame();
  put_text(opening, 25, 32, "OPENING FILE: CARD", kPlain);
  struct Case {
    const Frame& frame;
    int cursor_row, terminal_rows, first;
  };
  const Case cases[] = {
      {menu_frame(), 0, 24, 1},  {menu_frame(), 25, 24, 2}, {opening, 0, 24, 2},  {opening, 3, 24, 2},
      {menu_frame(), 25, 25, 1}, {opening, 0, 25, 1},       {opening, 25, 30, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_first_row(c.frame, c.cursor_row, c.terminal_rows), c.first)
        << "cursor row " << c.cursor_row << ", " << c.terminal_rows << " rows";
}

// ---- The writer drawing the view. ------------------------------------------

// The emulated terminal of 24 rows shows display rows first..first + 23,
// the cursor as requested on them, and nothing was written past its edge.
::testing::AssertionResult view_shows(const Vt& vt, const Frame& frame, int first, const CursorRequest& cursor) {
  for (int t = 1; t <= vt.rows(); ++t)
    for (int c = 1; c <= kDisplayColumns; ++c) {
      const VtCell want = expected_cell(frame.at(first + t - 1, c), ColourDepth::sixteen);
      if (!(vt.at(t, c) == want))
        return ::testing::AssertionFailure() << "terminal cell " << t << "," << c << " (display row " << first + t - 1
                                             << "): got " << vt.at(t, c) << ", want " << want;
    }
  if (vt.cursor_visible() != cursor.visible)
    return ::testing::AssertionFailure() << "cursor visible " << vt.cursor_visible();
  if (cursor.visible && (vt.row() != cursor.row - first + 1 || vt.column() != cursor.column))
    return ::testing::AssertionFailure() << "cursor at " << vt.row() << "," << vt.column();
  if (vt.edge_writes() != 0) return ::testing::AssertionFailure() << vt.edge_writes() << " glyphs past the edge";
  if (!vt.whole_screen_region()) return ::testing::AssertionFailure() << "a scroll region left set";
  return ::testing::AssertionSuccess();
}

constexpr std::string_view kClearScreen = "\x1b[2J";

TEST(TerminalView, TheFirstDrawShowsRowsOneToTwentyFour) {
  AnsiWriter w;
  w.set_view(1, kViewRows);
  Vt vt(kViewRows, kDisplayColumns);
  const Frame f = menu_frame();
  vt.feed(w.update(f, CursorRequest::hidden()));
  EXPECT_TRUE(view_shows(vt, f, 1, CursorRequest::hidden()));
  EXPECT_EQ(w.update(f, CursorRequest::hidden()), "");
  EXPECT_EQ(w.view_first(), 1);
  EXPECT_EQ(w.view_last(), 24);
}

TEST(TerminalView, AMoveIsOneScrollEachWayAndTheRowThatComesIntoViewIsDrawn) {
  AnsiWriter w;
  w.set_view(1, kViewRows);
  Vt vt(kViewRows, kDisplayColumns);
  Frame f = menu_frame();
  vt.feed(w.update(f, CursorRequest::hidden()));
  ASSERT_TRUE(view_shows(vt, f, 1, CursorRequest::hidden()));

  // The opening line on row 25, the cursor there: down to rows 2-25.
  put_text(f, 25, 32, "OPENING", kPlain);
  const CursorRequest at_bottom = CursorRequest::shown_at(25, 1, CursorShape::overwrite);
  std::string down;
  w.move_view(down, 2);
  w.update_into(down, f, at_bottom);
  vt.feed(down);
  EXPECT_TRUE(view_shows(vt, f, 2, at_bottom));
  EXPECT_EQ(vt.scrolls(), 1);
  EXPECT_EQ(down.find(kClearScreen), std::string::npos) << "a redraw, not a scroll";
  // The scroll and the bottom row: far less than the 23 rows kept.
  EXPECT_LT(down.size(), 400u);

  // The same frame with the view moved back: one scroll the other way,
  // display row 1 drawn again though the frame did not change.
  std::string up;
  w.move_view(up, 1);
  w.update_into(up, f, CursorRequest::hidden());
  vt.feed(up);
  EXPECT_TRUE(view_shows(vt, f, 1, CursorRequest::hidden()));
  EXPECT_EQ(vt.scrolls(), 2);
  EXPECT_EQ(up.find(kClearScreen), std::string::npos);

  // No move asked, none sent.
  std::string none;
  w.move_view(none, 1);
  EXPECT_EQ(none, "");
}

TEST(TerminalView, AMoveBeforeAnythingIsKnownOnlyPlacesTheNextFullDraw) {
  AnsiWriter w;
  w.set_view(1, kViewRows);
  std::string out;
  w.move_view(out, 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(w.view_first(), 2);
  Vt vt(kViewRows, kDisplayColumns);
  const Frame f = menu_frame();
  const std::string first = w.update(f, CursorRequest::hidden());
  EXPECT_NE(first.find(kClearScreen), std::string::npos);
  vt.feed(first);
  EXPECT_TRUE(view_shows(vt, f, 2, CursorRequest::hidden()));
}

TEST(TerminalView, TheViewIsKeptWithinTheDisplayAndAChangeOfRowsDrawsEverything) {
  AnsiWriter w;
  w.set_view(5, kViewRows);  // kept so that the view ends by row 25
  EXPECT_EQ(w.view_first(), 2);
  std::string out;
  w.move_view(out, 0);
  EXPECT_EQ(w.view_first(), 1);
  const Frame f = menu_frame();
  (void)w.update(f, CursorRequest::hidden());
  w.set_view(1, kDisplayRows);  // grown to 25 rows
  EXPECT_FALSE(w.shown_known());
  Vt vt(kDisplayRows, kDisplayColumns);
  vt.feed(w.update(f, CursorRequest::hidden()));
  EXPECT_TRUE(view_shows(vt, f, 1, CursorRequest::hidden()));
}

// Random displays, each drawn after a random view move (or none), with
// bands of rows moved now and then as a list scrolls: the terminal always
// shows the view exactly, and every move is one scroll.
TEST(TerminalView, RandomDisplaysAndMovesAreAlwaysShownExactly) {
  std::mt19937 rng(24);
  AnsiWriter w;
  w.set_view(1, kViewRows);
  Vt vt(kViewRows, kDisplayColumns);
  Frame f = menu_frame();
  vt.feed(w.update(f, CursorRequest::hidden()));
  int moves = 0;
  for (int step = 0; step < 300; ++step) {
    Frame next = f;
    switch (rng() % 3) {
      case 0:  // a few cells anywhere, row 25 included
        for (int k = 0; k < 5; ++k)
          next.at(static_cast<int>(rng() % kDisplayRows) + 1, static_cast<int>(rng() % kDisplayColumns) + 1) = Cell{
              static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
        break;
      case 1: {  // a band of rows moved by one, as a list scrolls
        const int top = static_cast<int>(rng() % 10) + 2, bottom = top + static_cast<int>(rng() % 12) + 2;
        for (int r = top; r < bottom; ++r)
          for (int c = 1; c <= kDisplayColumns; ++c) next.at(r, c) = f.at(r + 1, c);
        for (int c = 1; c <= kDisplayColumns; ++c)
          next.at(bottom, c) = Cell{static_cast<std::uint8_t>('A' + step % 26), 0x70};
        break;
      }
      default: break;  // the same display: only the view or the cursor changes
    }
    // The view moves at about every third step (the writer follows whatever
    // the rules decide).
    const int first = rng() % 3 == 0 ? 3 - w.view_first() : w.view_first();
    const CursorRequest cursor = rng() % 2 ? CursorRequest::shown_at(first + static_cast<int>(rng() % kViewRows),
                                                                     static_cast<int>(rng() % kDisplayColumns) + 1,
                                                                     CursorShape::insert)
                                           : CursorRequest::hidden();
    const int scrolls_before = vt.scrolls();
    std::string out;
    const bool moving = first != w.view_first();
    if (moving) ++moves;
    w.move_view(out, first);
    w.update_into(out, next, cursor);
    vt.feed(out);
    ASSERT_TRUE(view_shows(vt, next, first, cursor)) << "step " << step;
    ASSERT_EQ(out.find(kClearScreen), std::string::npos) << "step " << step;
    if (moving) {
      ASSERT_GE(vt.scrolls(), scrolls_before + 1) << "step " << step;
    }
    f = next;
  }
  EXPECT_GT(moves, 60);
}

}  // namespace
}  // namespace gs::terminal
