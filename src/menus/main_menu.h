// main_menu: the main menu.
#pragma once

#include <string_view>

#include "base/build_settings.h"
#include "screen/screen_def.h"

namespace gs::menus {

// The author byline of the main menu, as the build sets it
// (base/build_settings.h): 17 characters.
inline constexpr std::string_view kMainByline = GS_MAIN_BYLINE;
static_assert(kMainByline.size() == 17, "the main menu's byline fills 17 columns");

void main_menu();
// Gives the main menu's screen, as main_menu opens it.
const screen::ScreenDef& main_screen();
}  // namespace gs::menus
