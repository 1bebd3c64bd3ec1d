// The import's progress bar: drawn in place as the share read moves by a
// percent, and blanked at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "transfer/progress.h"

namespace gs::transfer {
namespace {

struct Step {
  std::uint64_t bytes_read;
  bool done;
  std::string drawn;  // what this update writes to the terminal
};

std::string bar(int hashes, const char* percent) {
  return "\rimporting [" + std::string(static_cast<std::size_t>(hashes), '#') +
         std::string(static_cast<std::size_t>(40 - hashes), '-') + "] " + percent;
}

// Runs the updates on a bar over `total` bytes, checking what each one draws.
void run_steps(std::uint64_t total, const std::vector<Step>& steps) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* terminal = open_memstream(&text, &size);
  ASSERT_NE(terminal, nullptr);
  ProgressBar progress(terminal, total);
  std::size_t seen = 0;
  for (const Step& s : steps) {
    progress.update(s.bytes_read, s.done);
    std::fflush(terminal);
    EXPECT_EQ(std::string(text + seen, size - seen), s.drawn) << "after " << s.bytes_read << (s.done ? ", done" : "");
    seen = size;
  }
  std::fclose(terminal);
  std::free(text);
}

TEST(ProgressBar, RedrawsOnlyWhenThePercentMovesAndBlanksItsLineAtTheEnd) {
  run_steps(200, {
                     {0, false, bar(0, "  0%")},
                     {1, false, ""},
                     {100, false, bar(20, " 50%")},
                     {101, false, ""},
                     {199, false, bar(39, " 99%")},
                     {300, false, bar(40, "100%")},
                     {300, true, "\r" + std::string(60, ' ') + "\r"},
                 });
}

TEST(ProgressBar, DrawsNothingWhenTheSizeIsUnknownOrNothingWasShown) {
  run_steps(0, {{0, false, ""}, {500, false, ""}, {500, true, ""}});
  run_steps(100, {{100, true, ""}});
  // Without a terminal the bar writes nowhere (a write would crash here).
  ProgressBar no_terminal(nullptr, 100);
  no_terminal.update(50, false);
  no_terminal.update(100, true);
}

}  // namespace
}  // namespace gs::transfer
