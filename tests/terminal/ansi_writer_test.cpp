// The ANSI writer: exact bytes for the small cases, and a little terminal
// emulator that replays the writer's output, for everything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/emulated_terminal.h"
#include "terminal/ansi_writer.h"
#include "terminal/cells.h"
#include "terminal/cp437.h"

namespace gs::terminal {
namespace {

// The display area of the emulated terminal equals the frame.
::testing::AssertionResult cells_show(const Vt& vt, const Frame& frame, ColourDepth colours, Origin origin = {},
                                      Charset charset = Charset::utf8) {
  for (int r = 1; r <= kDisplayRows; ++r) {
    for (int c = 1; c <= kDisplayColumns; ++c) {
      const VtCell want = expected_cell(frame.at(r, c), colours, charset);
      const VtCell& got = vt.at(r + origin.row_offset, c + origin.column_offset);
      if (!(got == want)) {
        return ::testing::AssertionFailure() << "cell " << r << "," << c << ": got " << got << ", want " << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// ... and the cursor is as requested, and nothing was written past the edge.
::testing::AssertionResult shows(const Vt& vt, const Frame& frame, const CursorRequest& cursor, ColourDepth colours,
                                 Origin origin = {}, Charset charset = Charset::utf8) {
  if (auto cells = cells_show(vt, frame, colours, origin, charset); !cells) return cells;
  if (vt.cursor_visible() != cursor.visible) {
    return ::testing::AssertionFailure() << "cursor visible " << vt.cursor_visible();
  }
  if (cursor.visible) {
    if (vt.row() != cursor.row + origin.row_offset || vt.column() != cursor.column + origin.column_offset) {
      return ::testing::AssertionFailure() << "cursor at " << vt.row() << "," << vt.column();
    }
    const int style = cursor.shape == CursorShape::insert ? 6 : 4;
    if (vt.cursor_style() != style) {
      return ::testing::AssertionFailure() << "cursor style " << vt.cursor_style();
    }
  }
  if (vt.edge_writes() != 0) {
    return ::testing::AssertionFailure() << vt.edge_writes() << " glyphs written past the edge";
  }
  return ::testing::AssertionSuccess();
}

// Control bytes in the output, other than the ESC of an escape sequence
// (ESC [ params intermediates final, or IND "ESC D" and RI "ESC M").
int stray_control_bytes(std::string_view out) {
  int stray = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B && i + 1 < out.size() && (out[i + 1] == 'D' || out[i + 1] == 'M')) {
      ++i;
    } else if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && static_cast<unsigned char>(out[i]) >= 0x20 &&
             static_cast<unsigned char>(out[i]) < 0x40) {
        ++i;
      }
      if (i >= out.size() || out[i] < 0x40 || out[i] > 0x7E) ++stray;
    } else if (b < 0x20 || b == 0x7F) {
      ++stray;
    }
  }
  return stray;
}

constexpr std::string_view kFullRedrawStart =
    "\x1b[?25l"  // cursor hidden
    "\x1b[0m"    // colours reset
    "\x1b[?7l"   // autowrap off
    "\x1b[2J";   // screen cleared

Frame blank_frame(std::uint8_t attr) { return Frame(Cell{' ', attr}); }

void put_text(Frame& f, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char ch : text) f.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

Frame random_frame(std::mt19937& rng) {
  Frame f;
  for (int r = 1; r <= kDisplayRows; ++r) {
    for (int c = 1; c <= kDisplayColumns; ++c) {
      f.at(r, c) = Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    }
  }
  return f;
}

// ---------------------------------------------------------------------------

TEST(AnsiWriter, DrawsTheFirstFrameWholeThenSendsNothingForTheSame) {
  Frame titled = blank_frame(0x1F);
  put_text(titled, 1, 1, "GRANDSTAND FILER", 0x1E);
  titled.at(25, 80) = Cell{0xDB, 0x4F};
  // A display that nothing has drawn on is light grey on black, which is
  // not the terminal's default colour: it too is drawn in its colours.
  const Frame untouched;
  for (const Frame& f : {titled, untouched}) {
    AnsiWriter w;
    Vt vt(25, 80);
    const std::string first = w.update(f, CursorRequest::hidden());
    ASSERT_EQ(first.substr(0, kFullRedrawStart.size()), kFullRedrawStart);
    vt.feed(first);
    EXPECT_TRUE(shows(vt, f, CursorRequest::hidden(), ColourDepth::sixteen));
    EXPECT_EQ(w.update(f, CursorRequest::hidden()), "");
    EXPECT_TRUE(w.shown_known());
    EXPECT_EQ(w.shown(), f);
  }
}

struct CellChange {
  const char* what;
  Origin origin;
  CursorRequest before;
  int row;
  int column;
  Cell cell;
  CursorRequest after;
  std::string expected;
};

TEST(AnsiWriter, SendsOneChangedCellAsAMoveAndItsGlyph) {
  const auto hidden = CursorRequest::hidden();
  // Expected bytes: CUP "ESC [ r ; c H" moves the cursor, SGR "ESC [ ... m"
  // selects colours (only those that change), DECTCEM "ESC [ ? 25 l/h" hides
  // and shows the cursor.
  const std::vector<CellChange> cases = {
      {"same colour", {}, hidden, 5, 10, {'X', 0x1F}, hidden, "\x1b[5;10HX"},
      {"new colour: only what differs", {}, hidden, 5, 10, {'X', 0x4E}, hidden, "\x1b[5;10H\x1b[93;41mX"},
      {"new foreground only", {}, hidden, 5, 10, {'X', 0x1E}, hidden, "\x1b[5;10H\x1b[93mX"},
      {"box corner in the last cell", {}, hidden, 25, 80, {0xC9, 0x1F}, hidden, "\x1b[25;80H\xE2\x95\x94"},
      {"control byte as its glyph",
       {},
       hidden,
       1,
       1,
       {0x01, 0x1F},
       hidden,
       "\x1b[1H\xE2\x98\xBA"},  // CUP with the column left to its default, 1
      {"drawn at an origin", {2, 3}, hidden, 5, 10, {'X', 0x1F}, hidden, "\x1b[7;13HX"},
      {"typed in a field: the cursor steps on",
       {},
       CursorRequest::shown_at(5, 10, CursorShape::overwrite),
       5,
       10,
       {'X', 0x1F},
       CursorRequest::shown_at(5, 11, CursorShape::overwrite),
       "\x1b[?25lX\x1b[?25h"},
  };
  for (const auto& c : cases) {
    Frame f = blank_frame(0x1F);
    AnsiWriter w({}, c.origin);
    w.update(f, c.before);
    f.at(c.row, c.column) = c.cell;
    EXPECT_EQ(w.update(f, c.after), c.expected) << c.what;
  }
}

struct LineChange {
  const char* what;
  std::vector<std::pair<int, std::string>> spans;  // column, text on row 12
  std::string expected;
};

TEST(AnsiWriter, SendsAChangedLineAsItsChangedSpans) {
  // Expected bytes: CUP "ESC [ 12 ; c H" moves the cursor to row 12, column c
  // ("ESC [ 12 H" to column 1), CUF "ESC [ n C" n columns right.
  const std::vector<LineChange> cases = {
      {"one span", {{5, "Babe Ruth"}}, "\x1b[12;5HBabe Ruth"},
      {"a gap shorter than a move is re-sent", {{5, "AB"}, {10, "CD"}}, "\x1b[12;5HAB   CD"},
      {"a gap of five is jumped", {{5, "AB"}, {12, "CD"}}, "\x1b[12;5HAB\x1b[5CCD"},
      {"a long gap is jumped", {{5, "AB"}, {40, "CD"}}, "\x1b[12;5HAB\x1b[33CCD"},
      {"the whole line", {{1, std::string(80, '=')}}, "\x1b[12H" + std::string(80, '=')},
  };
  for (const auto& c : cases) {
    Frame f = blank_frame(0x1F);
    AnsiWriter w;
    Vt vt(25, 80);
    vt.feed(w.update(f, CursorRequest::hidden()));
    for (const auto& [column, text] : c.spans) put_text(f, 12, column, text, 0x1F);
    const std::string out = w.update(f, CursorRequest::hidden());
    EXPECT_EQ(out, c.expected) << c.what;
    vt.feed(out);
    EXPECT_TRUE(shows(vt, f, CursorRequest::hidden(), ColourDepth::sixteen)) << c.what;
  }
}

TEST(AnsiWriter, ReSendsAGapOnlyWhenItsColoursMakeItShorter) {
  // Two changed cells 3 apart; the 2 unchanged cells between need a colour
  // change of their own, so re-sending them costs more than a move.
  Frame f = blank_frame(0x1F);
  f.at(3, 11) = Cell{'-', 0x70};
  f.at(3, 12) = Cell{'-', 0x70};
  AnsiWriter w;
  w.update(f, CursorRequest::hidden());
  f.at(3, 10) = Cell{'A', 0x1F};
  f.at(3, 13) = Cell{'B', 0x1F};
  EXPECT_EQ(w.update(f, CursorRequest::hidden()),
            "\x1b[3;10HA"  // CUP to row 3, column 10; A
            "\x1b[2CB");   // CUF 2 columns right, over the other colour; B
}

struct ColourCase {
  std::uint8_t attr;
  const char* sixteen;
  const char* eight;
  const char* none;  // no colours: bold for bright, reverse for a light-grey background
};

TEST(AnsiWriter, MapsPcColoursToAnsi) {
  const std::vector<ColourCase> cases = {
      {0x07, "\x1b[0;37;40m", "\x1b[0;37;40m", "\x1b[0m"},            // light grey on black
      {0x1F, "\x1b[0;97;44m", "\x1b[0;1;37;44m", "\x1b[0;1m"},        // white on blue
      {0x3F, "\x1b[0;97;46m", "\x1b[0;1;37;46m", "\x1b[0;1m"},        // white on cyan
      {0x4E, "\x1b[0;93;41m", "\x1b[0;1;33;41m", "\x1b[0;1m"},        // yellow on red
      {0x70, "\x1b[0;30;47m", "\x1b[0;30;47m", "\x1b[0;7m"},          // black on light grey
      {0x61, "\x1b[0;34;43m", "\x1b[0;34;43m", "\x1b[0m"},            // blue on brown
      {0x52, "\x1b[0;32;45m", "\x1b[0;32;45m", "\x1b[0m"},            // green on magenta
      {0x23, "\x1b[0;36;42m", "\x1b[0;36;42m", "\x1b[0m"},            // cyan on green
      {0x04, "\x1b[0;31;40m", "\x1b[0;31;40m", "\x1b[0m"},            // red on black
      {0x08, "\x1b[0;90;40m", "\x1b[0;1;30;40m", "\x1b[0;1m"},        // dark grey
      {0x09, "\x1b[0;94;40m", "\x1b[0;1;34;40m", "\x1b[0;1m"},        // light blue
      {0x0B, "\x1b[0;96;40m", "\x1b[0;1;36;40m", "\x1b[0;1m"},        // light cyan
      {0x0C, "\x1b[0;91;40m", "\x1b[0;1;31;40m", "\x1b[0;1m"},        // light red
      {0x0D, "\x1b[0;95;40m", "\x1b[0;1;35;40m", "\x1b[0;1m"},        // light magenta
      {0x8F, "\x1b[0;97;40;5m", "\x1b[0;1;37;40;5m", "\x1b[0;1;5m"},  // blinking white on black
      {0xCE, "\x1b[0;93;41;5m", "\x1b[0;1;33;41;5m", "\x1b[0;1;5m"},  // blinking yellow on red
      {0xF0, "\x1b[0;30;47;5m", "\x1b[0;30;47;5m", "\x1b[0;7;5m"},    //
      {0x7F, "\x1b[0;97;47m", "\x1b[0;1;37;47m",
       "\x1b[0;1;7m"},  // white on light grey    // blinking black on light grey
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sgr_sequence(c.attr, ColourDepth::sixteen), c.sixteen) << int{c.attr};
    EXPECT_EQ(sgr_sequence(c.attr, ColourDepth::eight), c.eight) << int{c.attr};
    EXPECT_EQ(sgr_sequence(c.attr, ColourDepth::none), c.none) << int{c.attr};
    // And the writer uses them when it cannot know the terminal's colours:
    // a full redraw starts with the first cell's whole selection.
    for (const auto depth : {ColourDepth::sixteen, ColourDepth::eight, ColourDepth::none}) {
      AnsiWriter w({depth});
      const std::string out = w.update(blank_frame(c.attr), CursorRequest::hidden());
      const std::string start = std::string(kFullRedrawStart) + "\x1b[1H" +  // CUP to row 1, column 1
                                (depth == ColourDepth::sixteen ? c.sixteen
                                 : depth == ColourDepth::eight ? c.eight
                                                               : c.none) +
                                " ";
      EXPECT_EQ(out.substr(0, start.size()), start) << int{c.attr};
    }
  }
}

struct ColourChange {
  std::uint8_t from, to;
  const char* sixteen;
  const char* eight;
  const char* none;
};

TEST(AnsiWriter, SelectsOnlyTheColoursThatChangeUnlessAResetIsShorter) {
  // SGR parameters: 30-37 / 90-97 foreground, 40-47 background, 1 / 22 bold
  // on / off, 5 / 25 blink on / off, 7 / 27 reverse video on / off; 0 resets.
  const std::vector<ColourChange> cases = {
      {0x1F, 0x1E, "\x1b[93m", "\x1b[33m", ""},                     // white to yellow on blue
      {0x1F, 0x3F, "\x1b[46m", "\x1b[46m", ""},                     // the background only
      {0x07, 0x70, "\x1b[30;47m", "\x1b[30;47m", "\x1b[7m"},        // the bar comes on
      {0x70, 0x07, "\x1b[37;40m", "\x1b[37;40m", "\x1b[0m"},        // and goes (a reset is shorter than 27)
      {0x1F, 0x17, "\x1b[37m", "\x1b[22m", "\x1b[0m"},              // bright to normal
      {0x17, 0x1F, "\x1b[97m", "\x1b[1m", "\x1b[1m"},               // normal to bright
      {0x0F, 0x8F, "\x1b[5m", "\x1b[5m", "\x1b[5m"},                // blink on
      {0x8F, 0x0F, "\x1b[25m", "\x1b[25m", "\x1b[25m"},             // blink off
      {0x8F, 0x70, "\x1b[0;30;47m", "\x1b[0;30;47m", "\x1b[0;7m"},  // a reset is shorter
      {0x12, 0x14, "\x1b[31m", "\x1b[31m", ""},                     // no colours: both plain
  };
  for (const auto& c : cases) {
    for (const auto depth : {ColourDepth::sixteen, ColourDepth::eight, ColourDepth::none}) {
      const std::string want = depth == ColourDepth::sixteen ? c.sixteen
                               : depth == ColourDepth::eight ? c.eight
                                                             : c.none;
      EXPECT_EQ(sgr_change(c.from, c.to, depth), want) << int{c.from} << " to " << int{c.to};
      // The writer sends the same on a screen in the first colour, and the
      // terminal then shows the cell in the second.
      Frame f = blank_frame(c.from);
      AnsiWriter w({depth});
      Vt vt(25, 80);
      vt.feed(w.update(f, CursorRequest::hidden()));
      f.at(2, 2) = Cell{'*', c.to};
      const std::string out = w.update(f, CursorRequest::hidden());
      EXPECT_EQ(out, "\x1b[2;2H" + want + "*") << int{c.from} << " to " << int{c.to};  // CUP to row 2, column 2
      vt.feed(out);
      EXPECT_TRUE(shows(vt, f, CursorRequest::hidden(), depth)) << int{c.from} << " to " << int{c.to};
    }
    // Not known, or the same: the whole selection, or nothing.
    EXPECT_EQ(sgr_change(-1, c.to, ColourDepth::sixteen), sgr_sequence(c.to, ColourDepth::sixteen));
    EXPECT_EQ(sgr_change(c.to, c.to, ColourDepth::sixteen), "");
  }
}

struct CursorStep {
  CursorRequest request;
  std::string expected;
};

TEST(AnsiWriter, ShowsTheCursorOnlyWhereRequestedWithItsShape) {
  using S = CursorShape;
  // Expected bytes: CUP "ESC [ r ; c H" (display position plus the origin),
  // CUF / CUB "ESC [ n C / D" (n columns right / left, when shorter),
  // DECSCUSR "ESC [ 4 SP q" steady underline / "ESC [ 6 SP q" steady bar,
  // DECTCEM "ESC [ ? 25 h" show / "ESC [ ? 25 l" hide.
  const std::vector<CursorStep> steps = {
      {CursorRequest::shown_at(3, 4, S::overwrite), "\x1b[5;9H\x1b[4 q\x1b[?25h"},
      {CursorRequest::shown_at(3, 4, S::overwrite), ""},
      {CursorRequest::shown_at(3, 4, S::insert), "\x1b[6 q"},
      {CursorRequest::shown_at(3, 12, S::insert), "\x1b[8C"},  // CUF: 8 columns right
      {CursorRequest::hidden(), "\x1b[?25l"},
      {CursorRequest::hidden(), ""},
      {CursorRequest::shown_at(25, 80, S::insert), "\x1b[27;85H\x1b[?25h"},
      {CursorRequest::shown_at(99, 0, S::overwrite), "\x1b[79D\x1b[4 q"},  // clamped to 25,1: CUB 79 columns left
  };
  const Origin origin{2, 5};
  const Frame f = blank_frame(0x1F);
  AnsiWriter w({}, origin);
  Vt vt(30, 90);
  vt.feed(w.update(f, CursorRequest::hidden()));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string out = w.update(f, steps[i].request);
    EXPECT_EQ(out, steps[i].expected) << "step " << i;
    vt.feed(out);
    CursorRequest clamped = steps[i].request;
    clamped.row = std::clamp(clamped.row, 1, kDisplayRows);
    clamped.column = std::clamp(clamped.column, 1, kDisplayColumns);
    EXPECT_TRUE(shows(vt, f, clamped, ColourDepth::sixteen, origin)) << "step " << i;
  }
}

TEST(AnsiWriter, InvalidateRedrawsEverything) {
  std::mt19937 rng(7);
  const Frame f = random_frame(rng);
  const auto cursor = CursorRequest::shown_at(10, 20, CursorShape::insert);
  AnsiWriter w;
  Vt vt(25, 80);
  vt.feed(w.update(f, cursor));
  ASSERT_EQ(w.update(f, cursor), "");

  // The terminal lost its contents (a resize, a shell while suspended).
  const auto lose = [&](auto change_writer) {
    vt.scramble(99);
    change_writer();
    const std::string out = w.update(f, cursor);
    EXPECT_EQ(out.substr(0, kFullRedrawStart.size()), kFullRedrawStart);
    vt.feed(out);
    EXPECT_TRUE(shows(vt, f, cursor, w.capabilities().colours));
    EXPECT_FALSE(vt.autowrap());
  };
  lose([&] { w.invalidate(); });
  lose([&] { w.set_capabilities({ColourDepth::eight}); });
  lose([&] {
    w.set_origin({0, 0});
    w.invalidate();
  });
  // Setting what is already set keeps what the terminal shows.
  w.set_capabilities({ColourDepth::eight});
  w.set_origin({});
  EXPECT_EQ(w.update(f, cursor), "");
}

TEST(AnsiWriter, NeverSendsAControlByteOutsideAnEscapeSequence) {
  Frame f;
  std::mt19937 rng(3);
  for (int i = 0; i < kDisplayRows * kDisplayColumns; ++i) {
    f.at(i / kDisplayColumns + 1, i % kDisplayColumns + 1) = Cell{static_cast<std::uint8_t>(i % 256),
                                                                  static_cast<std::uint8_t>(rng())};
  }
  for (const auto depth : {ColourDepth::sixteen, ColourDepth::eight}) {
    AnsiWriter w({depth});
    const std::string out = w.update(f, CursorRequest::shown_at(1, 1, CursorShape::insert));
    EXPECT_EQ(stray_control_bytes(out), 0);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
    Vt vt(25, 80);
    vt.feed(out);
    EXPECT_TRUE(shows(vt, f, CursorRequest::shown_at(1, 1, CursorShape::insert), depth));
  }
  // The checker itself finds a stray byte.
  EXPECT_EQ(stray_control_bytes("\x1b[1;1HA\nB\x7F"), 2);  // CUP 1;1, then LF and DEL stray
  EXPECT_EQ(stray_control_bytes("\x1b"
                                "D\x1b"
                                "M\x1b"
                                "E"),
            1);  // IND and RI, then a stray ESC
}

// Random frames, random edits and rows moved up and down, replayed through
// the emulator after every step, at every colour depth (a 256-colour
// terminal is drawn with sixteen) and in both character sets: the terminal
// always shows exactly the frame.
struct TerminalSetup {
  ColourDepth colours;
  Charset charset;
  int terminal_rows;
  int terminal_columns;
  Origin origin;
};

TEST(AnsiWriter, EmulatedTerminalAlwaysShowsTheFrame) {
  const std::vector<TerminalSetup> setups = {
      {ColourDepth::sixteen, Charset::utf8, 25, 80, {}},  {ColourDepth::eight, Charset::utf8, 25, 80, {}},
      {ColourDepth::sixteen, Charset::utf8, 40, 132, {}}, {ColourDepth::eight, Charset::utf8, 30, 100, {3, 7}},
      {ColourDepth::none, Charset::utf8, 25, 80, {}},     {ColourDepth::none, Charset::ascii, 27, 83, {1, 2}},
      {ColourDepth::sixteen, Charset::ascii, 25, 80, {}},
  };
  // Colours the program uses, so that many changes are from one of them to
  // another (blink, bright and the bar among them).
  constexpr std::uint8_t kPalette[] = {0x07, 0x70, 0x1F, 0x1E, 0x17, 0x3F, 0x8F, 0xF0};
  for (std::size_t s = 0; s < setups.size(); ++s) {
    const TerminalSetup& setup = setups[s];
    std::mt19937 rng(static_cast<unsigned>(1000 + s));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    AnsiWriter w({setup.colours, setup.charset}, setup.origin);
    Vt vt(setup.terminal_rows, setup.terminal_columns);
    Frame f = random_frame(rng);
    CursorRequest cursor;
    for (int step = 0; step < 600; ++step) {
      const std::uint8_t attr = pick(0, 1) ? kPalette[pick(0, 7)] : static_cast<std::uint8_t>(rng());
      switch (pick(0, 11)) {
        case 0:  // a few scattered cells
          for (int k = pick(1, 6); k > 0; --k) {
            f.at(pick(1, 25), pick(1, 80)) = Cell{static_cast<std::uint8_t>(rng()), attr};
          }
          break;
        case 1:
        case 2: {  // a span of text on one line, some of it unchanged
          const int row = pick(1, 25);
          const int from = pick(1, 80);
          const int to = pick(from, 80);
          for (int c = from; c <= to; ++c) {
            if (pick(0, 3) != 0) f.at(row, c) = Cell{static_cast<std::uint8_t>(pick(32, 126)), attr};
          }
          break;
        }
        case 3: {  // a window: a box of cells in one colour
          const int top = pick(1, 25), left = pick(1, 80);
          const int bottom = pick(top, 25), right = pick(left, 80);
          for (int r = top; r <= bottom; ++r) {
            for (int c = left; c <= right; ++c) f.at(r, c) = Cell{0xB0, attr};
          }
          break;
        }
        case 4:  // the highlight bar moves: colour only
          for (int c = 1; c <= 80; ++c) f.at(pick(1, 25), c).attr = attr;
          break;
        case 5:  // the cursor moves or changes
          cursor = pick(0, 2) == 0 ? CursorRequest::hidden()
                                   : CursorRequest::shown_at(pick(1, 25), pick(1, 80),
                                                             pick(0, 1) ? CursorShape::insert : CursorShape::overwrite);
          break;
        case 6:  // the last column and the bottom-right cell
          f.at(pick(1, 25), 80) = Cell{static_cast<std::uint8_t>(rng()), attr};
          f.at(25, 80) = Cell{static_cast<std::uint8_t>(rng()), attr};
          break;
        case 7:
          if (pick(0, 9) == 0) {  // the terminal loses everything
            vt.scramble(static_cast<unsigned>(step));
            w.invalidate();
          }
          break;
        case 8:  // nothing changes
          break;
        case 9:  // a whole new screen
          if (pick(0, 4) == 0) f = random_frame(rng);
          break;
        case 10:
        case 11: {  // a band of rows moves up or down; new rows come in
          const Frame before = f;
          const int top = pick(1, 22), bottom = pick(top + 2, 25);
          const int lines = pick(1, 3) * (pick(0, 1) ? 1 : -1);
          for (int r = top; r <= bottom; ++r) {
            const int from = r + lines;
            for (int c = 1; c <= 80; ++c) {
              f.at(r, c) = from >= top && from <= bottom ? before.at(from, c)
                                                         : Cell{static_cast<std::uint8_t>(pick(32, 126)), attr};
            }
          }
          break;
        }
      }
      const std::string out = w.update(f, cursor);
      EXPECT_EQ(stray_control_bytes(out), 0);
      vt.feed(out);
      ASSERT_TRUE(shows(vt, f, cursor, setup.colours, setup.origin, setup.charset))
          << "setup " << s << " step " << step;
      ASSERT_TRUE(vt.whole_screen_region()) << "setup " << s << " step " << step;
      ASSERT_EQ(w.update(f, cursor), "") << "setup " << s << " step " << step;
    }
    EXPECT_GT(vt.scrolls(), 20) << "setup " << s;  // the moved bands were scrolled
    // Around the display, a larger terminal is blank (a scroll moves the
    // blanks there and brings in blank lines).
    for (int r = 1; r <= vt.rows(); ++r) {
      for (int c = 1; c <= vt.columns(); ++c) {
        const bool inside = r > setup.origin.row_offset && r <= setup.origin.row_offset + kDisplayRows &&
                            c > setup.origin.column_offset && c <= setup.origin.column_offset + kDisplayColumns;
        if (!inside) {
          ASSERT_EQ(vt.at(r, c).cp, U' ') << "setup " << s << " at " << r << "," << c;
        }
      }
    }
  }
}

TEST(AnsiWriter, GivesTheTerminalBackWithTheCursorOnTheBottomLine) {
  // SGR 0 default colours, DECSCUSR 0 default cursor shape, DECSTBM
  // without parameters (no scroll region), DECAWM on (autowrap), DECTCEM on
  // (cursor shown), then CUP to display row 25, column 1 (plus the origin).
  EXPECT_EQ(terminal_release(), "\x1b[0m\x1b[0 q\x1b[r\x1b[?7h\x1b[?25h\x1b[25;1H");
  EXPECT_EQ(terminal_release({4, 10}), "\x1b[0m\x1b[0 q\x1b[r\x1b[?7h\x1b[?25h\x1b[29;11H");

  std::mt19937 rng(5);
  const Frame f = random_frame(rng);
  AnsiWriter w;
  Vt vt(25, 80);
  vt.feed(kTerminalStart);
  EXPECT_FALSE(vt.autowrap());
  EXPECT_FALSE(vt.cursor_visible());
  vt.feed(w.update(f, CursorRequest::shown_at(4, 4, CursorShape::insert)));
  vt.feed(terminal_release());
  // The last screen stays; the modes are the terminal's own again.
  EXPECT_TRUE(cells_show(vt, f, ColourDepth::sixteen));
  EXPECT_EQ(vt.edge_writes(), 0);
  EXPECT_EQ(vt.cursor_style(), 0);
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_TRUE(vt.autowrap());
  EXPECT_EQ(vt.row(), 25);
  EXPECT_EQ(vt.column(), 1);
}

struct SmallCase {
  int rows;
  int columns;
};

TEST(AnsiWriter, TooSmallNoticeNamesTheSizeNeededCentred) {
  const std::vector<SmallCase> cases = {{24, 80}, {25, 79}, {10, 40}, {5, 20}, {3, 12}, {1, 6}};
  for (const auto& c : cases) {
    const std::string out = too_small_notice(c.rows, c.columns);
    EXPECT_EQ(stray_control_bytes(out), 0);
    Vt vt(c.rows, c.columns);
    vt.feed(out);
    EXPECT_EQ(vt.edge_writes(), 0) << c.rows << "x" << c.columns;
    EXPECT_FALSE(vt.cursor_visible());
    std::string all;
    int first_text_row = 0, last_text_row = 0;
    for (int r = 1; r <= c.rows; ++r) {
      const std::string line = vt.line_text(r);
      const auto begin = line.find_first_not_of(' ');
      if (begin == std::string::npos) continue;
      if (first_text_row == 0) first_text_row = r;
      last_text_row = r;
      const auto end = line.find_last_not_of(' ') + 1;
      // Centred: the blanks either side differ by at most one.
      EXPECT_LE(static_cast<int>(c.columns - end) - static_cast<int>(begin), 1) << line;
      EXPECT_GE(static_cast<int>(c.columns - end) - static_cast<int>(begin), 0) << line;
      all += line.substr(begin, end - begin) + " ";
    }
    ASSERT_NE(first_text_row, 0) << c.rows << "x" << c.columns;
    EXPECT_LE(std::abs((first_text_row - 1) - (c.rows - last_text_row)), 1);
    if (c.columns >= 20) {
      EXPECT_NE(all.find("80 x 25"), std::string::npos) << all;
      EXPECT_NE(all.find(std::to_string(c.columns) + " x " + std::to_string(c.rows)), std::string::npos) << all;
    }
  }
  // SGR 0 default colours, DECTCEM off (cursor hidden), ED 2 (clear).
  EXPECT_EQ(too_small_notice(0, 0), "\x1b[0m\x1b[?25l\x1b[2J");
  // XTWINOPS 8: resize the text area to 25 rows x 80 columns.
  EXPECT_EQ(kResizeRequest, "\x1b[8;25;80t");
}

// ---------------------------------------------------------------------------
// Scrolling: rows that moved are moved by the terminal, not drawn again.

// A list like a browse's: a boxed window with 17 rows of distinct cards in
// rows 6-22, the bar on one of them.
Frame list_frame(int first_card, int bar_row) {
  Frame f = blank_frame(0x07);
  for (int r = 1; r <= 25; ++r)
    for (int c = 2; c <= 79; ++c) f.at(r, c) = Cell{' ', 0x1F};
  for (int r = 2; r <= 24; ++r) f.at(r, 2) = f.at(r, 79) = Cell{0xBA, 0x1F};
  for (int r = 6; r <= 22; ++r) {
    for (int c = 4; c <= 77; ++c) f.at(r, c) = Cell{' ', 0x70};
    // Each card's text differs from its neighbours' in every letter.
    const int card = first_card + r - 6;
    put_text(f, r, 6, "number " + std::to_string(card) + " " + std::string(40, static_cast<char>('A' + card * 7 % 26)),
             r == bar_row ? 0x07 : 0x70);
  }
  put_text(f, 23, 14, "Ins to Add", 0x1B);
  return f;
}

struct ScrollCase {
  const char* what;
  int first_before, bar_before, first_after, bar_after;
  Origin origin;
  int lines;  // rows the terminal is asked to move, IND (+) or RI (-)
};

TEST(AnsiWriter, MovesScrolledRowsWithTheScrollRegionAndSendsOnlyWhatStillDiffers) {
  const std::vector<ScrollCase> cases = {
      {"one card down, bar on the bottom row", 100, 22, 101, 22, {}, 1},
      {"one card up, bar on the top row", 101, 6, 100, 6, {}, -1},
      {"three cards down", 100, 22, 103, 22, {}, 3},
      {"one card down, off the terminal's corner", 100, 22, 101, 22, {3, 7}, 1},
  };
  for (const ScrollCase& k : cases) {
    SCOPED_TRACE(k.what);
    AnsiWriter w({ColourDepth::sixteen}, k.origin);
    Vt vt(25 + k.origin.row_offset + 2, 80 + k.origin.column_offset + 3);
    const Frame before = list_frame(k.first_before, k.bar_before);
    const Frame after = list_frame(k.first_after, k.bar_after);
    vt.feed(w.update(before, CursorRequest::shown_at(4, 40, CursorShape::overwrite)));
    const std::string out = w.update(after, CursorRequest::shown_at(4, 40, CursorShape::overwrite));
    vt.feed(out);
    EXPECT_TRUE(
        shows(vt, after, CursorRequest::shown_at(4, 40, CursorShape::overwrite), ColourDepth::sixteen, k.origin));
    EXPECT_EQ(vt.scrolls(), k.lines > 0 ? k.lines : -k.lines);
    EXPECT_TRUE(vt.whole_screen_region());
    // Cards that were on the terminal already are not sent again.
    const int moved_first = std::max(k.first_before, k.first_after),
              moved_last = std::min(k.first_before, k.first_after) + 16;
    for (int card = moved_first; card <= moved_last; ++card) {
      const bool lit_before = card - k.first_before + 6 == k.bar_before,
                 lit_after = card - k.first_after + 6 == k.bar_after;
      if (lit_before || lit_after) continue;  // recoloured by the bar
      EXPECT_EQ(out.find("number " + std::to_string(card) + " "), std::string::npos) << "card " << card;
    }
  }
}

TEST(AnsiWriter, ScrollsOnlyWhenRowsMoved) {
  AnsiWriter w;
  Vt vt(25, 80);
  Frame f = list_frame(100, 22);
  vt.feed(w.update(f, CursorRequest::hidden()));
  // One changed row: nothing moved, nothing scrolled.
  put_text(f, 10, 6, "number 999", 0x70);
  vt.feed(w.update(f, CursorRequest::hidden()));
  EXPECT_EQ(vt.scrolls(), 0);
  EXPECT_TRUE(shows(vt, f, CursorRequest::hidden(), ColourDepth::sixteen));
}

TEST(AnsiWriter, BandsOfRandomRowsMovedAnywhereAreShownExactly) {
  std::mt19937 rng(77);
  AnsiWriter w;
  Vt vt(25, 80);
  Frame shown = random_frame(rng);
  vt.feed(w.update(shown, CursorRequest::hidden()));
  int scrolled = 0;
  for (int step = 0; step < 300; ++step) {
    Frame next = shown;
    const int top = static_cast<int>(rng() % 20) + 1;
    const int bottom = std::min(25, top + 2 + static_cast<int>(rng() % 10));
    const int lines = (static_cast<int>(rng() % 3) + 1) * (rng() % 2 ? 1 : -1);
    for (int r = top; r <= bottom; ++r) {
      const int from = r + lines;
      for (int c = 1; c <= 80; ++c)
        next.at(r, c) = from >= top && from <= bottom
                            ? shown.at(from, c)
                            : Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    }
    for (int e = 0; e < static_cast<int>(rng() % 4); ++e)
      next.at(static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 80) + 1) = Cell{
          static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    const int before = vt.scrolls();
    vt.feed(w.update(next, CursorRequest::hidden()));
    if (vt.scrolls() != before) ++scrolled;
    ASSERT_TRUE(shows(vt, next, CursorRequest::hidden(), ColourDepth::sixteen)) << "step " << step;
    ASSERT_TRUE(vt.whole_screen_region());
    shown = next;
  }
  EXPECT_GT(scrolled, 100);  // most of the moves were made as scrolls
}

}  // namespace
}  // namespace gs::terminal
