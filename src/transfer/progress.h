// How far an import has got, told while it runs.
#pragma once

#include <cstdint>
#include <cstdio>

namespace gs::transfer {

// An ImportProgress is where an import tells how far it has got: called with the bytes of the
// input read so far, now and then, and once with `done` at the end.
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  virtual void update(std::uint64_t bytes_read, bool done) = 0;
};

// A ProgressBar is a bar drawn on a terminal, redrawn in place whenever the share done moves
// by a percent ("importing [####----...] 42%"); the line is cleared at the
// end.  Nothing is drawn when the terminal is null.
class ProgressBar final : public ImportProgress {
 public:
  // `total` is the size of the input in bytes (0 when unknown: no bar).
  ProgressBar(std::FILE* terminal, std::uint64_t total) : out_(terminal), total_(total) {}
  void update(std::uint64_t bytes_read, bool done) override;

 private:
  std::FILE* out_;
  std::uint64_t total_;
  int shown_ = -1;
};

}  // namespace gs::transfer
