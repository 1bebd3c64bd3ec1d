// Screens as constant data: a window and its items, in stored order.
//
// Each procedure keeps its screen as a constexpr array of items made by the
// item constructors below, and a ScreenDef over it.  Rows and columns of
// items are relative to the window (row 1, column 1 is its top-left cell).
// Field numbers follow the stored order of the input fields (entry, menu,
// point and pause fields); the code of a procedure names the items it refers
// to (Item::named) and finds their numbers by name while compiling
// (field_number, item_index), so that an item put in or taken out cannot
// leave a number pointing at the wrong item.  What a kind of item needs
// beyond the common attributes is held in a typed description of its own
// (EntrySpec, PointSpec, ...).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/binding.h"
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
inline constexpr int kItemKindCount = static_cast<int>(ItemKind::Repeat) + 1;

// An ItemColour is an item's colour: its own, or the colour beneath its first position once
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

// Entry field: the picture (none: a pass-through field), the variable it
// edits and the required flag (not left forward while blank or zero).
struct EntrySpec {
  Picture picture{};
  Binding var{};
  bool required = false;
};

// Menu field: menu_value, the required flag (no leaving forward without a
// choice; the neighbours wrap) and the choose-on-letter flag.
struct MenuSpec {
  Binding value{};
  bool required = false;
  bool choose_on_letter = false;
};

// Point field: the row index variable (the occurrence the bar starts on and
// the one chosen), the bar's size, and the field it goes back to when left
// backward (0: the entry loop's rule).
struct PointSpec {
  std::uint8_t* row_index = nullptr;
  int bar_rows = 1;
  int bar_columns = 1;
  int way_back = 0;
};

// Pause field: the prompt it shows while it waits for a key.
struct PauseSpec {
  std::string_view prompt{};
};

// Paint area: its size.
struct PaintSpec {
  int rows = 0;
  int columns = 0;
};

// Repeat: occurrence k lies row_step * ((k - 1) mod down) rows and
// column_step * ((k - 1) div down) columns from the item's own place.  The
// optional index variable tells which occurrence a display field that
// refers to the repeat shows its variable in.
struct RepeatSpec {
  int down = 1;
  int across = 1;
  int row_step = 0;
  int column_step = 0;
  std::uint8_t* index = nullptr;
};

struct Item {
  ItemKind kind = ItemKind::Text;
  int row = 1;
  int column = 1;
  ItemColour colour{};
  int repeat = -1;          // index of the Repeat item it refers to, or -1
  std::string_view text{};  // Text, MenuItem: the characters
  Picture picture{};        // Display: the picture it shows its variable through
  Binding var{};            // Display: the variable shown
  EntrySpec entry{};
  MenuSpec menu{};
  PointSpec point{};
  PauseSpec pause{};
  PaintSpec paint{};
  RepeatSpec repeat_spec{};
  std::string_view help_topic{};  // fields and menu items; empty: the screen's
  std::string_view name{};        // what the procedure's code finds the item by; empty: none

  // Gives the same item as occurrences of a repeat (the index of its Repeat item).
  constexpr Item repeated(int repeat_index) const {
    Item i = *this;
    i.repeat = repeat_index;
    return i;
  }
  // Gives the same item under a name, so that the procedure finds its field number
  // or its index by the name (field_number, item_index) instead of counting.
  constexpr Item named(std::string_view item_name) const {
    Item i = *this;
    i.name = item_name;
    return i;
  }
  // Tells whether the item is a pass-through field: an entry field without a picture.
  constexpr bool passes_through() const { return kind == ItemKind::Entry && entry.picture.kind == Picture::Kind::None; }
};

struct ScreenDef {
  int rows = 0;  // 0: the whole display
  int columns = 0;
  std::uint8_t colour = 0x07;
  std::string_view help_topic{};
  std::span<const Item> items{};
};

// ---- Item constructors, so that a screen reads as its layout ----------------

// Gives an item of a kind at a place, in a colour: what every constructor starts from.
constexpr Item placed(ItemKind kind, int row, int column, ItemColour colour) {
  Item i;
  i.kind = kind;
  i.row = row;
  i.column = column;
  i.colour = colour;
  return i;
}

constexpr Item text_item(int row, int column, std::string_view text, ItemColour colour = ItemColour::beneath()) {
  Item i = placed(ItemKind::Text, row, column, colour);
  i.text = text;
  return i;
}

constexpr Item display_item(int row, int column, Picture picture, Binding var,
                            ItemColour colour = ItemColour::beneath()) {
  Item i = placed(ItemKind::Display, row, column, colour);
  i.picture = picture;
  i.var = var;
  return i;
}

constexpr Item paint_item(int row, int column, int rows, int columns, ItemColour colour) {
  Item i = placed(ItemKind::Paint, row, column, colour);
  i.paint = {rows, columns};
  return i;
}

constexpr Item entry_item(int row, int column, EntrySpec spec, ItemColour colour = ItemColour::beneath()) {
  Item i = placed(ItemKind::Entry, row, column, colour);
  i.entry = spec;
  return i;
}

// Gives an entry field without a picture: completed forward at once, draws nothing.
constexpr Item pass_through_item(int row, int column) { return entry_item(row, column, EntrySpec{}); }

constexpr Item menu_field_item(int row, int column, MenuSpec spec) {
  Item i = placed(ItemKind::Menu, row, column, ItemColour::beneath());
  i.menu = spec;
  return i;
}

constexpr Item menu_choice(int row, int column, std::string_view text, ItemColour colour) {
  Item i = placed(ItemKind::MenuItem, row, column, colour);
  i.text = text;
  return i;
}

constexpr Item point_item(int row, int column, PointSpec spec, ItemColour colour = ItemColour::beneath()) {
  Item i = placed(ItemKind::Point, row, column, colour);
  i.point = spec;
  return i;
}

constexpr Item pause_item(int row, int column, PauseSpec spec, ItemColour colour = ItemColour::beneath()) {
  Item i = placed(ItemKind::Pause, row, column, colour);
  i.pause = spec;
  return i;
}

constexpr Item repeat_item(RepeatSpec spec) {
  Item i;
  i.kind = ItemKind::Repeat;
  i.repeat_spec = spec;
  return i;
}

// Tells whether items of this kind are fields, with a number.
constexpr bool is_field(ItemKind k) {
  return k == ItemKind::Entry || k == ItemKind::Menu || k == ItemKind::Point || k == ItemKind::Pause;
}

// Gives the index among the items of the one item named `name`.  Evaluated while
// compiling: a name that no item or more than one item has stops the build.
consteval int item_index(std::span<const Item> items, std::string_view name) {
  int found = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].name != name) continue;
    if (found >= 0) throw "two items have this name";
    found = static_cast<int>(i);
  }
  if (found < 0) throw "no item has this name";
  return found;
}

// Gives the one item named `name`, as item_index finds it.
consteval const Item& named_item(std::span<const Item> items, std::string_view name) {
  return items[static_cast<std::size_t>(item_index(items, name))];
}

// Gives the field number (fields counted in stored order from 1) of the one item
// named `name`.  Evaluated while compiling: a name that no item or more than
// one item has, or that names an item that is not a field, stops the build.
consteval int field_number(std::span<const Item> items, std::string_view name) {
  const std::size_t index = static_cast<std::size_t>(item_index(items, name));
  if (!is_field(items[index].kind)) throw "the item of this name is not a field";
  int number = 0;
  for (std::size_t i = 0; i <= index; ++i)
    if (is_field(items[i].kind)) ++number;
  return number;
}

// Gives the width an item covers on its row: text length, picture width, paint
// columns, the bar's width.
constexpr int item_width(const Item& item) {
  switch (item.kind) {
    case ItemKind::Text:
    case ItemKind::MenuItem: return static_cast<int>(item.text.size());
    case ItemKind::Pause: return static_cast<int>(item.pause.prompt.size());
    case ItemKind::Paint: return item.paint.columns;
    case ItemKind::Point: return item.point.bar_columns;
    case ItemKind::Display: return item.picture.width;
    case ItemKind::Entry: return item.entry.picture.width;
    default: return 0;
  }
}

// Joins the item arrays of a screen (a box and the rest) into one, in order.
template <std::size_t N, std::size_t M>
constexpr std::array<Item, N + M> join(const std::array<Item, N>& a, const std::array<Item, M>& b) {
  std::array<Item, N + M> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) out[N + i] = b[i];
  return out;
}

}  // namespace gs::screen
