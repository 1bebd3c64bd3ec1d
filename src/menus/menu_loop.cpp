#include "menus/menu_loop.h"

#include "terminal/key_codes.h"
#include "screen/runtime.h"
#include "shared/procedure_loop.h"

namespace gs::menus {

using namespace gs::screen;

namespace {
enum Fields { START_FIELD = 1, GATE_FIELD = 2, MENU_FIELD = 3 };
}

void run_menu(const MenuProcedure& menu) {
  auto screen = OPEN(*menu.screen);
  SETCURSOR();
  menu.menu_value->clear();
  for (;;) {
    if (menu.each_pass) menu.each_pass();
    shared::ACCEPT_PASS();
    if (KEYCODE() == KEY_CTRL_ESC) return;
    if (KEYCODE() == KEY_CTRL_ENTER) {
      // Accept the screen: the highlighted item's text goes into MENU_VALUE
      // and the complete-the-screen pass chooses it.
      shared::COMPLETE_THE_SCREEN();
      continue;
    }
    switch (FIELD()) {
      case START_FIELD:
        if (KEYCODE() == KEY_ESC) return;
        break;
      case GATE_FIELD:
        SELECT(KEYCODE() == KEY_ESC ? PREVIOUS_FIELD : NEXT_FIELD);
        break;
      case MENU_FIELD: {
        const int choice = CHOICE();
        if (choice < 1 || choice > static_cast<int>(menu.calls.size())) break;  // 0: nothing chosen
        void (*const call)() = menu.calls[static_cast<std::size_t>(choice - 1)];
        if (!call) return;  // Quit
        call();
        break;
      }
      default: break;
    }
  }
}

}  // namespace gs::menus
