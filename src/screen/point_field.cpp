#include "screen/point_field.h"

#include <array>
#include <optional>

#include "screen/runtime.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

// Holds one visit of a point field: its occurrences (one column of rows in this
// program), the bar on one of them, and the blank rows as the display shows
// them.  Rows are the occurrences' numbers, 1 to rows().
class PointVisit {
 public:
  explicit PointVisit(const FieldVisit& visit) : visit_(visit), spec_(visit.item().point), rows_(visit.occurrences()) {}

  int rows() const { return rows_; }

  // Tells whether every cell under the bar on row k holds a space.
  bool blank(int k) const {
    const terminal::Frame& d = runtime().display();
    const int top = visit_.row(k), left = visit_.column(k);
    for (int r = top; r < top + bar_rows(); ++r)
      for (int c = left; c < left + spec_.bar_columns; ++c)
        if (terminal::Frame::contains(r, c) && d.at(r, c).ch != ' ') return false;
    return true;
  }

  // Gives the first row from the top (from k on) that is not blank; 0 when none
  // is.
  int first_shown(int k = 1) const {
    for (; k <= rows_; ++k)
      if (!blank(k)) return k;
    return 0;
  }

  // Gives the last row from the bottom (from k up) that is not blank; 0 when
  // none is.
  int last_shown(int k) const {
    for (; k >= 1; --k)
      if (!blank(k)) return k;
    return 0;
  }

  // Gives the row the bar starts on: the index variable's, or row 1 when that
  // is 0 or beyond the rows.
  int start_row() const {
    const int index = spec_.row_index ? *spec_.row_index : 0;
    return index >= 1 && index <= rows_ ? index : 1;
  }

  // The bar on row k becomes the last display position, is lit while a key
  // is read and gives its cells their colours back afterwards.
  FieldKey wait(int k) const {
    const int top = visit_.row(k), left = visit_.column(k);
    visit_.enter({top, left, spec_.bar_columns});
    std::array<std::optional<HighlightGuard>, terminal::kDisplayRows> lit;
    for (int r = 0; r < bar_rows(); ++r)
      lit[static_cast<std::size_t>(r)].emplace(top + r, left, spec_.bar_columns, visit_.highlight());
    return visit_.read_key();
  }

  // Row k becomes the last display position, as when the bar waits on it.
  void enter_row(int k) const { visit_.enter({visit_.row(k), visit_.column(k), spec_.bar_columns}); }

  // Enters the field's own place as the entry loop visits it: its first row,
  // with the bar's width, so that a window opened after a list with nothing to
  // show is placed as it is next to the bar.
  void enter_field() const { visit_.enter({visit_.row(), visit_.column(), spec_.bar_columns}); }

  // Completes the field forward with row k chosen.
  FieldResult choose(int k) const {
    if (spec_.row_index) *spec_.row_index = static_cast<std::uint8_t>(k);
    return FieldResult::forward();
  }
  // Gives the row whose bar a display row and column falls in; 0 when none does
  // or the row is blank.
  int row_at(int row, int column) const {
    for (int k = 1; k <= rows_; ++k)
      if (inside(row, column, visit_.row(k), visit_.column(k), bar_rows(), spec_.bar_columns)) return blank(k) ? 0 : k;
    return 0;
  }

  // Leaves the field backward, to the field's way back; the index is not
  // changed.
  FieldResult leave() const { return FieldResult::backward(spec_.way_back); }

 private:
  int bar_rows() const {
    return spec_.bar_rows < 1 ? 1 : spec_.bar_rows > terminal::kDisplayRows ? terminal::kDisplayRows : spec_.bar_rows;
  }

  const FieldVisit& visit_;
  const PointSpec& spec_;
  int rows_;
};

// Tells whether the key ends the field forward on the bar's row.
bool chooses(int code) {
  switch (code) {
    case terminal::kKeyEnter:
    case terminal::kKeyBackspace:
    case terminal::kKeyPgup:
    case terminal::kKeyPgdn:
    case terminal::kKeyIns:
    case terminal::kKeyDel:
    case terminal::kKeyCtrlPgup:
    case terminal::kKeyCtrlPgdn: return true;
    default: return terminal::is_character_key(code);
  }
}

}  // namespace

// The bar starts on the index's row, moved down to the first row that shows
// something; with every row blank the field is completed at once, with no
// key read, last_key_code and the index as they were, and its place (first row,
// bar's width) the last display position.
// Then, key by key: Up and Down (Tab, Right) move it, running down past
// blank rows, and complete the field at the list's ends; Shift-Tab and Left
// leave it backward from row 1; Home and End go to the first and last rows
// that show something; Esc leaves backward; the choosing keys and an
// alerted key complete it on the bar's row; any other key beeps.
// The mouse: a click on a row that shows something moves the bar there; a
// click on the bar's row, or a double click, is Enter on it.  A notch of the
// wheel completes the field on the bar's row with the report as its key
// (kKeyMouse, last_mouse tells which way), so that the procedure moves its
// list or the bar by one card as it can.  Any other report does nothing.
FieldResult PointFieldHandler::visit(const FieldVisit& field) {
  PointVisit list(field);
  const int n = list.rows();
  int bar = list.start_row();
  if (list.blank(bar)) {
    bar = list.first_shown();
    if (bar == 0) {
      list.enter_field();
      return FieldResult::forward();
    }
  }
  for (;;) {
    const FieldKey key = list.wait(bar);
    if (key.alerted || chooses(key.code)) return list.choose(bar);
    switch (key.code) {
      case terminal::kKeyEsc: return list.leave();
      case terminal::kKeyUp:
        if (bar == 1) return list.choose(1);
        --bar;
        break;
      case terminal::kKeyDown:
      case terminal::kKeyTab:
      case terminal::kKeyRight:
        if (bar == n) return list.choose(n);
        do {
          ++bar;
        } while (bar < n && list.blank(bar));
        if (bar == n && list.blank(bar)) return list.choose(n);
        break;
      case terminal::kKeyShiftTab:
      case terminal::kKeyLeft:
        if (bar == 1) return list.leave();
        --bar;
        break;
      case terminal::kKeyHome: bar = list.first_shown(); break;
      case terminal::kKeyEnd: bar = list.last_shown(n); break;
      case terminal::kKeyMouse: {
        const terminal::MouseEvent e = last_mouse();
        if (e.wheel()) {
          take_as_key(terminal::kKeyMouse);
          return list.choose(bar);
        }
        if (!e.left_press()) break;
        const int k = list.row_at(e.row, e.column);
        if (k == 0) break;
        if (k == bar || e.double_click) {
          take_as_key(terminal::kKeyEnter);
          list.enter_row(k);
          return list.choose(k);
        }
        bar = k;
        break;
      }
      default: beep(); break;
    }
  }
}

}  // namespace gs::screen
