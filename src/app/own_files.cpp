/*
 * Derives the list of protected paths from the card file's path and hands it to the base layer,
 * where lookups are then answered.
 */
#include "app/own_files.h"

#include <utility>
#include <vector>

#include "app/program_body.h"
#include "base/escaped_names.h"
#include "base/file_names.h"
#include "base/own_files.h"
#include "data/card_file.h"
#include "data/card_globals.h"

namespace gs::app {

void name_own_files(const std::string& card) {
  // If CARD.DAT links to /d/real.dat, both CARD.DAT-journal and /d/real.dat-journal are listed;
  // without a link the two names agree and one entry is enough.
  std::vector<base::OwnFile> files{
      {"the card file", card},
      {"the card file's journal", card + "-journal"},
      {"the error log", data::error_log_beside(card)},
      {"the help file", app::kHelpFilePath},
  };
  // The journal lies beside the file the card file's links lead to.
  if (const std::string beside_target = base::resolved_path(card) + "-journal";
      !base::same_file_or_name(beside_target, card + "-journal"))
    files.push_back({"the card file's journal", beside_target});
  base::set_own_files(std::move(files));
}

std::string own_file_at(const std::string& path) {
  // This uses the program's own card file, whatever path a rebuild named earlier.
  name_own_files(data::card_file.path());
  return base::own_file_at(path);
}

}  // namespace gs::app
