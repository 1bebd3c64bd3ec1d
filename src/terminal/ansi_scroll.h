// Scrolling on the terminal: when rows of the next display equal rows of
// the shown one moved up or down (a list scrolled by one line), the writer
// moves them with the terminal's scroll region instead of drawing them
// again, and then sends only what still differs.
//
// The move is a full-width scroll of whole terminal rows: DECSTBM sets the
// region, IND at its bottom margin (RI at its top margin) moves it one line;
// the rows left behind are drawn while the cursor is still there, and
// DECSTBM without parameters gives the whole screen back before the update
// ends, in the same bytes.  Every terminal that the key decoder serves
// (xterm and its kin, tmux, rxvt, the Linux console) honours these VT100
// sequences.  The release bytes (kTerminalEnd) reset the region as well, so
// that no way out can leave one behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/ansi_writer.h"
#include "terminal/cells.h"

namespace gs::terminal {

// Display rows top..bottom move `lines` lines up (lines > 0) or -lines
// lines down (lines < 0); the lines left behind are blank in a colour the
// writer cannot know.
struct ScrollPlan {
  int top = 0;
  int bottom = 0;
  int lines = 0;
  friend bool operator==(const ScrollPlan&, const ScrollPlan&) = default;
};

// Gives the scroll that brings the most changed rows of `next` into place from
// `shown` (at least two of them), or none; rows first..last only (the rows
// a terminal shows of the display), the plan inside them.
std::optional<ScrollPlan> find_scroll(const Frame& shown, const Frame& next, int first = 1, int last = kDisplayRows);

// Appends the bytes that make the terminal scroll as planned: the region set, the
// cursor to column 1 of the display on the region's bottom row (top row for
// a scroll down), and IND (RI) once per line.  The cursor stays there and
// the region stays set: kScrollRegionEnd must follow before the update's
// bytes end.
void append_scroll(std::string& out, const ScrollPlan& plan, Origin origin);

// DECSTBM without parameters: the scroll region is the whole screen again
// (and the cursor goes home).
inline constexpr std::string_view kScrollRegionEnd = "\x1b[r";

// Tells where append_scroll leaves the cursor: display row, column 1.
constexpr int scroll_cursor_row(const ScrollPlan& plan) { return plan.lines > 0 ? plan.bottom : plan.top; }

// Makes `frame` what the terminal shows after the scroll, as far as it is known: the rows
// moved; the rows left behind keep their old cells, to be drawn anew.
void scroll_frame(Frame& frame, const ScrollPlan& plan);

}  // namespace gs::terminal
