/*
 * Keeps the one shared state of the screen run time (display cells, stack of open screens, last
 * key, colours, alerts) and carries out the screen operations on it. OPEN saves the cells under a
 * window, draws the items and pushes the screen; its guard puts the cells back and pops it. ACCEPT
 * hands the current field to the handler registered for its kind, and the result decides which
 * field comes next. Values travel from variables to field contents through DISPLAY and back
 * through UPDATE. Drawing changes only the cell buffer, which present() passes to the console.
 * reset_runtime clears the handler table, so handlers are registered after it.
 */
#include "screen/runtime.h"

#include <ctime>

#include "base/program_end.h"
#include "screen/help.h"
#include "screen/key_codes.h"
#include "screen/stop_box.h"

namespace gs::screen {

namespace {

Runtime& state() {
  static Runtime rt;
  return rt;
}

// The pass-through field: an entry field without a picture completes
// forward at once, without a key.
class PassThrough final : public FieldHandler {
 public:
  FieldResult visit(OpenScreen&, int) override { return FieldResult::forward(); }
};

// One object without data serves all such fields: reset_runtime makes it the default Entry
// handler, and ACCEPT picks it directly for entries without a picture.
PassThrough g_pass_through;

// Does not return, which lets innermost() dereference its pointer after the check. ACCEPT also
// ends here for a screen that has no fields.
[[noreturn]] void no_open_screen(const char* what) {
  base::ORDERLY_STOP({std::string("ERROR IN ") + what, 0, "NO OPEN SCREEN", ""});
}

OpenScreen& innermost(const char* what) {
  OpenScreen* s = RT().top();
  if (!s) no_open_screen(what);
  return *s;
}

// The attribute an item's colour resolves to, given the colour under it.
std::uint8_t resolve(const ItemColour& c, std::uint8_t beneath) {
  // The order matters: reverse_of drops the bright bit, so bright is added after it. For example
  // 0x17 reversed is 0x71, bright makes it 0x79 and blink 0xF9.
  std::uint8_t a = c.from_beneath ? beneath : c.attr;
  if (c.reverse) a = reverse_of(a);
  if (c.bright) a = static_cast<std::uint8_t>(a | 0x08);
  if (c.blink) a = static_cast<std::uint8_t>(a | 0x80);
  return a;
}

// A width of 0 tells OPEN and DISPLAY to draw nothing for the field itself, and ACCEPT to record a
// last display position without width.
int field_width(const Item& it) {
  if (it.kind == ItemKind::Menu || it.picture.kind == Picture::Kind::None) return 0;
  return it.picture.width;
}

}  // namespace

Runtime& RT() { return state(); }

// Open screens are dropped without putting back their saved cells, since the whole display is
// blanked anyway. A guard that outlives this call finds the stack empty and does nothing.
void reset_runtime(Console* console) {
  Runtime& rt = state();
  rt.stack.clear();
  rt.display.fill(Cell{' ', 0x07});
  rt.cursor = {};
  rt.last_key = 0;
  rt.chosen = 0;
  rt.completed_field = 0;
  // With width 0 at the top left corner, a first window of 10 by 20 is placed at row 2, column 1.
  rt.last_position = {1, 1, 0};
  rt.forced = false;
  rt.forced_attr = 0x07;
  rt.help_file.clear();
  rt.default_topic.clear();
  rt.current_topic.clear();
  rt.alerts.clear();
  rt.console = console;
  rt.clock = nullptr;
  for (auto& h : rt.handlers) h = nullptr;
  rt.handlers[static_cast<int>(ItemKind::Entry)] = &g_pass_through;
}

// Only the pointer is kept, so the handler must live as long as it is registered. A handler set
// for Entry is still passed over by ACCEPT for entries without a picture.
void set_field_handler(ItemKind kind, FieldHandler* handler) { state().handlers[static_cast<int>(kind)] = handler; }

int item_width(const Item& item) {
  switch (item.kind) {
    case ItemKind::Text:
    case ItemKind::MenuItem: return static_cast<int>(item.text.size());
    case ItemKind::Paint: return item.columns;
    default: return item.picture.width;
  }
}

// ---- Geometry ---------------------------------------------------------------

int OpenScreen::occurrences(const Item& it) const {
  // A negative repeat means the item stands alone; otherwise it is the index of the item that
  // holds the grid. A column count of 0 counts as one column, so 5 rows give 5 occurrences and 5
  // rows by 2 columns give 10.
  if (it.repeat < 0) return 1;
  const Item& r = item(it.repeat);
  return r.rows * (r.columns > 0 ? r.columns : 1);
}

// Occurrences run down the first column, then down the next. With 5 rows, occurrence 6 has row
// offset 5 % 5 = 0 and column offset 5 / 5 = 1. The repeat's row count is the divisor here and in
// display_column, so it must not be 0.
int OpenScreen::display_row(const Item& it, int k) const {
  int row = top + it.row - 1;
  if (it.repeat >= 0) {
    const Item& r = item(it.repeat);
    row += r.row_step * ((k - 1) % r.rows);
  }
  return row;
}

int OpenScreen::display_column(const Item& it, int k) const {
  int column = left + it.column - 1;
  if (it.repeat >= 0) {
    const Item& r = item(it.repeat);
    column += r.column_step * ((k - 1) / r.rows);
  }
  return column;
}

void place_window(int h, int w, const DisplayPosition& last, int& top, int& left) {
  const int R = last.row;
  // Only the column is brought into 1 to 80; the row is used as given.
  const int C = last.column < 1 ? 1 : last.column > 80 ? 80 : last.column;
  const int W = last.width;
  // Below the last position if the window fits, else just above it, else centred. With height 5,
  // row 10 gives top 11, and row 22 gives top 17, so the window ends on row 21. Height 14 at row
  // 12 fits neither way and gets (25 - 14) / 2 + 1 = 6.
  if (25 - (R + 1) + 1 >= h)
    top = R + 1;
  else if (h <= R - 1)
    top = R - h;
  else
    top = (25 - h) / 2 + 1;
  // To the right if it fits, else ending on column C itself, else centred. With C = 70, W = 5 and
  // w = 20, only 6 columns remain on the right, so the window runs from column 51 to 70.
  if (80 - (C + W) + 1 >= w)
    left = C + W;
  else if (w <= C)
    left = C - w + 1;
  else
    left = (80 - w) / 2 + 1;
}

// ---- Cells ------------------------------------------------------------------

std::uint8_t reverse_of(std::uint8_t a) {
  // Swaps the two three-bit colours and keeps the blink bit: 0x1E becomes 0x61. The bright bit has
  // no place in a three-bit background, so it is lost and a second reversal does not bring it
  // back.
  return static_cast<std::uint8_t>(((a & 0x07) << 4) | ((a >> 4) & 0x07) | (a & 0x80));
}

// put_text and set_attr write the attribute they are given, so forcing has to be applied before
// they are called.
std::uint8_t out_attr(std::uint8_t attr) { return RT().forced ? RT().forced_attr : attr; }

// Clipping is done cell by cell, so a text that starts left of the display still shows the part
// that falls on it.
void put_text(int row, int column, std::string_view text, std::uint8_t attr) {
  Frame& d = RT().display;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (!Frame::contains(row, c)) continue;
    const auto ch = static_cast<std::uint8_t>(text[i]);
    if (ch == 0) continue;  // a cell left as it is
    d.at(row, c) = Cell{ch, attr};
  }
}

void set_attr(int row, int column, int width, std::uint8_t attr) {
  Frame& d = RT().display;
  for (int c = column; c < column + width; ++c)
    if (Frame::contains(row, c)) d.at(row, c).attr = attr;
}

// Cells off the display are stored as default cells, so that the index of each cell depends only
// on its place in the rectangle. Neither size may be negative.
std::vector<Cell> save_rect(int top, int left, int rows, int columns) {
  std::vector<Cell> cells;
  cells.reserve(static_cast<std::size_t>(rows * columns));
  for (int r = top; r < top + rows; ++r)
    for (int c = left; c < left + columns; ++c)
      cells.push_back(Frame::contains(r, c) ? RT().display.at(r, c) : Cell{});
  return cells;
}

// The index also advances over cells off the display, keeping step with save_rect; the rectangle
// must be the one that was saved.
void restore_rect(int top, int left, int rows, int columns, const std::vector<Cell>& cells) {
  std::size_t i = 0;
  for (int r = top; r < top + rows; ++r)
    for (int c = left; c < left + columns; ++c, ++i)
      if (Frame::contains(r, c) && i < cells.size()) RT().display.at(r, c) = cells[i];
}

void present() {
  if (RT().console) RT().console->show(RT().display, RT().cursor);
}

// ---- Variables --------------------------------------------------------------

std::string format_var(const VarRef& var, const Picture& picture) {
  std::string text;
  std::int64_t units = 0;
  bool number = false;
  switch (var.kind) {
    case VarRef::Kind::None: break;
    case VarRef::Kind::Text: text = *static_cast<std::string*>(var.ptr); break;
    case VarRef::Kind::Number:
      units = *static_cast<std::int64_t*>(var.ptr);
      number = true;
      break;
    case VarRef::Kind::Date:
      // A date ignores the picture's width. With a string or number picture the text stays empty
      // and comes out as blanks of that width.
      if (picture.kind == Picture::Kind::Date || picture.kind == Picture::Kind::None)
        return format_date(*static_cast<Date*>(var.ptr));
      break;
    case VarRef::Kind::RecordField: {
      const auto* rec = static_cast<const data::CardRecord*>(var.ptr);
      if (var.field->type == data::FieldType::Decimal) {
        units = rec->units(*var.field);
        number = true;
      } else {
        text = rec->text(*var.field);
      }
      break;
    }
  }
  if (number) {
    if (picture.kind == Picture::Kind::Number) return format_number(picture, units, var.decimals);
    // Without a number picture the bare units are shown, with no decimal point: 12.50 held as 1250
    // gives "1250".
    text = std::to_string(units);
  }
  // resize both pads and cuts on the right: at width 5, "ABC" gains two blanks and "ABCDEFG"
  // becomes "ABCDE". With no picture the text keeps its own length.
  if (picture.kind == Picture::Kind::String || picture.width > 0) {
    text.resize(static_cast<std::size_t>(picture.width), ' ');
  }
  return text;
}

void store_var(const VarRef& var, std::string_view text) {
  // Turns shown text back into units. With two decimals "-12.5" collects 125, is scaled to 1250
  // and comes back as -1250. Blanks and other characters are skipped, so an empty text gives 0,
  // and a minus counts wherever it stands. The digits must fit in 64 bits.
  auto parse_units = [&](int decimals) {
    // Digits, an optional point and sign, as a number picture shows them.
    bool negative = false, point = false;
    std::int64_t whole = 0;
    int frac_digits = 0;
    for (char c : text) {
      if (c == '-') negative = true;
      else if (c == '.') point = true;
      else if (c >= '0' && c <= '9') {
        // Surplus decimals are cut, not rounded: "12.349" with two decimals gives 1234.
        if (point && frac_digits >= decimals) continue;
        whole = whole * 10 + (c - '0');
        if (point) ++frac_digits;
      }
    }
    for (; frac_digits < decimals; ++frac_digits) whole *= 10;
    return negative ? -whole : whole;
  };
  switch (var.kind) {
    case VarRef::Kind::None:
    // Dates are not read back from text; the variable keeps its value.
    case VarRef::Kind::Date: break;
    case VarRef::Kind::Text: *static_cast<std::string*>(var.ptr) = std::string(text); break;
    case VarRef::Kind::Number: *static_cast<std::int64_t*>(var.ptr) = parse_units(var.decimals); break;
    case VarRef::Kind::RecordField: {
      auto* rec = static_cast<data::CardRecord*>(var.ptr);
      if (var.field->type == data::FieldType::Decimal)
        rec->set_units(*var.field, parse_units(var.decimals));
      else
        rec->set_text(*var.field, text);
      break;
    }
  }
}

// ---- Screens ----------------------------------------------------------------

ScreenGuard::~ScreenGuard() {
  if (!live_) return;
  Runtime& rt = RT();
  if (rt.stack.empty()) return;
  OpenScreen& s = *rt.stack.back();
  // The innermost screen is the one closed, so guards must end in the reverse order of their OPEN
  // calls, as nested locals do. The cells go back before the pop, because the pop destroys the
  // screen that holds them.
  restore_rect(s.top, s.left, s.rows, s.columns, s.saved);
  rt.stack.pop_back();
  // The enclosing screen is current again, with its own help topic.
  rt.current_topic = rt.stack.empty() ? rt.default_topic : rt.stack.back()->help_topic;
}

ScreenGuard OPEN(const ScreenDef& def) {
  Runtime& rt = RT();
  auto s = std::make_unique<OpenScreen>();
  // The definition is kept by pointer and read by later operations, so it must outlive the open
  // screen.
  s->def = &def;
  // A row count of 0 stands for the whole display, and the placement rule is not used.
  if (def.rows == 0) {
    s->top = s->left = 1;
    s->rows = 25;
    s->columns = 80;
  } else {
    s->rows = def.rows;
    s->columns = def.columns;
    place_window(def.rows, def.columns, rt.last_position, s->top, s->left);
  }
  // Must come before the clearing below, or the guard would put back blanks.
  s->saved = save_rect(s->top, s->left, s->rows, s->columns);

  // 1. Clear the window in its colour.
  const std::uint8_t window = out_attr(def.colour);
  for (int r = s->top; r < s->top + s->rows; ++r)
    for (int c = s->left; c < s->left + s->columns; ++c)
      if (Frame::contains(r, c)) rt.display.at(r, c) = Cell{' ', window};

  const std::size_t n = def.items.size();
  s->content.assign(n, std::string());
  s->normal.assign(n, window);
  s->highlight.assign(n, reverse_of(window));
  // Field numbers count only the fields: with fields at item indexes 1 and 3, field 2 is item 3.
  // The content and colour lists go by item index, the visited list by field number.
  for (std::size_t i = 0; i < n; ++i)
    if (is_field(def.items[i].kind)) s->field_items.push_back(static_cast<int>(i));
  s->visited.assign(s->field_items.size(), false);

  // 2. Paint areas, every occurrence, in stored order.
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = def.items[i];
    if (it.kind != ItemKind::Paint) continue;
    const std::uint8_t a = out_attr(resolve(it.colour, window));
    s->normal[i] = a;
    for (int k = 1; k <= s->occurrences(it); ++k)
      for (int r = 0; r < it.rows; ++r)
        for (int c = 0; c < it.columns; ++c) {
          const int row = s->display_row(it, k) + r, col = s->display_column(it, k) + c;
          if (Frame::contains(row, col)) rt.display.at(row, col) = Cell{' ', a};
        }
  }

  // 3. Every item's colours, from beneath where so marked.
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = def.items[i];
    if (it.kind == ItemKind::Paint || it.kind == ItemKind::Repeat) continue;
    const int row = s->display_row(it), col = s->display_column(it);
    // Read after the paint areas and before any item is drawn, so paint shows through but
    // neighbouring items have no influence. The cell under occurrence 1 settles the colour for all
    // occurrences.
    const std::uint8_t beneath = Frame::contains(row, col) ? rt.display.at(row, col).attr : window;
    const std::uint8_t normal = resolve(it.colour, beneath);
    const std::uint8_t high = it.colour.own_highlight ? it.colour.highlight : reverse_of(normal);
    s->normal[i] = rt.forced ? rt.forced_attr : normal;
    s->highlight[i] = rt.forced ? reverse_of(rt.forced_attr) : high;
  }

  // 4. The items in stored order, at all their occurrences.
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = def.items[i];
    for (int k = 1; k <= s->occurrences(it); ++k) {
      const int row = s->display_row(it, k), col = s->display_column(it, k);
      switch (it.kind) {
        case ItemKind::Text:
        case ItemKind::MenuItem: put_text(row, col, it.text, s->normal[i]); break;
        case ItemKind::Display:
          // Only blanks are drawn here; the value appears when SHOW_VARIABLE is called for the
          // variable.
          put_text(row, col, std::string(static_cast<std::size_t>(it.picture.width), ' '), s->normal[i]);
          break;
        case ItemKind::Entry:
        case ItemKind::Menu:
          if (field_width(it) > 0)
            put_text(row, col, std::string(static_cast<std::size_t>(field_width(it)), ' '), s->normal[i]);
          break;
        default: break;
      }
    }
  }

  // 5. Field 1 is current; no key yet.
  s->current = s->field_count() > 0 ? 1 : 0;
  rt.last_key = 0;
  s->help_topic = def.help_topic.empty() ? rt.default_topic : std::string(def.help_topic);
  rt.current_topic = s->help_topic;
  // The screen becomes innermost only now, fully drawn; s is empty after the move.
  rt.stack.push_back(std::move(s));
  return ScreenGuard(true);
}

// Redraws each display item bound to this variable, at its first occurrence. With no screen open
// it does nothing, unlike the operations that go through innermost().
void SHOW_VARIABLE(const VarRef& var) {
  OpenScreen* s = RT().top();
  if (!s) return;
  for (std::size_t i = 0; i < s->def->items.size(); ++i) {
    const Item& it = s->def->items[i];
    if (it.kind != ItemKind::Display || !(it.var == var)) continue;
    put_text(s->display_row(it), s->display_column(it), format_var(it.var, it.picture), s->normal[i]);
  }
}

// ---- The entry loop ---------------------------------------------------------

void ACCEPT() {
  Runtime& rt = RT();
  OpenScreen& s = innermost("ACCEPT");
  if (s.field_count() == 0) no_open_screen("ACCEPT");
  // After the last field is completed current is 0, and a further ACCEPT visits that last field
  // again.
  if (s.current == 0) s.current = s.field_count();
  for (;;) {
    const int f = s.current;
    const Item& it = s.field(f);
    // Visiting the field: it becomes the last display position and its help
    // topic (else the screen's, else the default) the current one.
    rt.last_position = {s.display_row(it), s.display_column(it), field_width(it)};
    s.help_topic = !it.help_topic.empty()       ? std::string(it.help_topic)
                   : !s.def->help_topic.empty() ? std::string(s.def->help_topic)
                                                : rt.default_topic;
    rt.current_topic = s.help_topic;
    s.visited[static_cast<std::size_t>(f - 1)] = true;
    FieldHandler* handler = rt.handlers[static_cast<int>(it.kind)];
    if (it.kind == ItemKind::Entry && it.picture.kind == Picture::Kind::None) handler = &g_pass_through;
    if (!handler) base::ORDERLY_STOP({"ERROR IN ACCEPT", 0, "NO HANDLER FOR THIS FIELD", ""});
    const FieldResult result = handler->visit(s, f);
    if (result.way == FieldResult::Way::Forward) {
      rt.completed_field = f;
      s.last_completed = f;
      // With 3 fields, completing field 2 makes 3 current, and completing 3 leaves 0, which also
      // ends complete mode.
      s.current = f < s.field_count() ? f + 1 : 0;
      if (s.current == 0) s.complete_mode = false;
      return;
    }
    // Left backward: the field's own way back, else the nearest earlier
    // input field already visited (pass-through fields skipped), else field 1.
    int to = result.back_to;
    // A positive way back is used as it stands, so it must be a field number of this screen.
    // Otherwise the search runs downward: leaving field 3 when field 2 is pass-through leads to
    // field 1. Going backward does not return to the caller; the loop visits the new field.
    if (to <= 0) {
      for (int g = f - 1; g >= 1 && to == 0; --g) {
        const Item& e = s.field(g);
        const bool pass = e.kind == ItemKind::Entry && e.picture.kind == Picture::Kind::None;
        if (!pass && s.visited[static_cast<std::size_t>(g - 1)]) to = g;
      }
      if (to == 0) {
        if (f == 1) BEEP();
        to = 1;
      }
    }
    s.current = to;
  }
}

// The number is shared by all screens: after an inner screen closes, it still tells the field
// completed there.
int FIELD() { return RT().top() ? RT().completed_field : 0; }
int KEYCODE() { return RT().last_key; }
int CHOICE() { return RT().chosen; }

void SELECT(int field) {
  OpenScreen& s = innermost("SELECT");
  int f = field;
  if (field == THIS_FIELD) f = s.last_completed;
  else if (field == PREVIOUS_FIELD) f = s.last_completed - 1;
  else if (field == NEXT_FIELD) f = s.last_completed + 1;
  // The limits are applied in this order so that a screen without fields ends with 0. NEXT_FIELD
  // after field 3 of 3 gives 4 and is brought back to 3; PREVIOUS_FIELD after field 1 gives 0 and
  // becomes 1.
  if (f < 1) f = 1;
  if (f > s.field_count()) f = s.field_count();
  s.current = f;
}

void SELECT() {
  OpenScreen& s = innermost("SELECT");
  s.complete_mode = true;
  if (s.current == 0) s.current = s.field_count();
  RT().last_key = 0;
}

int SELECTED() {
  OpenScreen* s = RT().top();
  return s ? s->current : 0;
}

void ALERT(int key) { ALERT(key, key); }

// Both ends belong to the range; a range with low above high matches no key.
void ALERT(int low, int high) {
  if (RT().alerts.size() >= 16) return;
  RT().alerts.push_back({low, high});
}

void ALERT() { RT().alerts.clear(); }

bool is_alerted(int code) {
  for (const auto& a : RT().alerts)
    if (code >= a.low && code <= a.high) return true;
  return false;
}

// OPEN leaves the contents empty, so fields not yet filled by DISPLAY or by entry store empty
// text, or 0 for a number.
void UPDATE() {
  OpenScreen& s = innermost("UPDATE");
  for (int f = 1; f <= s.field_count(); ++f) {
    const Item& it = s.field(f);
    if (it.kind == ItemKind::Point || it.kind == ItemKind::Pause || !it.var.bound()) continue;
    store_var(it.var, s.content[static_cast<std::size_t>(s.field_item(f))]);
  }
}

void DISPLAY() {
  OpenScreen& s = innermost("DISPLAY");
  for (int f = 1; f <= s.field_count(); ++f) {
    const Item& it = s.field(f);
    if (it.kind == ItemKind::Point || it.kind == ItemKind::Pause || !it.var.bound()) continue;
    const auto i = static_cast<std::size_t>(s.field_item(f));
    s.content[i] = format_var(it.var, it.picture);
    if (field_width(it) > 0) put_text(s.display_row(it), s.display_column(it), s.content[i], s.normal[i]);
  }
}

void SETCURSOR() { RT().cursor.visible = false; }

// Only the state changes here; the console gets the cursor at the next present().
void SETCURSOR(int row, int column, bool insert) { RT().cursor = {true, row, column, insert}; }

// Bit 16 of the foreground moves to the blink bit: foreground 30 on background 1 gives 0x0E + 0x80
// + 0x10 = 0x9E. Screens already open keep the colours resolved when they were opened.
void FORCE_COLOURS(int foreground, int background) {
  RT().forced = true;
  RT().forced_attr =
      static_cast<std::uint8_t>((foreground & 15) | ((foreground & 16) << 3) | ((background & 7) << 4));
}

void FORCE_COLOURS() { RT().forced = false; }

void BLANK() { BLANK(1, 1, 25, 80); }

void BLANK(int row, int column, int rows, int columns) {
  Frame& d = RT().display;
  for (int r = row; r < row + rows; ++r)
    for (int c = column; c < column + columns; ++c)
      if (Frame::contains(r, c)) d.at(r, c) = Cell{' ', out_attr(d.at(r, c).attr)};
  // After a full BLANK nothing fits right of column 80, so a window 40 wide is centred at column
  // 21.
  RT().last_position = {row, column, columns};
}

// Takes the colour of each cell it covers and, unlike put_text, also writes characters with code
// 0.
void SHOW(int row, int column, std::string_view text) {
  Frame& d = RT().display;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (Frame::contains(row, c))
      d.at(row, c) = Cell{static_cast<std::uint8_t>(text[i]), out_attr(d.at(row, c).attr)};
  }
  RT().last_position = {row, column, static_cast<int>(text.size())};
}

// The current topic is left alone; the new default reaches it when a screen opens or closes or
// ACCEPT visits a field, if no closer topic is set.
void HELP(std::string_view file, std::string_view topic) {
  if (!file.empty()) RT().help_file = std::string(file);
  RT().default_topic = std::string(topic.substr(0, 8));
}

Date TODAY() {
  // A clock set in the state replaces the system clock; reset_runtime removes it.
  if (RT().clock) return RT().clock();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Reads a key as every field and ASK read one: Ctrl-Break shows its stop
// box, F1 and Shift-F1 show help when there is a topic, and the read waits
// on; any other key becomes the last key.
FieldKey read_field_key() {
  // Needs a console, unlike present() and BEEP(). The display is shown again on each round, which
  // brings it back after a stop box or help.
  Runtime& rt = RT();
  for (;;) {
    present();
    const int code = rt.console->read_key();
    if (code == KEY_CTRL_BREAK) {
      ctrl_break_box();
      continue;
    }
    if (code <= 0) continue;
    // Set before help is shown, so KEYCODE tells F1 until the next key. With no topic, F1 is
    // returned like any other key.
    rt.last_key = code;
    if ((code == KEY_F1 || code == KEY_SHIFT_F1) && !rt.current_topic.empty()) {
      show_help(rt.current_topic);
      continue;
    }
    return {code, is_alerted(code)};
  }
}

void ASK() {
  read_field_key();
}

// Leaves KEYCODE as it is. After a Ctrl-Break is taken away, the loop looks again and reports the
// key behind it.
int PEEK_KEY() {
  Runtime& rt = RT();
  for (;;) {
    const int code = rt.console->peek_key();
    if (code != KEY_CTRL_BREAK) return code;
    rt.console->read_key();  // take the Ctrl-Break away and show its box
    ctrl_break_box();
  }
}

void BEEP() {
  if (RT().console) RT().console->beep();
}

}  // namespace gs::screen
