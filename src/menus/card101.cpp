// MAIN, the main menu: the hub from which the seven browses and the reports
// menu are called.
#include "menus/card101.h"

#include <vector>
#include <string>

#include "app/settings.h"
#include "browse/browse_procedures.h"
#include "menus/card102.h"
#include "screen/key_codes.h"
#include "screen/menu_field.h"
#include "screen/runtime.h"

namespace gs::menus {

using namespace gs::screen;

namespace {

// Procedure-local data: kept from one call to the next.
std::string MENU_VALUE;
Date TODAY_SHOWN;

constexpr ItemColour FRAME = ItemColour::of(0x3F);
constexpr ItemColour ITEM = ItemColour::of(0x31).highlighted(0x70);

// Double-line box characters of code page 437.
#define H27 "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
// A side line: the border characters with the 27 cells between left untouched.
constexpr char SIDE[] = "\xBA\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xBA";
constexpr std::string_view SIDES{SIDE, 29};

const std::vector<Item> MAIN_ITEMS = [] {
  std::vector<Item> a;
  a.push_back(text_item(1, 1, "\xC9" H27 "\xBB", FRAME));
  for (int r : {2, 3, 4}) a.push_back(text_item(r, 1, SIDES, FRAME));
  a.push_back(text_item(5, 1, "\xCC" H27 "\xB9", FRAME));
  for (int r = 6; r <= 22; ++r) a.push_back(text_item(r, 1, SIDES, FRAME));
  a.push_back(text_item(23, 1, "\xCC" H27 "\xB9", FRAME));
  a.push_back(text_item(24, 1, SIDES, FRAME));
  a.push_back(text_item(25, 1, "\xC8" H27 "\xBC", FRAME));
  a.push_back(text_item(2, 8, "GRANDSTAND FILER", FRAME));
  a.push_back(text_item(3, 7, app::MAIN_BYLINE, FRAME));
  a.push_back(display_item(4, 12, Picture::date(), VarRef::date(&TODAY_SHOWN), FRAME));
  a.push_back(text_item(24, 7, "PRESS F1 FOR HELP", FRAME));
  a.push_back(entry_item(4, 20));  // START_FIELD
  a.push_back(entry_item(4, 20));  // GATE_FIELD
  a.push_back(menu_item_field(4, 20, VarRef::text(&MENU_VALUE), true, false));  // MENU_FIELD
  a.push_back(menu_choice(6, 7, "Show Card By Sport", ITEM));
  a.push_back(menu_choice(8, 7, "Show Card By Name", ITEM));
  a.push_back(menu_choice(10, 7, "Show Card By Team", ITEM));
  a.push_back(menu_choice(12, 5, "Show Card By Position", ITEM));
  a.push_back(menu_choice(14, 7, "Show Card By Year", ITEM));
  a.push_back(menu_choice(16, 7, "Show Card By Brand", ITEM));
  a.push_back(menu_choice(18, 7, "Show Card By Value", ITEM));
  a.push_back(menu_choice(20, 9, "Print Reports", ITEM));
  a.push_back(menu_choice(22, 14, "Quit", ITEM));
  return a;
}();
#undef H27

const ScreenDef MAIN_SCREEN{25, 29, 0x3F, "A", MAIN_ITEMS};

enum Fields { START_FIELD = 1, GATE_FIELD = 2, MENU_FIELD = 3 };

}  // namespace

const ScreenDef& main_screen() { return MAIN_SCREEN; }

void MAIN() {
  auto screen = OPEN(MAIN_SCREEN);
  SETCURSOR();
  MENU_VALUE.clear();
  for (;;) {
    TODAY_SHOWN = TODAY();
    SHOW_VARIABLE(VarRef::date(&TODAY_SHOWN));
    ALERT();
    ALERT(KEY_CTRL_ESC);
    ALERT(KEY_CTRL_ENTER);
    ACCEPT();
    if (KEYCODE() == KEY_CTRL_ESC) return;
    if (KEYCODE() == KEY_CTRL_ENTER) {
      UPDATE();
      SELECT(THIS_FIELD);
      SELECT();
      continue;
    }
    switch (FIELD()) {
      case START_FIELD:
        if (KEYCODE() == KEY_ESC) return;
        break;
      case GATE_FIELD:
        SELECT(KEYCODE() == KEY_ESC ? PREVIOUS_FIELD : NEXT_FIELD);
        break;
      case MENU_FIELD:
        switch (CHOICE()) {
          case 1: browse::SHO_SPORT(); break;
          case 2: browse::SHO_NAME(); break;
          case 3: browse::SHO_TEAM(); break;
          case 4: browse::SHO_POSITION(); break;
          case 5: browse::SHO_YEAR(); break;
          case 6: browse::SHO_BRAND(); break;
          case 7: browse::SHO_VALUE(); break;
          case 8: REPORTS(); break;
          case 9: return;
          default: break;
        }
        break;
      default: break;
    }
  }
}

}  // namespace gs::menus
