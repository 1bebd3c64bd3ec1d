// Preloaded into the program by the end-to-end tests (LD_PRELOAD): the sync
// of a journal that has just been emptied fails as a failing disk would fail
// it.  The engine empties the journal when a change is committed, so this is
// a failure after the commit point: the change is in the card file, and the
// disk has not confirmed that it is kept.  Every other sync goes through.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "descriptor_name.h"

namespace {

// Whether `fd` is an empty file whose name ends in "-journal".
bool emptied_journal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
  return gs_preload::descriptor_name_ends_with(fd, "-journal");
}

int sync_or_fail(long call, int fd) {
  if (emptied_journal(fd)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(call, fd));
}

}  // namespace

extern "C" int fsync(int fd) { return sync_or_fail(SYS_fsync, fd); }
extern "C" int fdatasync(int fd) { return sync_or_fail(SYS_fdatasync, fd); }
