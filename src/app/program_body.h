// The program body run_catalogue and the start-up routine open_files.
#pragma once

#include "base/build_settings.h"

namespace gs::app {

// The help file: card_file.HLP in the directory chosen at build time
// (base/build_settings.h).
inline constexpr const char* kHelpFilePath = GS_HELP_DIR "/CARD.HLP";

// Opens the card file: creates it when it is missing, rebuilds its indexes
// when one is missing.
void open_files();

// Runs the program body and returns the program's exit code.
int run_catalogue();

}  // namespace gs::app
