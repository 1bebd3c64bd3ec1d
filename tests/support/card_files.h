// Small card files for tests, and ways to change one from outside, as
// another program, a bad copy or a hostile sender would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gs::testing {

// Makes a card file of `cards` cards (sports Golf and Hockey in turn, names
// "Player 0" ..., years from 1950, values 0, 1.00 ...) and closes it.
void make_card_file(const std::string& path, int cards);

// Runs SQL on a card file directly, as another program would (its own
// connection, no checks).  False, with a test failure, when the SQL fails.
bool poke(const std::string& path, const std::string& sql);

// Overwrites bytes of a file in place, at `offset`.
void patch_file(const std::string& path, std::int64_t offset, const std::string& bytes);

// The code that OPEN reports for the file, the file closed again afterwards.
int open_code(const std::string& path);

// One file prepared in a fresh directory and the code OPEN must report for
// it: `prepare` makes the file at `path` (or names another path).
struct OpenCase {
  const char* name;
  std::function<void(const std::string& dir, std::string& path)> prepare;
  int code;
};

// Prepares each case in a directory of its own and checks OPEN's code.
void expect_open_codes(const std::vector<OpenCase>& cases);

}  // namespace gs::testing
