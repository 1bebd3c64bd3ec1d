#include "base/file_descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gs::base {

void FileDescriptor::reset(int fd) {
  // Linux releases a descriptor even when its close fails (EINTR too), so
  // it is never closed twice.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

Outcome FileDescriptor::close() {
  if (fd_ < 0) return {};
  if (::close(std::exchange(fd_, -1)) == 0) return {};
  const int error = errno;
  return Outcome::failure(error, std::strerror(error));
}

}  // namespace gs::base
