// reports_menu: the menu of the seven printed reports.
#pragma once

#include "screen/screen_def.h"

namespace gs::menus {
void reports_menu();
const screen::ScreenDef& reports_screen();
}  // namespace gs::menus
