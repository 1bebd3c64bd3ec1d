// Preloaded into the program by the end-to-end tests (LD_PRELOAD): the
// program is killed (SIGKILL) just before its Nth write to the card file or
// to its journal, N taken from GS_KILL_AT_WRITE, as a kill -9 or a power cut
// at that moment would stop it.  Every other write goes through, and so do
// all of them when GS_KILL_AT_WRITE is not set.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "descriptor_name.h"

namespace {

long g_writes = 0;

void kill_at_chosen_write(int fd) {
  static const long chosen = [] {
    const char* n = std::getenv("GS_KILL_AT_WRITE");
    return n ? std::strtol(n, nullptr, 10) : 0L;
  }();
  if (chosen <= 0) return;
  if (!gs_preload::descriptor_name_ends_with(fd, "CARD.DAT") &&
      !gs_preload::descriptor_name_ends_with(fd, "CARD.DAT-journal"))
    return;
  if (++g_writes == chosen) ::kill(::getpid(), SIGKILL);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  kill_at_chosen_write(fd);
  return ::syscall(SYS_write, fd, bytes, size);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  kill_at_chosen_write(fd);
  return ::syscall(SYS_pwrite64, fd, bytes, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
  kill_at_chosen_write(fd);
  return ::syscall(SYS_pwrite64, fd, bytes, size, offset);
}
