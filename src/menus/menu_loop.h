// The loop that both menus run: open the screen, hide the cursor, start
// with no item chosen, then one pass per completed field.
#pragma once

#include <span>
#include <string>

#include "screen/screen_def.h"

namespace gs::menus {

struct MenuProcedure {
  const screen::ScreenDef* screen;
  std::string* menu_value;  // the menu field's MENU_VALUE
  void (*each_pass)();      // at the top of every pass (the main menu's date), or nullptr
  // The procedure each item calls, by CHOICE 1 ... n; nullptr leaves the menu.
  std::span<void (*const)()> calls;
};

// Runs the menu until Ctrl-Esc, Esc, or a choice that leaves it.
void run_menu(const MenuProcedure& menu);

}  // namespace gs::menus
