// A scratch directory for fuzz targets whose input is a file: made once per
// process (on /dev/shm when there is one) and removed with what it holds
// when the process ends.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace gs::fuzz {

inline const std::string& scratch_dir() {
  // Held on the heap and never freed: the clean-up at exit still needs it
  // after the static objects are gone.
  static const std::string* const dir = [] {
    struct stat st {};
    std::string templ = std::string(::stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp") + "/grandstand-fuzz-XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    auto* made = new std::string(templ);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return made;
  }();
  return *dir;
}

// Writes the input as the whole of the file at `path`.
inline void write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace gs::fuzz
