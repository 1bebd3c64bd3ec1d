#include "base/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/own_files.h"

namespace gs::base {

namespace {

// How many random names are tried before a directory is taken to have no
// room for one more (as mkstemp gives up).
constexpr int MAX_TRIES = 100;

constexpr std::string_view RANDOM_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// RANDOM_PART_LENGTH letters and digits from the system's random source,
// each as likely as any other; false, with errno, when there is none.
bool random_part(std::string& part) {
  part.clear();
  while (part.size() < RANDOM_PART_LENGTH) {
    unsigned char bytes[RANDOM_PART_LENGTH * 2];
    const ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Bytes past the largest multiple of the alphabet's size are passed
    // over, so that no letter comes more often than another.
    constexpr unsigned USABLE = 256 - 256 % RANDOM_LETTERS.size();
    for (ssize_t i = 0; i < n && part.size() < RANDOM_PART_LENGTH; ++i)
      if (bytes[i] < USABLE) part += RANDOM_LETTERS[bytes[i] % RANDOM_LETTERS.size()];
  }
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` still leads to the open file `fd` itself (no link on the
// way taken for the file).
bool name_leads_to(const std::string& path, int fd) {
  struct stat named{}, opened{};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && same_file(named, opened);
}

void close_quietly(int& fd) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
}

}  // namespace

bool is_random_part(std::string_view text) {
  if (text.size() != RANDOM_PART_LENGTH) return false;
  for (const char c : text)
    if (RANDOM_LETTERS.find(c) == std::string_view::npos) return false;
  return true;
}

std::string path_in(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  return directory + (directory.back() == '/' ? "" : "/") + std::string(name);
}

int open_new_file(const std::string& path, mode_t mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

NewFile::~NewFile() { remove(); }

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      held_(std::exchange(other.held_, -1)),
      error_(other.error_),
      own_file_(std::move(other.own_file_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    held_ = std::exchange(other.held_, -1);
    error_ = other.error_;
    own_file_ = std::move(other.own_file_);
  }
  return *this;
}

bool NewFile::create(const std::string& directory, std::string_view prefix, std::string_view suffix, mode_t mode) {
  remove();
  error_ = 0;
  own_file_.clear();
  for (int tries = 0; tries < MAX_TRIES; ++tries) {
    std::string part;
    if (!random_part(part)) {
      error_ = errno;
      return false;
    }
    const std::string path = path_in(directory, std::string(prefix) + part + std::string(suffix));
    int fd = open_new_file(path, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error_ = errno;
      return false;
    }
    // Locked, and still under its name: a cleaner that took the file for
    // one left behind, between its making and its lock, has removed it,
    // and another name is tried.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !name_leads_to(path, fd)) {
      if (name_leads_to(path, fd)) ::unlink(path.c_str());
      close_quietly(fd);
      continue;
    }
    if (std::string own = own_file_opened(fd); !own.empty()) {
      // Never written to, and never removed: the name leads to a file that
      // is not the program's to remove.
      close_quietly(fd);
      own_file_ = std::move(own);
      return false;
    }
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0) {
      error_ = errno;
      ::unlink(path.c_str());
      close_quietly(fd);
      return false;
    }
    path_ = path;
    fd_ = fd;
    held_ = held;
    return true;
  }
  error_ = EEXIST;
  return false;
}

int NewFile::release_fd() { return std::exchange(fd_, -1); }

int NewFile::close_writing() {
  if (fd_ < 0) return 0;
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

bool NewFile::named() const { return held_ >= 0 && name_leads_to(path_, held_); }

int NewFile::place_over(const std::string& to) {
  if (held_ < 0) return EBADF;
  if (!named()) return ENOENT;
  if (::rename(path_.c_str(), to.c_str()) != 0) return errno;
  close_all();
  return 0;
}

int NewFile::place_new(const std::string& to) {
  if (held_ < 0) return EBADF;
  if (!named()) return ENOENT;
  if (::link(path_.c_str(), to.c_str()) == 0) {
    ::unlink(path_.c_str());
    close_all();
    return 0;
  }
  const int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return error;
  // No hard links here (a FAT file system): a rename that fails rather
  // than replace a name that is there.
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    close_all();
    return 0;
  }
  return errno == EINVAL ? error : errno;
}

void NewFile::remove() {
  if (named()) ::unlink(path_.c_str());
  close_all();
}

void NewFile::leave() { close_all(); }

void NewFile::close_all() {
  close_quietly(fd_);
  close_quietly(held_);
}

void remove_left_behind(const std::string& directory, const std::function<bool(std::string_view name)>& left_behind) {
  const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::vector<std::string> names;
  const int listing = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr) {
    while (const dirent* e = ::readdir(d))
      if (left_behind(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(d);
  } else if (listing >= 0) {
    ::close(listing);
  }
  for (const std::string& name : names) {
    // Only a regular file is opened (never a device, a FIFO or a link);
    // it is removed while its lock is held, and only while the name still
    // leads to the file that was looked at.
    struct stat before{}, opened{}, after{};
    if (::fstatat(dir, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) continue;
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && same_file(before, opened) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(after, opened))
      ::unlinkat(dir, name.c_str(), 0);
    close_quietly(fd);
  }
  ::close(dir);
}

bool PrivateDirectory::create(const std::string& directory, std::string_view prefix) {
  remove();
  error_ = 0;
  for (int tries = 0; tries < MAX_TRIES; ++tries) {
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
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    // Whatever the umask took away, the owner may use it and nobody else.
    if (fd < 0 || ::fstat(fd, &st) != 0 || ::fchmod(fd, 0700) != 0) {
      error_ = errno;
      close_quietly(fd);
      ::rmdir(path.c_str());
      return false;
    }
    close_quietly(fd);
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
  }
  error_ = EEXIST;
  return false;
}

void PrivateDirectory::remove() {
  if (path_.empty()) return;
  const std::string path = std::exchange(path_, "");
  const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  struct stat st{};
  if (::fstat(dir, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
    ::close(dir);
    return;
  }
  std::vector<std::string> names;
  const int listing = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  } else if (listing >= 0) {
    ::close(listing);
  }
  // A link inside is removed as a link: what it leads to stays.
  for (const std::string& name : names) ::unlinkat(dir, name.c_str(), 0);
  ::close(dir);
  struct stat now{};
  if (::lstat(path.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) ::rmdir(path.c_str());
}

}  // namespace gs::base
