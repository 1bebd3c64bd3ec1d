// REPORTS, the reports menu: starts one report at a time.
#include "menus/card102.h"

#include <vector>
#include <string>

#include "reports/report_procedures.h"
#include "screen/key_codes.h"
#include "screen/runtime.h"

namespace gs::menus {

using namespace gs::screen;

namespace {

std::string MENU_VALUE;

constexpr ItemColour FRAME = ItemColour::of(0x3F);
constexpr ItemColour ITEM = ItemColour::of(0x31).highlighted(0x70);

#define H28 "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
constexpr char SIDE[] = "\xBA\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xBA";
constexpr std::string_view SIDES{SIDE, 30};

const std::vector<Item> REPORTS_ITEMS = [] {
  std::vector<Item> a;
  a.push_back(text_item(1, 1, "\xC9" H28 "\xBB", FRAME));
  for (int r = 2; r <= 19; ++r) a.push_back(text_item(r, 1, SIDES, FRAME));
  a.push_back(text_item(20, 1, "\xC8" H28 "\xBC", FRAME));
  a.push_back(text_item(2, 9, "Menu of Reports", FRAME));
  a.push_back(entry_item(2, 24));  // START_FIELD
  a.push_back(entry_item(2, 24));  // GATE_FIELD
  a.push_back(menu_item_field(2, 24, VarRef::text(&MENU_VALUE), true, false));  // MENU_FIELD
  a.push_back(menu_choice(4, 7, "Print Card By Sport", ITEM));
  a.push_back(menu_choice(6, 7, "Print Card By Name", ITEM));
  a.push_back(menu_choice(8, 7, "Print Card By Team", ITEM));
  a.push_back(menu_choice(10, 5, "Print Card By Position", ITEM));
  a.push_back(menu_choice(12, 7, "Print Card By Year", ITEM));
  a.push_back(menu_choice(14, 7, "Print Card By Brand", ITEM));
  a.push_back(menu_choice(16, 7, "Print Card By Value", ITEM));
  a.push_back(menu_choice(18, 14, "Quit", ITEM));
  return a;
}();
#undef H28

const ScreenDef REPORTS_SCREEN{20, 30, 0x3F, "", REPORTS_ITEMS};

enum Fields { START_FIELD = 1, GATE_FIELD = 2, MENU_FIELD = 3 };

}  // namespace

const ScreenDef& reports_screen() { return REPORTS_SCREEN; }

void REPORTS() {
  auto screen = OPEN(REPORTS_SCREEN);
  SETCURSOR();
  MENU_VALUE.clear();
  for (;;) {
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
          case 1: reports::RPT_SPORT(); break;
          case 2: reports::RPT_NAME(); break;
          case 3: reports::RPT_TEAM(); break;
          case 4: reports::RPT_POSITION(); break;
          case 5: reports::RPT_YEAR(); break;
          case 6: reports::RPT_BRAND(); break;
          case 7: reports::RPT_VALUE(); break;
          case 8: return;
          default: break;
        }
        break;
      default: break;
    }
  }
}

}  // namespace gs::menus
