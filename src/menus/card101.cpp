// MAIN, the main menu: the hub from which the seven browses and the reports
// menu are called.
#include "menus/card101.h"

#include <vector>
#include <string>

#include "shared/settings.h"
#include "browse/browse_procedures.h"
#include "menus/card102.h"
#include "menus/menu_loop.h"
#include "screen/box.h"
#include "screen/runtime.h"

namespace gs::menus {

using namespace gs::screen;

namespace {

// Procedure-local data: kept from one call to the next.
std::string MENU_VALUE;
// MAIN_ITEMS keeps this variable's address, so it must outlive the screen; refresh_date assigns it
// in place.
Date TODAY_SHOWN;

constexpr ItemColour FRAME = ItemColour::of(0x3F);
constexpr ItemColour ITEM = ItemColour::of(0x31).highlighted(0x70);

// Built once during static initialisation, above MAIN_SCREEN because that definition takes the
// finished list.
const std::vector<Item> MAIN_ITEMS = [] {
  std::vector<Item> a;
  add_double_box(a, 25, 29, {5, 23}, FRAME);
  a.push_back(text_item(2, 8, "GRANDSTAND FILER", FRAME));
  a.push_back(text_item(3, 7, shared::MAIN_BYLINE, FRAME));
  a.push_back(display_item(4, 12, Picture::date(), VarRef::date(&TODAY_SHOWN), FRAME));
  a.push_back(text_item(24, 7, "PRESS F1 FOR HELP", FRAME));
  // Both entry fields and the menu field share position 4, 20, so it is their order in the list
  // that tells them apart.
  a.push_back(entry_item(4, 20));  // START_FIELD
  a.push_back(entry_item(4, 20));  // GATE_FIELD
  a.push_back(menu_item_field(4, 20, VarRef::text(&MENU_VALUE), true, false));  // MENU_FIELD
  // The order of these choices must match the case numbers in main_choice: "Print Reports" is
  // eighth here and case 8 there.
  a.push_back(menu_choice(6, 7, "Show Card By Sport", ITEM));
  a.push_back(menu_choice(8, 7, "Show Card By Name", ITEM));
  a.push_back(menu_choice(10, 7, "Show Card By Team", ITEM));
  // The longest text, 21 characters, starts at 5 and ends at 25; the 18 of "Show Card By Sport"
  // run from 7 to 24.
  a.push_back(menu_choice(12, 5, "Show Card By Position", ITEM));
  a.push_back(menu_choice(14, 7, "Show Card By Year", ITEM));
  a.push_back(menu_choice(16, 7, "Show Card By Brand", ITEM));
  a.push_back(menu_choice(18, 7, "Show Card By Value", ITEM));
  a.push_back(menu_choice(20, 9, "Print Reports", ITEM));
  a.push_back(menu_choice(22, 14, "Quit", ITEM));
  return a;
}();

const ScreenDef MAIN_SCREEN{25, 29, 0x3F, "A", MAIN_ITEMS};

// The assignment comes first, since the display call reads the variable through its reference and
// would otherwise show the earlier date.
void refresh_date() {
  TODAY_SHOWN = TODAY();
  SHOW_VARIABLE(VarRef::date(&TODAY_SHOWN));
}

// Only choice 9 gives true; a number outside 1 to 9 calls nothing and gives false, as does a
// choice whose procedure has returned.
bool main_choice(int choice) {
  switch (choice) {
    case 1: browse::SHO_SPORT(); break;
    case 2: browse::SHO_NAME(); break;
    case 3: browse::SHO_TEAM(); break;
    case 4: browse::SHO_POSITION(); break;
    case 5: browse::SHO_YEAR(); break;
    case 6: browse::SHO_BRAND(); break;
    case 7: browse::SHO_VALUE(); break;
    case 8: REPORTS(); break;
    case 9: return true;  // Quit
    default: break;
  }
  return false;
}

}  // namespace

const ScreenDef& main_screen() { return MAIN_SCREEN; }

// The date is refreshed at the top of every pass.
void MAIN() { run_menu({&MAIN_SCREEN, &MENU_VALUE, refresh_date, main_choice}); }

}  // namespace gs::menus
