/*
 * Wraps the system calls that sync, rename, link and remove files, turning each result into an
 * Outcome. Callers reach them through file_system(), which gives the replacement in use or else
 * the one real object.
 */
#include "base/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_descriptor.h"

namespace gs::base {

namespace {

// Gives the failure that errno tells for the system call that just failed.
Outcome system_failure() {
  // Saved first, since a later library call may change errno.
  const int error = errno;
  return Outcome::failure(error, std::strerror(error));
}

Outcome told(int rc) { return rc == 0 ? Outcome{} : system_failure(); }

FileSystem& system_calls() {
  static FileSystem real;
  return real;
}

// Null means the system's own calls. It is a plain pointer, so the replacement must outlive its
// use.
FileSystem* g_in_use = nullptr;

}  // namespace

Outcome FileSystem::sync(int fd) { return told(::fsync(fd)); }

Outcome FileSystem::rename(const std::string& from, const std::string& to) {
  return told(::rename(from.c_str(), to.c_str()));
}

Outcome FileSystem::rename_new(const std::string& from, const std::string& to) {
  return told(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

Outcome FileSystem::link(const std::string& from, const std::string& to) {
  return told(::link(from.c_str(), to.c_str()));
}

Outcome FileSystem::unlink(const std::string& path) { return told(::unlink(path.c_str())); }

// The flag 0 makes unlinkat refuse a directory.
Outcome FileSystem::unlink_in(int directory, const std::string& name) {
  return told(::unlinkat(directory, name.c_str(), 0));
}

Outcome FileSystem::remove_directory(const std::string& path) { return told(::rmdir(path.c_str())); }

FileSystem& file_system() { return g_in_use ? *g_in_use : system_calls(); }

// Replacements may be nested, but must end in reverse order for the right one to come back.
FileSystemReplaced::FileSystemReplaced(FileSystem& replacement) : previous_(g_in_use) { g_in_use = &replacement; }

FileSystemReplaced::~FileSystemReplaced() { g_in_use = previous_; }

Outcome sync_directory(const std::string& directory) {
  // The open goes straight to the system; a replacement sees only the sync.
  const FileDescriptor dir(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return system_failure();
  return file_system().sync(dir.get());
}

Outcome sync_directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return sync_directory("");
  // "/b" gives "/", where cutting at the slash would give the empty name, meaning the current
  // directory.
  return sync_directory(slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace gs::base
