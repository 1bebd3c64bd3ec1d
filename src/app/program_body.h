// The program body CARD1 and the start-up routine G_OPENFILES.
#pragma once

#include "base/build_settings.h"

namespace gs::app {

// The help file: CARD.HLP in the directory chosen at build time
// (base/build_settings.h).
inline constexpr const char* HELP_FILE_PATH = GS_HELP_DIR "/CARD.HLP";

// Opens the card file: creates it when it is missing, rebuilds its indexes
// when one is missing.
void G_OPENFILES();

// Runs the program body and returns the program's exit code.
int CARD1();

}  // namespace gs::app
