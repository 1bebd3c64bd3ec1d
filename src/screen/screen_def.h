// Screens as static data: a window and its items, in stored order.
//
// Each procedure keeps its screen as a constant ScreenDef built from the
// item constructors below.  Rows and columns of items are relative to the
// window (row 1, column 1 is its top-left cell).  Field numbers follow the
// stored order of the input fields (entry, menu, point and pause fields).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data/card_record.h"
#include "screen/picture.h"

namespace gs::screen {

enum class ItemKind : std::uint8_t {
  Text,      // constant characters; code 0 leaves its cell untouched
  Display,   // shows a variable, not an input field
  Paint,     // a rectangle of blanks in its colour
  Entry,     // input field; without a picture a pass-through field
  Menu,      // input field: the menu items that follow it
  MenuItem,  // one choice of the menu field before it
  Point,     // input field: the highlight bar over a repeated list
  Pause,     // input field: waits for a key
  Repeat,    // an array of positions for the items that refer to it
};

// A variable that a field shows or edits.
struct VarRef {
  enum class Kind : std::uint8_t { None, Text, Number, Date, RecordField };
  Kind kind = Kind::None;
  void* ptr = nullptr;                  // std::string*, std::int64_t*, Date*, data::CardRecord*
  const data::Field* field = nullptr;   // RecordField: which field of the record
  int decimals = 0;                     // Number: decimals of the value held in units

  static VarRef none() { return {}; }
  static VarRef text(std::string* s) { return {Kind::Text, s, nullptr, 0}; }
  static VarRef number(std::int64_t* units, int decimals) { return {Kind::Number, units, nullptr, decimals}; }
  static VarRef date(Date* d) { return {Kind::Date, d, nullptr, 0}; }
  static VarRef record_field(data::CardRecord* r, const data::Field& f) {
    return {Kind::RecordField, r, &f, f.decimals};
  }
  bool bound() const { return kind != Kind::None; }
  bool operator==(const VarRef& o) const { return kind == o.kind && ptr == o.ptr && field == o.field; }
};

// An item's colour: its own, or the colour beneath its first position once
// the window is cleared and painted; then the modifiers.  Fields and menu
// items also have a highlight colour: their own, or the reverse of normal.
struct ItemColour {
  std::uint8_t attr = 0x07;
  bool from_beneath = false;
  bool blink = false;
  bool bright = false;
  bool reverse = false;
  bool own_highlight = false;
  std::uint8_t highlight = 0;

  static constexpr ItemColour of(std::uint8_t a) { return {a, false, false, false, false, false, 0}; }
  static constexpr ItemColour beneath() { return {0, true, false, false, false, false, 0}; }
  constexpr ItemColour highlighted(std::uint8_t h) const {
    ItemColour c = *this;
    c.own_highlight = true;
    c.highlight = h;
    return c;
  }
};

struct Item {
  ItemKind kind = ItemKind::Text;
  int row = 1;
  int column = 1;
  ItemColour colour{};
  int repeat = -1;                  // index of the Repeat item it refers to, or -1
  std::string_view text{};          // Text, MenuItem: the characters
  Picture picture{};                // Display, Entry (none: pass-through), Menu (none: draws nothing)
  VarRef var{};                     // Display, Entry, Menu (MENU_VALUE)
  bool required = false;            // Entry, Menu
  bool choose_on_letter = false;    // Menu
  int rows = 0;                     // Paint: size; Repeat: count down
  int columns = 0;                  // Paint: size; Repeat: count across
  int row_step = 0;                 // Repeat
  int column_step = 0;              // Repeat
  std::string_view help_topic{};    // fields and menu items; empty: the screen's
  const void* kind_data = nullptr;  // what a field kind needs beyond these, read by its handler
};

struct ScreenDef {
  int rows = 0;       // 0: the whole display
  int columns = 0;
  std::uint8_t colour = 0x07;
  std::string_view help_topic{};
  std::span<const Item> items{};
};

// Item constructors, so that a screen reads as its layout.
inline Item text_item(int row, int column, std::string_view text, ItemColour colour = ItemColour::beneath()) {
  Item i;
  i.kind = ItemKind::Text;
  i.row = row;
  i.column = column;
  i.text = text;
  i.colour = colour;
  return i;
}
inline Item display_item(int row, int column, Picture picture, VarRef var, ItemColour colour = ItemColour::beneath()) {
  Item i;
  i.kind = ItemKind::Display;
  i.row = row;
  i.column = column;
  i.picture = picture;
  i.var = var;
  i.colour = colour;
  return i;
}
inline Item paint_item(int row, int column, int rows, int columns, ItemColour colour) {
  Item i;
  i.kind = ItemKind::Paint;
  i.row = row;
  i.column = column;
  i.rows = rows;
  i.columns = columns;
  i.colour = colour;
  return i;
}
inline Item entry_item(int row, int column, Picture picture = Picture::none(), VarRef var = {}, bool required = false,
                       ItemColour colour = ItemColour::beneath()) {
  Item i;
  i.kind = ItemKind::Entry;
  i.row = row;
  i.column = column;
  i.picture = picture;
  i.var = var;
  i.required = required;
  i.colour = colour;
  return i;
}
inline Item menu_item_field(int row, int column, VarRef menu_value, bool required, bool choose_on_letter) {
  Item i;
  i.kind = ItemKind::Menu;
  i.row = row;
  i.column = column;
  i.var = menu_value;
  i.required = required;
  i.choose_on_letter = choose_on_letter;
  i.colour = ItemColour::beneath();
  return i;
}
inline Item menu_choice(int row, int column, std::string_view text, ItemColour colour) {
  Item i;
  i.kind = ItemKind::MenuItem;
  i.row = row;
  i.column = column;
  i.text = text;
  i.colour = colour;
  return i;
}
inline Item repeat_item(int down, int across, int row_step, int column_step) {
  Item i;
  i.kind = ItemKind::Repeat;
  i.rows = down;
  i.columns = across;
  i.row_step = row_step;
  i.column_step = column_step;
  return i;
}

// Whether items of this kind are fields, with a number.
constexpr bool is_field(ItemKind k) {
  return k == ItemKind::Entry || k == ItemKind::Menu || k == ItemKind::Point || k == ItemKind::Pause;
}

// The width an item covers on its row: text length, picture width, paint columns.
int item_width(const Item& item);

}  // namespace gs::screen
