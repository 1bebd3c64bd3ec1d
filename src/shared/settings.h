// The procedures' build settings as typed constants, made from the generated
// header's literals (base/build_settings.h), with the widths their screens
// and reports give them checked.
#pragma once

#include <string_view>

#include "base/build_settings.h"

namespace gs::shared {

// The help file is CARD.HLP in the directory chosen at build time.
inline constexpr const char* HELP_FILE_PATH = GS_HELP_DIR "/CARD.HLP";

// The author byline of the main menu has 17 characters.
inline constexpr std::string_view MAIN_BYLINE = GS_MAIN_BYLINE;
// The byline and the notice line of the reports' title block have 13 and 14.
inline constexpr std::string_view REPORT_BYLINE = GS_REPORT_BYLINE;
inline constexpr std::string_view REPORT_NOTICE = GS_REPORT_NOTICE;

static_assert(MAIN_BYLINE.size() == 17, "the main menu's byline fills 17 columns");
static_assert(REPORT_BYLINE.size() == 13, "the reports' byline is 13 characters");
static_assert(REPORT_NOTICE.size() == 14, "the reports' notice line is 14 characters");

}  // namespace gs::shared
