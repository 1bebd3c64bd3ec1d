// REPORTS: the menu of the seven printed reports.
#pragma once

#include "screen/screen_def.h"

namespace gs::menus {
void REPORTS();
const screen::ScreenDef& reports_screen();
}  // namespace gs::menus
