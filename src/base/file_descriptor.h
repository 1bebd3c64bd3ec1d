// A file descriptor the program owns: closed once, when its owner is
// dropped or closes it, never copied (moved, the new owner closes it).
// release() hands the descriptor over to a new owner (a stdio stream, a
// library) that closes it itself.
#pragma once

#include <utility>

#include "base/outcome.h"

namespace gs::base {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes `fd` (-1: none) to close.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  // The descriptor (-1 when there is none); it stays this owner's.
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Hands the descriptor over: its new owner closes it; this one holds none.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, without a word (a close whose
  // failure changes nothing the caller can do), and takes `fd` instead.
  void reset(int fd = -1);
  // Closes the descriptor now: success (also when there was none), or the
  // error number the close gave.  None is held afterwards either way.
  Outcome close();

 private:
  int fd_ = -1;
};

}  // namespace gs::base
