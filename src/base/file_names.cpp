/*
 * Works out where names lead and picks free names for files that are set aside. Resolving follows
 * the links of the last part by hand and leaves the directory to realpath, so the file itself need
 * not exist. Comparing two names prefers device and inode numbers and falls back to resolved paths
 * when either file cannot be examined.
 */
#include "base/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>

namespace gs::base {

namespace {

// At most this many links are followed, as the system's own limit on a name's
// links.
constexpr int kMaxLinks = 40;

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string resolved_path(const std::string& given) {
  std::string path = given;
  for (int links = 0; links < kMaxLinks; ++links) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    // A name that is not a link, or is not there, makes readlink fail, which ends the walk.
    if (n <= 0) break;
    const std::string to(target, static_cast<std::size_t>(n));
    // A relative target counts from the link's own directory: /a/b leading to ../c becomes
    // /a/../c, which realpath tidies below.
    path = to[0] == '/' ? to : directory_of(path) + "/" + to;
  }
  char* directory = ::realpath(directory_of(path).c_str(), nullptr);
  if (!directory) return path;
  std::string whole = directory;
  std::free(directory);
  const std::string name = last_part(path);
  // A path that ends in a slash or "." names the directory itself.
  if (name.empty() || name == ".") return whole;
  return (whole == "/" ? "" : whole) + "/" + name;
}

bool same_file_or_name(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return resolved_path(a) == resolved_path(b);
}

std::string_view file_kind_text(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

namespace {

// Uses lstat, so a link that leads nowhere still counts as taken.
bool name_taken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string kept_file_name(const std::string& target) {
  if (!name_taken(target + ".bak")) return target + ".bak";
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A time that cannot be read or written leaves the stamp empty: strftime
  // leaves the buffer undefined when the text does not fit.
  if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0) stamp[0] = '\0';
  std::string name = target + "." + stamp + ".bak";
  for (int n = 2; name_taken(name); ++n) name = target + "." + stamp + "-" + std::to_string(n) + ".bak";
  return name;
}

}  // namespace gs::base
