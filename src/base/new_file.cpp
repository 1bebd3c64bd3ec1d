#include "base/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/file_system.h"
#include "base/own_files.h"

namespace gs::base {

namespace {

// This many random names are tried before a directory is taken to have no room
// for one more (as mkstemp gives up).
constexpr int kMaxTries = 100;

constexpr std::string_view kRandomLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Puts into `part` kRandomPartLength letters and digits from the system's
// random source, each as likely as any other; gives false, with errno, when
// there is none.
bool random_part(std::string& part) {
  part.clear();
  while (part.size() < kRandomPartLength) {
    unsigned char bytes[kRandomPartLength * 2];
    const ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Bytes past the largest multiple of the alphabet's size are passed
    // over, so that no letter comes more often than another.
    constexpr unsigned kUsable = 256 - 256 % kRandomLetters.size();
    for (ssize_t i = 0; i < n && part.size() < kRandomPartLength; ++i)
      if (bytes[i] < kUsable) part += kRandomLetters[bytes[i] % kRandomLetters.size()];
  }
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Tells whether `path` still leads to the open file `fd` itself (no link on the
// way taken for the file).
bool name_leads_to(const std::string& path, int fd) {
  struct stat named {
  }, opened{};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && same_file(named, opened);
}

// Closes a directory's listing, and the descriptor it was opened on: a
// listing only read has nothing to tell by its close.
struct CloseListing {
  void operator()(DIR* listing) const { static_cast<void>(::closedir(listing)); }
};

// Gives the names in the directory open as `dir`, read through a descriptor of
// its own (the listing closes it).
template <class Keep>
std::vector<std::string> names_in(int dir, const Keep& keep) {
  std::vector<std::string> names;
  FileDescriptor listed(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!listed) return names;
  const std::unique_ptr<DIR, CloseListing> listing(::fdopendir(listed.get()));
  if (!listing) return names;
  static_cast<void>(listed.release());  // the listing's now: it closes the descriptor
  while (const dirent* e = ::readdir(listing.get()))
    if (keep(std::string_view(e->d_name))) names.emplace_back(e->d_name);
  return names;
}

}  // namespace

bool is_random_part(std::string_view text) {
  if (text.size() != kRandomPartLength) return false;
  for (const char c : text)
    if (kRandomLetters.find(c) == std::string_view::npos) return false;
  return true;
}

std::string path_in(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  return directory + (directory.back() == '/' ? "" : "/") + std::string(name);
}

int open_new_file(const std::string& path, mode_t mode, bool read_too) {
  return ::open(path.c_str(), (read_too ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                mode);
}

NewFile::~NewFile() { remove(); }

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      held_(std::move(other.held_)),
      error_(other.error_),
      own_file_(std::move(other.own_file_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
    held_ = std::move(other.held_);
    error_ = other.error_;
    own_file_ = std::move(other.own_file_);
  }
  return *this;
}

bool NewFile::create(const std::string& directory, std::string_view prefix, std::string_view suffix, mode_t mode,
                     bool read_too) {
  remove();
  error_ = 0;
  own_file_.clear();
  for (int tries = 0; tries < kMaxTries; ++tries) {
    std::string part;
    if (!random_part(part)) {
      error_ = errno;
      return false;
    }
    const std::string path = path_in(directory, std::string(prefix) + part + std::string(suffix));
    FileDescriptor fd(open_new_file(path, mode, read_too));
    if (!fd) {
      if (errno == EEXIST) continue;
      error_ = errno;
      return false;
    }
    // The file must be locked, and still under its name: a cleaner that took
    // the file for one left behind, between its making and its lock, has
    // removed it, and another name is tried.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !name_leads_to(path, fd.get())) {
      if (name_leads_to(path, fd.get())) file_system().unlink(path).ignore();
      continue;
    }
    if (std::string own = own_file_opened(fd.get()); !own.empty()) {
      // The file is never written to, and never removed: the name leads to a
      // file that is not the program's to remove.
      own_file_ = std::move(own);
      return false;
    }
    FileDescriptor held(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!held) {
      error_ = errno;
      file_system().unlink(path).ignore();
      return false;
    }
    path_ = path;
    fd_ = std::move(fd);
    held_ = std::move(held);
    return true;
  }
  error_ = EEXIST;
  return false;
}

int NewFile::release_fd() { return fd_.release(); }

Outcome NewFile::close_writing() { return fd_.close(); }

Outcome NewFile::sync() {
  if (!held_) return Outcome::failure(EBADF, std::strerror(EBADF));
  // The descriptor held tells the same open file as the one written to.
  return file_system().sync(held_.get());
}

bool NewFile::named() const { return held_ && name_leads_to(path_, held_.get()); }

namespace {

Outcome failure_of(int error) { return Outcome::failure(error, std::strerror(error)); }

}  // namespace

Outcome NewFile::place_over(const std::string& to) {
  if (!held_) return failure_of(EBADF);
  if (!named()) return failure_of(ENOENT);
  if (Outcome renamed = file_system().rename(path_, to); !renamed) return renamed;
  close_all();
  return {};
}

Outcome NewFile::place_new(const std::string& to) {
  if (!held_) return failure_of(EBADF);
  if (!named()) return failure_of(ENOENT);
  const Outcome linked = file_system().link(path_, to);
  if (linked) {
    file_system().unlink(path_).ignore();
    close_all();
    return {};
  }
  const int error = linked.code();
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return linked;
  // There are no hard links here (a FAT file system): a rename is used that
  // fails rather than replace a name that is there.
  const Outcome renamed = file_system().rename_new(path_, to);
  if (renamed) {
    close_all();
    return {};
  }
  return renamed.code() == EINVAL ? linked : renamed;
}

Result<FileDescriptor> NewFile::take_nameless() {
  if (!held_) return failure_of(EBADF);
  if (!named()) return failure_of(ENOENT);
  if (Outcome removed = file_system().unlink(path_); !removed) return removed;
  held_.reset();
  return std::move(fd_);
}

Outcome NewFile::discard() {
  Outcome removed;
  if (named()) removed = file_system().unlink(path_);
  close_all();
  return removed;
}

void NewFile::remove() { discard().ignore(); }

void NewFile::leave() { close_all(); }

void NewFile::close_all() {
  fd_.reset();
  held_.reset();
}

void remove_left_behind(const std::string& directory, const std::function<bool(std::string_view name)>& left_behind) {
  const FileDescriptor opened_dir(
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened_dir) return;
  const int dir = opened_dir.get();
  const std::vector<std::string> names = names_in(dir, left_behind);
  for (const std::string& name : names) {
    // Only a regular file is opened (never a device, a FIFO or a link);
    // it is removed while its lock is held, and only while the name still
    // leads to the file that was looked at.
    struct stat before {
    }, opened{}, after{};
    if (::fstatat(dir, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) continue;
    const FileDescriptor fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) continue;
    if (::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) && same_file(before, opened) &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(after, opened))
      file_system().unlink_in(dir, name).ignore();  // what stays is tried again the next time
  }
}

bool PrivateDirectory::create(const std::string& directory, std::string_view prefix) {
  remove().ignore();  // a directory made before is dropped, as its owner drops it
  error_ = 0;
  for (int tries = 0; tries < kMaxTries; ++tries) {
    std::string part;
    if (!random_part(part)) {
      error_ = errno;
      return false;
    }
    const std::string path = path_in(directory, std::string(prefix) + part);
    if (::mkdir(path.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      error_ = errno;
      return false;
    }
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // Whatever the umask took away, the owner may use it and nobody else.
    if (!fd || ::fstat(fd.get(), &st) != 0 || ::fchmod(fd.get(), 0700) != 0) {
      error_ = errno;
      // The directory is empty, and made a moment ago: a removal that fails
      // leaves an empty directory that nobody can put anything in.
      file_system().remove_directory(path).ignore();
      return false;
    }
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
  }
  error_ = EEXIST;
  return false;
}

Outcome PrivateDirectory::remove() {
  if (path_.empty()) return {};
  const std::string path = std::exchange(path_, "");
  Outcome removed;
  {
    const FileDescriptor dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The directory is gone, or its name is taken by something that is not a
    // directory of its own.
    if (!dir) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Outcome{} : failure_of(errno);
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) return failure_of(errno);
    if (st.st_dev != device_ || st.st_ino != inode_) return {};
    const std::vector<std::string> names = names_in(dir.get(),
                                                    [](std::string_view name) { return name != "." && name != ".."; });
    // A link inside is removed as a link: what it leads to stays.
    for (const std::string& name : names)
      if (Outcome unlinked = file_system().unlink_in(dir.get(), name); !unlinked && removed) removed = unlinked;
  }
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0) return errno == ENOENT ? removed : failure_of(errno);
  if (now.st_dev != device_ || now.st_ino != inode_) return removed;
  if (Outcome gone = file_system().remove_directory(path); !gone && removed) removed = gone;
  return removed;
}

}  // namespace gs::base
