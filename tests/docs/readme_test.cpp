// README.md tells a new user what the program does now: the points that
// were found missing or wrong when it was tried as one would.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(Readme, SaysWhatANewUserMeets) {
  const std::string readme = gs::testing::read_file(std::string(GS_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty());
  struct Point {
    const char* text;
    const char* why;
  };
  const Point points[] = {
      {"it chooses nothing", "a letter moves the highlight, it does not choose"},
      {"in the main menu it ends the program at once", "Esc in the main menu"},
      {"`make run` starts it\nin the source tree", "where make run keeps CARD.DAT"},
      {"run `build/grandstand`", "how to keep the collection elsewhere"},
      {"sh scripts/setup.sh    # first", "setup comes first for installing"},
      {"-DGS_BUILD_TESTS=OFF", "an install build without GoogleTest"},
      {"empty (zero-byte) journal is normal", "the journal while running and after a kill"},
      {"type `reset`", "the terminal after kill -9"},
      {"80 × 25 or larger shows all of it", "the whole display at 80 x 25"},
      {"line of a window's frame, is out of view", "an 80 x 24 terminal works, the frame's bottom line out of view"},
      {"`ESCDELAY`", "the Esc wait on a slow link"},
      {"`TERM=dumb`", "a terminal that cannot move its cursor"},
  };
  for (const Point& p : points) EXPECT_NE(readme.find(p.text), std::string::npos) << p.why;
  // What was wrong before is gone.
  EXPECT_EQ(readme.find("| letters | choose a menu item"), std::string::npos);
  EXPECT_EQ(readme.find("(Esc closes it)"), std::string::npos);
  EXPECT_EQ(readme.find("make the window one row taller"), std::string::npos);
}

}  // namespace
