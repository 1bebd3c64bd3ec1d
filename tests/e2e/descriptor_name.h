// For the preloaded test libraries: what a descriptor is open on, by name.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace gs_preload {

// Whether `fd` is open on a file whose path (as /proc tells it) ends with
// `ending`; false when the descriptor cannot be looked at.
inline bool descriptor_name_ends_with(int fd, const char* ending) {
  char link[64], name[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, name, sizeof name - 1);
  const auto length = static_cast<ssize_t>(std::strlen(ending));
  if (n < length) return false;
  name[n] = '\0';
  return std::strcmp(name + n - length, ending) == 0;
}

}  // namespace gs_preload
