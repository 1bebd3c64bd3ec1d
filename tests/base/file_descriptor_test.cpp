// A descriptor owned by a type: closed once when its owner goes, moved to a
// new owner without a close, handed over by release, closed on request
// with the close's outcome.
#include "base/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace gs::base {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The two ends of a new pipe, each owned.
struct Pipe {
  FileDescriptor read_end, write_end;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
};

TEST(FileDescriptor, ClosedOnceWhenItsOwnerGoesAndMovedWithoutAClose) {
  Pipe pipe;
  const int fd = pipe.read_end.get();
  {
    FileDescriptor moved(std::move(pipe.read_end));
    EXPECT_FALSE(pipe.read_end.valid());
    EXPECT_EQ(moved.get(), fd);
    EXPECT_TRUE(is_open(fd));
    FileDescriptor assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.get(), fd);
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(FileDescriptor, ReleaseHandsItOverAndCloseTellsItsOutcome) {
  Pipe pipe;
  int handed = -1;
  {
    FileDescriptor owner(std::move(pipe.read_end));
    handed = owner.release();
    EXPECT_EQ(owner.get(), -1);
  }
  EXPECT_TRUE(is_open(handed));
  EXPECT_EQ(::close(handed), 0);
  const int fd = pipe.write_end.get();
  EXPECT_TRUE(pipe.write_end.close().ok());
  EXPECT_FALSE(is_open(fd));
  EXPECT_TRUE(pipe.write_end.close().ok()) << "nothing held: nothing to close";
  FileDescriptor bad(1 << 20);  // no such descriptor
  const Outcome closed = bad.close();
  EXPECT_EQ(closed.code(), EBADF);
  EXPECT_FALSE(bad.valid());
}

}  // namespace
}  // namespace gs::base
