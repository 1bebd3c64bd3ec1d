// REPORTS, the reports menu: starts one report at a time.
#include "menus/card102.h"

#include <vector>
#include <string>

#include "reports/report_procedures.h"
#include "menus/menu_loop.h"
#include "screen/box.h"
#include "screen/runtime.h"

namespace gs::menus {

using namespace gs::screen;

namespace {

// This variable is local to the file, so running this menu from inside the main menu leaves the
// main menu's own MENU_VALUE untouched.
std::string MENU_VALUE;

constexpr ItemColour FRAME = ItemColour::of(0x3F);
constexpr ItemColour ITEM = ItemColour::of(0x31).highlighted(0x70);

const std::vector<Item> REPORTS_ITEMS = [] {
  std::vector<Item> a;
  // The size 20, 30 is repeated in REPORTS_SCREEN; change both together or the frame no longer
  // fits the screen.
  add_double_box(a, 20, 30, {}, FRAME);
  a.push_back(text_item(2, 9, "Menu of Reports", FRAME));
  a.push_back(entry_item(2, 24));  // START_FIELD
  a.push_back(entry_item(2, 24));  // GATE_FIELD
  a.push_back(menu_item_field(2, 24, VarRef::text(&MENU_VALUE), true, false));  // MENU_FIELD
  // A report added or moved here needs its case in report_choice renumbered: "Print Card By Year"
  // is fifth, hence case 5.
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

// Must stay below REPORTS_ITEMS: objects in one file are initialised in order of definition, and
// the list has to be filled first.
const ScreenDef REPORTS_SCREEN{20, 30, 0x3F, "", REPORTS_ITEMS};

// Quit is 8 here but 9 in the main menu, which has one choice more; a number without a case starts
// no report and gives false.
bool report_choice(int choice) {
  switch (choice) {
    case 1: reports::RPT_SPORT(); break;
    case 2: reports::RPT_NAME(); break;
    case 3: reports::RPT_TEAM(); break;
    case 4: reports::RPT_POSITION(); break;
    case 5: reports::RPT_YEAR(); break;
    case 6: reports::RPT_BRAND(); break;
    case 7: reports::RPT_VALUE(); break;
    case 8: return true;  // Quit: back to the main menu
    default: break;
  }
  return false;
}

}  // namespace

const ScreenDef& reports_screen() { return REPORTS_SCREEN; }

// MENU_VALUE starts empty on every call: each call opens on the first report.
void REPORTS() { run_menu({&REPORTS_SCREEN, &MENU_VALUE, nullptr, report_choice}); }

}  // namespace gs::menus
