/*
 * Puts a log in front of the file system's calls: each override describes its call to record,
 * which appends it and decides whether it goes on to the base class. A failure from record is
 * returned at once, so the disk stays untouched. One counter runs over calls of every kind, in the
 * order they arrive.
 */
#include "support/recorded_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

namespace gs::testing {

namespace {

// The name the open file `fd` has now.
std::string path_of(int fd) {
  char target[4096];
  // The kernel's link for a descriptor follows renames, so a file synced after a rename is logged
  // under its new name.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // readlink adds no terminating zero, so the length must come from n; a failed lookup gives an
  // empty name.
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

base::Outcome RecordedFileSystem::record(Call call) {
  calls_.push_back(std::move(call));
  // The call is already in the list, so its number is size minus one: after fail_call(2, e) the
  // third call fails, yet still shows in calls(). The default -1 matches nothing, as the size is
  // at least 1 here.
  if (static_cast<int>(calls_.size()) - 1 == failing_) return base::Outcome::failure(error_, std::strerror(error_));
  return {};
}

base::Outcome RecordedFileSystem::sync(int fd) {
  struct stat st {};
  // When fstat fails the call is logged as a file's sync, not a directory's.
  const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  if (base::Outcome failed = record({"sync", path_of(fd), "", directory}); !failed) return failed;
  return FileSystem::sync(fd);
}

base::Outcome RecordedFileSystem::rename(const std::string& from, const std::string& to) {
  if (base::Outcome failed = record({"rename", from, to, false}); !failed) return failed;
  return FileSystem::rename(from, to);
}

base::Outcome RecordedFileSystem::rename_new(const std::string& from, const std::string& to) {
  if (base::Outcome failed = record({"rename_new", from, to, false}); !failed) return failed;
  return FileSystem::rename_new(from, to);
}

base::Outcome RecordedFileSystem::link(const std::string& from, const std::string& to) {
  if (base::Outcome failed = record({"link", from, to, false}); !failed) return failed;
  return FileSystem::link(from, to);
}

base::Outcome RecordedFileSystem::unlink(const std::string& path) {
  if (base::Outcome failed = record({"unlink", path, "", false}); !failed) return failed;
  return FileSystem::unlink(path);
}

base::Outcome RecordedFileSystem::unlink_in(int directory, const std::string& name) {
  if (base::Outcome failed = record({"unlink", path_of(directory) + "/" + name, "", false}); !failed) return failed;
  return FileSystem::unlink_in(directory, name);
}

base::Outcome RecordedFileSystem::remove_directory(const std::string& path) {
  if (base::Outcome failed = record({"rmdir", path, "", false}); !failed) return failed;
  return FileSystem::remove_directory(path);
}

std::string call_text(const RecordedFileSystem::Call& call) {
  std::string text = call.what + (call.directory ? " directory " : " ") + call.path;
  if (!call.to.empty()) text += " -> " + call.to;
  return text;
}

}  // namespace gs::testing
