/*
 * Settles where the card file lives: a directory is chosen, checked by directory_fault, and then
 * joined to the file's name.
 */
#include "app/collection_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/escaped_names.h"

namespace gs::app {

std::optional<std::string> chosen_directory(const std::optional<std::string>& option, const char* variable) {
  // An option given as an empty string still wins over the variable; directory_fault then refuses
  // it.
  if (option) return option;
  if (variable && *variable) return std::string(variable);
  return std::nullopt;
}

std::string directory_fault(const std::string& dir, const std::string& named_by) {
  const std::string shown = base::escaped_name(dir);
  const std::string named = named_by == kDirectoryVariable ? named_by + "=" + shown : named_by + " " + shown;
  if (dir.empty()) return named_by + ": no directory named";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return named + ": " + (errno == ENOENT ? std::string("no such directory") : std::string(std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return named + ": not a directory";
  return "";
}

std::string card_file_in(const std::string& dir) {
  if (dir.empty()) return kCardFileName;
  // Both "cards" and "cards/" give "cards/CARD.DAT", and "/" gives "/CARD.DAT".
  return dir.back() == '/' ? dir + kCardFileName : dir + "/" + kCardFileName;
}

}  // namespace gs::app
