// reports_menu, the reports menu, starts one report at a time.
#include "menus/reports_menu.h"

#include <array>
#include <string>

#include "menus/menu_loop.h"
#include "reports/report_procedures.h"
#include "screen/box.h"
#include "screen/runtime.h"

namespace gs::menus {

using namespace gs::screen;

namespace {

std::string menu_value;

constexpr ItemColour kFrame = ItemColour::of(0x3F);
constexpr ItemColour kItem = ItemColour::of(0x31).highlighted(0x70);

constexpr auto kReportsItems = join(
    double_box<20, 30>(kFrame),
    std::array{
        text_item(2, 9, "Menu of Reports", kFrame),
        pass_through_item(2, 24).named("START_FIELD"),
        pass_through_item(2, 24).named("GATE_FIELD"),
        menu_field_item(2, 24, {.value = bind_text(menu_value), .required = true}).named("MENU_FIELD"),
        menu_choice(4, 7, "Print Card By Sport", kItem),
        menu_choice(6, 7, "Print Card By Name", kItem),
        menu_choice(8, 7, "Print Card By Team", kItem),
        menu_choice(10, 5, "Print Card By Position", kItem),
        menu_choice(12, 7, "Print Card By Year", kItem),
        menu_choice(14, 7, "Print Card By Brand", kItem),
        menu_choice(16, 7, "Print Card By Value", kItem),
        menu_choice(18, 14, "Quit", kItem),
    });

// These are the fields the menu loop reacts to, found by their names.
constexpr MenuFields kReportsFields = menu_fields(kReportsItems);

constexpr ScreenDef kReportsScreen{20, 30, 0x3F, "", kReportsItems};

// Tells what each item calls, by chosen_item; nullptr leaves the menu (Quit).
constexpr std::array<MenuCall, 8> kReportCalls{{
    {"Print Card By Sport", reports::report_by_sport},
    {"Print Card By Name", reports::report_by_name},
    {"Print Card By Team", reports::report_by_team},
    {"Print Card By Position", reports::report_by_position},
    {"Print Card By Year", reports::report_by_year},
    {"Print Card By Brand", reports::report_by_brand},
    {"Print Card By Value", reports::report_by_value},
    {"Quit", nullptr},
}};
static_assert(calls_match_choices(kReportsItems, kReportCalls));

}  // namespace

const ScreenDef& reports_screen() { return kReportsScreen; }

// menu_value starts empty on every call: each call opens on the first report.
void reports_menu() { run_menu({&kReportsScreen, kReportsFields, &menu_value, nullptr, kReportCalls}); }

}  // namespace gs::menus
