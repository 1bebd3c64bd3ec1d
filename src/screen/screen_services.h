// Screen services that only the lists use: where a field stands, scrolling
// a rectangle of the display, and (in runtime.h) peek_key.
#pragma once

namespace gs::screen {

// A FieldPosition gives a field's place on the display and its height in rows.
struct FieldPosition {
  int row = 0;
  int column = 0;
  int height = 0;
};

// Gives the display row and column of a field of the innermost screen and its
// height: for a point field the occurrence that its row index variable
// selects (the first when the index is 0 or beyond its rows) and the bar's
// height; for any other field its first occurrence and one row.  A field
// number that the screen does not have, or no open screen, gives all zeros.
FieldPosition field_position(int field);

// Moves the contents of the rectangle n lines up (n > 0) or -n lines down
// (n < 0); the lines left empty at the bottom (top) become blanks, each
// cell keeping its colour (the forced one while colours are forced); cells
// outside the rectangle are untouched.  An n of 0 or beyond -25 ... 25
// counts as 1.
void scroll_rectangle(int row, int column, int rows, int columns, int n = 1);

}  // namespace gs::screen
