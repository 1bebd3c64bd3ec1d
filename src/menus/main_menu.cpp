// main_menu, the main menu, is the hub from which the seven browses and the
// reports menu are called.
#include "menus/main_menu.h"

#include <array>
#include <string>

#include "browse/browse_procedures.h"
#include "menus/menu_loop.h"
#include "menus/reports_menu.h"
#include "screen/box.h"
#include "screen/runtime.h"

namespace gs::menus {

using namespace gs::screen;

namespace {

// Procedure-local data is kept from one call to the next.
std::string menu_value;
Date today_shown;

constexpr ItemColour kFrame = ItemColour::of(0x3F);
constexpr ItemColour kItem = ItemColour::of(0x31).highlighted(0x70);

constexpr auto kMainItems = join(
    double_box<25, 29, 5, 23>(kFrame),
    std::array{
        text_item(2, 8, "GRANDSTAND FILER", kFrame),
        text_item(3, 7, menus::kMainByline, kFrame),
        display_item(4, 12, Picture::date(), bind_date(today_shown), kFrame),
        text_item(24, 7, "PRESS F1 FOR HELP", kFrame),
        pass_through_item(4, 20).named("START_FIELD"),
        pass_through_item(4, 20).named("GATE_FIELD"),
        menu_field_item(4, 20, {.value = bind_text(menu_value), .required = true}).named("MENU_FIELD"),
        menu_choice(6, 7, "Show Card By Sport", kItem),
        menu_choice(8, 7, "Show Card By Name", kItem),
        menu_choice(10, 7, "Show Card By Team", kItem),
        menu_choice(12, 5, "Show Card By Position", kItem),
        menu_choice(14, 7, "Show Card By Year", kItem),
        menu_choice(16, 7, "Show Card By Brand", kItem),
        menu_choice(18, 7, "Show Card By Value", kItem),
        menu_choice(20, 9, "Print Reports", kItem),
        menu_choice(22, 14, "Quit", kItem),
    });

// These are the fields the menu loop reacts to, found by their names.
constexpr MenuFields kMainFields = menu_fields(kMainItems);

constexpr ScreenDef kMainScreen{25, 29, 0x3F, "A", kMainItems};

// Tells what each item calls, by chosen_item; nullptr leaves the menu (Quit).
constexpr std::array<MenuCall, 9> kMainCalls{{
    {"Show Card By Sport", browse::browse_by_sport},
    {"Show Card By Name", browse::browse_by_name},
    {"Show Card By Team", browse::browse_by_team},
    {"Show Card By Position", browse::browse_by_position},
    {"Show Card By Year", browse::browse_by_year},
    {"Show Card By Brand", browse::browse_by_brand},
    {"Show Card By Value", browse::browse_by_value},
    {"Print Reports", reports_menu},
    {"Quit", nullptr},
}};
static_assert(calls_match_choices(kMainItems, kMainCalls));

void refresh_date() {
  today_shown = today();
  show_variable(bind_date(today_shown));
}

}  // namespace

const ScreenDef& main_screen() { return kMainScreen; }

// The date is refreshed at the top of every pass.
void main_menu() { run_menu({&kMainScreen, kMainFields, &menu_value, refresh_date, kMainCalls}); }

}  // namespace gs::menus
