#include "app/program_body.h"

#include <string>

#include "shared/settings.h"
#include "base/program_end.h"
#include "data/card_globals.h"
#include "menus/main_menu.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"

namespace gs::app {

using namespace gs::data;
using namespace gs::screen;

void G_OPENFILES() {
  // The opening line, centred on the bottom row, while the file opens.
  SHOW(DISPLAY_ROWS, 1, CENTER(std::string("OPENING FILE: ") + "CARD", DISPLAY_COLUMNS));
  present();
  // The card file and its indexes opened; what went wrong decides what follows.
  OPEN(CARD);
  if (!ERROR().empty()) {
    if (ERRORCODE() == KEY_FILE_MUST_BE_REBUILT) {
      // An index is missing: all of them are made anew, in reverse video.
      FORCE_COLOURS(0, 7);
      SHOW(DISPLAY_ROWS, 1, CENTER("REBUILDING KEY FILES FOR CARD", DISPLAY_COLUMNS));
      present();
      BUILD(CARD);
      FORCE_COLOURS(7, 0);
      BLANK(DISPLAY_ROWS, 1, 1, DISPLAY_COLUMNS);
    } else if (ERRORCODE() == FILE_NOT_FOUND) {
      // No card file yet: an empty one.  One that cannot be made stops here
      // with the reason, as every other failure to open does: the main menu
      // is never reached without a card file.
      CREATE(CARD);
      if (ERRORCODE() != NO_ERROR) {
        const std::string message = "CARD: " + CARD.reason();
        for (;;) STOP(message);
      }
    } else {
      // Anything else: the stop box, until the user quits with Esc.
      const std::string message = "CARD: " + CARD.reason();
      for (;;) STOP(message);
    }
  }
  // The display blanked for the main menu.
  BLANK();
}

int CARD1() {
  FORCE_COLOURS(7, 0);
  BLANK();
  present();
  HELP(shared::HELP_FILE_PATH);
  base::set_error_log_path(error_log_beside(CARD.path()));
  G_OPENFILES();
  END_FORCED_COLOURS();
  menus::MAIN();
  return 0;
}

}  // namespace gs::app
