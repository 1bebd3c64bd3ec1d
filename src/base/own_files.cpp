#include "base/own_files.h"

#include <sys/stat.h>

#include <utility>

#include "base/escaped_names.h"
#include "base/file_names.h"

namespace gs::base {

namespace {

// The list is held in a function so that a file object built during static
// initialisation can ask before this unit's statics exist.
std::vector<OwnFile>& registry() {
  static std::vector<OwnFile> files;
  return files;
}

std::string described(const OwnFile& file) { return file.what + " " + escaped_name(file.path); }

}  // namespace

void set_own_files(std::vector<OwnFile> files) { registry() = std::move(files); }
const std::vector<OwnFile>& own_files() { return registry(); }

std::string own_file_at(const std::string& path) {
  for (const OwnFile& file : registry())
    if (same_file_or_name(path, file.path)) return described(file);
  return "";
}

std::string own_file_opened(int fd) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return "";
  for (const OwnFile& file : registry()) {
    struct stat st {};
    if (::stat(file.path.c_str(), &st) == 0 && st.st_dev == opened.st_dev && st.st_ino == opened.st_ino)
      return described(file);
  }
  return "";
}

}  // namespace gs::base
