/*
 * Opens the card file, rebuilding it when its keys need that or creating it when absent, then
 * closes it.
 */
#include "app/card1.h"

#include "data/card_globals.h"

namespace gs::app {

using namespace gs::data;

void G_OPENFILES() {
  OPEN(CARD);
  if (ERRORCODE() == 0) return;
  if (ERRORCODE() == KEY_FILE_MUST_BE_REBUILT) {
    BUILD(CARD);
    return;
  }
  if (ERRORCODE() == FILE_NOT_FOUND) {
    CREATE(CARD);
    return;
  }
}

int CARD1() {
  G_OPENFILES();
  CARD.close();
  return 0;
}

}  // namespace gs::app
