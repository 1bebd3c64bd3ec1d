#include "app/own_files.h"

#include <array>

#include "base/escaped_names.h"
#include "base/file_names.h"
#include "data/card_file.h"
#include "data/card_globals.h"
#include "shared/settings.h"

namespace gs::app {

std::string own_file_at(const std::string& path) {
  const std::string card = data::CARD.path();
  const std::array<std::pair<const char*, std::string>, 4> files{{
      {"the card file ", card},
      {"the card file's journal ", card + "-journal"},
      {"the error log ", data::error_log_beside(card)},
      {"the help file ", shared::HELP_FILE_PATH},
  }};
  for (const auto& [what, file] : files)
    if (base::same_file_or_name(path, file)) return what + base::escaped_name(file);
  return "";
}

}  // namespace gs::app
