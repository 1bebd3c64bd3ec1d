// The view says which rows of the 25-row display a terminal shows.
//
// A terminal of 25 rows or more shows the whole display at its top-left
// corner.  One of 24 rows (most terminals open at 80 x 24, and many ignore
// the request to grow) shows 24 of them: on every screen the bottom row
// holds only the bottom line of a window's frame, so the view is rows 1-24,
// and it moves to rows 2-25 while the bottom row holds something the user
// must see (the start-up's opening or rebuilding line, a highlight, a field
// being edited, the cursor, which the end leaves on it).  Fewer rows, or
// fewer than 80 columns: no view, the console's notice instead.
//
// The display itself never changes: only what reaches the terminal.  These
// are pure rules, for the console to follow and the writer to draw.
#pragma once

#include "terminal/cells.h"

namespace gs::terminal {

// At the fewest, this many terminal rows show the display: all but its bottom row.
inline constexpr int kViewRowsMin = kDisplayRows - 1;

// The cursor stands on this row when the terminal is given back (column 1):
// the bottom line, where the shell's prompt follows the last screen.
inline constexpr int kEndCursorRow = kDisplayRows;

// Tells whether a terminal of `rows` x `columns` can show the display, whole or
// as a view; below that the console shows its notice.
constexpr bool room_for_view(int rows, int columns) { return rows >= kViewRowsMin && columns >= kDisplayColumns; }

// Tells how many display rows a terminal of `terminal_rows` rows (at least
// kViewRowsMin) shows: all of them, or as many as it has.
constexpr int view_rows_for(int terminal_rows) { return terminal_rows >= kDisplayRows ? kDisplayRows : terminal_rows; }

// Tells whether the display's bottom row holds something the user must see: the
// cursor (`cursor_row`, 0 when the cursor is hidden; a field being edited
// has it), or a cell that is not a blank (space, NUL or 0xFF) or a
// line-drawing character (0xB3-0xDA): text, as in the start-up's lines, a
// field's contents or a highlighted item or list row.
bool bottom_row_needed(const Frame& display, int cursor_row);

// Gives the first display row of the view on a terminal of `terminal_rows` rows
// (at least kViewRowsMin): 1 on a terminal that shows every row or while
// the bottom row holds nothing the user must see, else the row that puts
// the bottom row on the terminal's last one.
int view_first_row(const Frame& display, int cursor_row, int terminal_rows);

}  // namespace gs::terminal
