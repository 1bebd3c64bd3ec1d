#include "app/program_body.h"

#include <string>
#include <vector>

#include "app/backups.h"
#include "base/program_end.h"
#include "data/card_globals.h"
#include "menus/main_menu.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"
#include "storage/error_codes.h"

namespace gs::app {

using namespace gs::data;
using namespace gs::screen;

void open_files() {
  // The opening line shows, centred on the bottom row, while the file opens.
  show_text(terminal::kDisplayRows, 1, centred_text(std::string("OPENING FILE: ") + "CARD", terminal::kDisplayColumns));
  present();
  // A collection whose last backup is a day old or more is first backed up.
  daily_backup_on_screen();
  // The card file and its indexes are opened; what went wrong decides what
  // follows.
  open_card_file(card_file);
  if (!error_message().empty()) {
    if (error_code() == kKeyFileMustBeRebuilt) {
      // An index is missing: all of them are made anew, in reverse video.
      force_colours(0, 7);
      show_text(terminal::kDisplayRows, 1, centred_text("REBUILDING KEY FILES FOR CARD", terminal::kDisplayColumns));
      present();
      build_card_keys(card_file);
      // A stored key that differed from its card was made anew from the
      // card: each one goes to the error log, and the bottom line says so
      // until a key is pressed.
      // Cards written without any stored key (by a program that left the
      // keys to the rebuild) are told in one line of the log.
      if (const std::int64_t unkeyed = card_file.unkeyed_cards(); unkeyed > 0)
        base::append_error_log({"BUILD", kKeyFileMustBeRebuilt, error_text(kKeyFileMustBeRebuilt),
                                std::to_string(unkeyed) + (unkeyed == 1 ? " card had" : " cards had") +
                                    " no stored keys; they were made from the cards"});
      const std::vector<std::string> resolved = card_file.resolved_keys();
      if (!resolved.empty()) {
        bool logged = true;
        for (const std::string& line : resolved)
          logged = base::append_error_log({"BUILD", kKeyFileMustBeRebuilt, error_text(kKeyFileMustBeRebuilt), line}) &&
                   logged;
        const std::string log = base::error_log_path();
        const auto slash = log.rfind('/');
        const std::string log_name = slash == std::string::npos ? log : log.substr(slash + 1);
        const std::string count = std::to_string(resolved.size()) + (resolved.size() == 1 ? " KEY" : " KEYS");
        show_text(terminal::kDisplayRows, 1,
                  centred_text(count + " MADE ANEW FROM THE CARDS: " + (logged ? "SEE " : "NOT IN ") + log_name +
                                   " (PRESS A KEY)",
                               terminal::kDisplayColumns));
        present();
        read_window_key();
      }
      force_colours(7, 0);
      blank_display(terminal::kDisplayRows, 1, 1, terminal::kDisplayColumns);
    } else if (error_code() == kFileNotFound) {
      // With no card file yet an empty one is made.  One that cannot be made
      // stops here with the reason, as every other failure to open does: the
      // main menu is never reached without a card file.
      create_card_file(card_file);
      if (error_code() != kNoError) {
        const std::string message = "CARD: " + card_file.reason();
        for (;;) show_stop_message(message);
      }
    } else {
      // Anything else shows the stop box, until the user quits with Esc.
      const std::string message = "CARD: " + card_file.reason();
      for (;;) show_stop_message(message);
    }
  }
  // The display is blanked for the main menu.
  blank_display();
}

int run_catalogue() {
  force_colours(7, 0);
  blank_display();
  present();
  set_help(app::kHelpFilePath);
  base::set_error_log_path(error_log_beside(card_file.path()));
  open_files();
  end_forced_colours();
  menus::main_menu();
  return 0;
}

}  // namespace gs::app
