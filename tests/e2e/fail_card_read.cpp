// Preloaded into the program by the end-to-end tests (LD_PRELOAD): the n-th
// read of the card file (a file named CARD.DAT, counted over every
// descriptor of it, from the start of the process) fails as a failing disk
// fails it, with EIO; n is the number in GS_FAIL_CARD_READ (none when it is
// unset or 0).  Every other read goes through.  When GS_FAIL_CARD_READ_MARK
// names a file, the failing read leaves it behind, so that a test knows the
// fault was met.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "descriptor_name.h"

namespace {

long g_reads = 0;

// The read to fail, from the environment: 0 for none.
long read_to_fail() {
  static const long n = [] {
    const char* v = std::getenv("GS_FAIL_CARD_READ");
    return v ? std::strtol(v, nullptr, 10) : 0L;
  }();
  return n;
}

// Whether `fd` is open on a file whose name is CARD.DAT.
bool card_file(int fd) { return gs_preload::descriptor_name_ends_with(fd, "/CARD.DAT"); }

// Counts a read of `fd`; true when it is the one to fail (errno is then EIO).
bool fails(int fd) {
  if (read_to_fail() == 0 || !card_file(fd) || ++g_reads != read_to_fail()) return false;
  if (const char* mark = std::getenv("GS_FAIL_CARD_READ_MARK")) {
    const int m = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m >= 0) ::close(m);
  }
  errno = EIO;
  return true;
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  return fails(fd) ? -1 : real(fd, buf, n);
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return fails(fd) ? -1 : real(fd, buf, n, at);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off64_t at) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  return fails(fd) ? -1 : real(fd, buf, n, at);
}
