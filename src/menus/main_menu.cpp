// MAIN, the main menu: the hub from which the seven browses and the reports
// menu are called.
#include "menus/main_menu.h"

#include <array>
#include <string>

#include "browse/browse_procedures.h"
#include "menus/reports_menu.h"
#include "menus/menu_loop.h"
#include "screen/box.h"
#include "screen/runtime.h"

namespace gs::menus {

using namespace gs::screen;

namespace {

// Procedure-local data: kept from one call to the next.
std::string MENU_VALUE;
Date TODAY_SHOWN;

constexpr ItemColour FRAME = ItemColour::of(0x3F);
constexpr ItemColour ITEM = ItemColour::of(0x31).highlighted(0x70);

constexpr auto MAIN_ITEMS = join(double_box<25, 29, 5, 23>(FRAME), std::array{
    text_item(2, 8, "GRANDSTAND FILER", FRAME),
    text_item(3, 7, menus::MAIN_BYLINE, FRAME),
    display_item(4, 12, Picture::date(), bind_date(TODAY_SHOWN), FRAME),
    text_item(24, 7, "PRESS F1 FOR HELP", FRAME),
    pass_through_item(4, 20).named("START_FIELD"),
    pass_through_item(4, 20).named("GATE_FIELD"),
    menu_field_item(4, 20, {.value = bind_text(MENU_VALUE), .required = true}).named("MENU_FIELD"),
    menu_choice(6, 7, "Show Card By Sport", ITEM),
    menu_choice(8, 7, "Show Card By Name", ITEM),
    menu_choice(10, 7, "Show Card By Team", ITEM),
    menu_choice(12, 5, "Show Card By Position", ITEM),
    menu_choice(14, 7, "Show Card By Year", ITEM),
    menu_choice(16, 7, "Show Card By Brand", ITEM),
    menu_choice(18, 7, "Show Card By Value", ITEM),
    menu_choice(20, 9, "Print Reports", ITEM),
    menu_choice(22, 14, "Quit", ITEM),
});

// The fields the menu loop reacts to, found by their names.
constexpr MenuFields MAIN_FIELDS = menu_fields(MAIN_ITEMS);

constexpr ScreenDef MAIN_SCREEN{25, 29, 0x3F, "A", MAIN_ITEMS};

// What each item calls, by CHOICE; nullptr leaves the menu (Quit).
constexpr std::array<MenuCall, 9> MAIN_CALLS{{
    {"Show Card By Sport", browse::SHO_SPORT},
    {"Show Card By Name", browse::SHO_NAME},
    {"Show Card By Team", browse::SHO_TEAM},
    {"Show Card By Position", browse::SHO_POSITION},
    {"Show Card By Year", browse::SHO_YEAR},
    {"Show Card By Brand", browse::SHO_BRAND},
    {"Show Card By Value", browse::SHO_VALUE},
    {"Print Reports", REPORTS},
    {"Quit", nullptr},
}};
static_assert(calls_match_choices(MAIN_ITEMS, MAIN_CALLS));

void refresh_date() {
  TODAY_SHOWN = TODAY();
  SHOW_VARIABLE(bind_date(TODAY_SHOWN));
}

}  // namespace

const ScreenDef& main_screen() { return MAIN_SCREEN; }

// The date is refreshed at the top of every pass.
void MAIN() { run_menu({&MAIN_SCREEN, MAIN_FIELDS, &MENU_VALUE, refresh_date, MAIN_CALLS}); }

}  // namespace gs::menus
