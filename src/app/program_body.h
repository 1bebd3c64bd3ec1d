// The program body CARD1 and the start-up routine G_OPENFILES.
#pragma once

namespace gs::app {

// Opens the card file: creates it when it is missing, rebuilds its indexes
// when one is missing.
void G_OPENFILES();

// Runs the program body and returns the program's exit code.
int CARD1();

}  // namespace gs::app
