// The run time's entry point: it calls the program body and ends the program
// with the exit code that the body returns.
#include "app/card1.h"

int main() { return gs::app::CARD1(); }
