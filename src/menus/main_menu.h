// MAIN: the main menu.
#pragma once

#include "screen/screen_def.h"

namespace gs::menus {
void MAIN();
// Gives the main menu's screen, as MAIN opens it.
const screen::ScreenDef& main_screen();
}  // namespace gs::menus
