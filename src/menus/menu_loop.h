// Both menus run this loop: it opens the screen, hides the cursor, starts
// with no item chosen, then makes one pass per completed field.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "screen/screen_def.h"

namespace gs::menus {

// MenuFields holds the fields of a menu screen that the loop reacts to, by number.
struct MenuFields {
  int start;  // START_FIELD: Esc there leaves the menu
  int gate;   // GATE_FIELD: Esc goes back to START_FIELD, anything else on into the menu
  int menu;   // MENU_FIELD: the menu field; a choice calls its procedure
};

// Gives the numbers of the items of a menu screen named START_FIELD, GATE_FIELD
// (two pass-through fields) and MENU_FIELD (its menu field).  Evaluated
// while compiling: a name missing or on an item of another kind stops the
// build.
consteval MenuFields menu_fields(std::span<const screen::Item> items) {
  MenuFields fields{};
  fields.start = screen::field_number(items, "START_FIELD");
  fields.gate = screen::field_number(items, "GATE_FIELD");
  fields.menu = screen::field_number(items, "MENU_FIELD");
  if (!screen::named_item(items, "START_FIELD").passes_through()) throw "START_FIELD is not a pass-through field";
  if (!screen::named_item(items, "GATE_FIELD").passes_through()) throw "GATE_FIELD is not a pass-through field";
  if (screen::named_item(items, "MENU_FIELD").kind != screen::ItemKind::Menu) throw "MENU_FIELD is not a menu field";
  return fields;
}

// A MenuCall says what one menu choice calls: the choice's text, as the screen shows it, and
// its procedure (nullptr leaves the menu).
struct MenuCall {
  std::string_view choice;
  void (*procedure)();
};

// Tells whether `calls` names the menu choices of `items`, one for one and in
// their order, so that chosen_item k calls the procedure beside the text of the
// k-th choice.  For a static_assert beside each menu's table.
consteval bool calls_match_choices(std::span<const screen::Item> items, std::span<const MenuCall> calls) {
  std::size_t k = 0;
  for (const screen::Item& item : items) {
    if (item.kind != screen::ItemKind::MenuItem) continue;
    if (k == calls.size() || calls[k].choice != item.text) return false;
    ++k;
  }
  return k == calls.size();
}

struct MenuProcedure {
  const screen::ScreenDef* screen;
  MenuFields fields;        // the screen's fields, as menu_fields finds them
  std::string* menu_value;  // the menu field's menu_value
  void (*each_pass)();      // at the top of every pass (the main menu's date), or nullptr
  // Says what each item calls, by chosen_item 1 ... n (checked by calls_match_choices).
  std::span<const MenuCall> calls;
};

// Runs the menu until Ctrl-Esc, Esc, or a choice that leaves it.
void run_menu(const MenuProcedure& menu);

}  // namespace gs::menus
