// The distance between two words and the word a slip most likely meant, as
// tables of words and what they give.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/nearest_word.h"

namespace gs::base {
namespace {

TEST(NearestWord, TheDistanceCountsEditsAndSwapsOfNeighbours) {
  struct Case {
    std::string_view a, b;
    std::size_t distance;
  };
  const Case cases[] = {
      {"", "", 0},          {"", "NAME", 4},        {"NAME", "", 4},      {"NAME", "NAME", 0},    {"NAMES", "NAME", 1},
      {"NAME", "NAMES", 1}, {"NAME", "GAME", 1},    {"NMAE", "NAME", 1},  {"SPROT", "SPORT", 1},  {"VALEU", "VALUE", 1},
      {"CA", "ABC", 3},     {"POS", "POSITION", 5}, {"NOTES", "NAME", 3}, {"TOTAL", "TOTALS", 1}, {"ab", "ba", 1},
      {"abc", "cab", 2},    {"\xC3\xA9", "e", 2},  // by bytes: é is two of them
  };
  for (const Case& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST(NearestWord, OnlyANearWordIsNamedAndTheFirstAmongEquals) {
  const std::vector<std::string> fields{"SPORT", "NAME", "TEAM", "POSITION", "YEAR", "BRAND", "VALUE"};
  struct Case {
    std::string_view word;
    std::optional<std::string> nearest;
  };
  const Case cases[] = {
      {"SPORTS", "SPORT"},     {"SPROT", "SPORT"},      {"NMAE", "NAME"},
      {"POSITON", "POSITION"}, {"POSTION", "POSITION"}, {"POSITOIN", "POSITION"},
      {"BRND", "BRAND"},       {"YEARS", "YEAR"},       {"POSTIONS", "POSITION"},  // two edits in eight letters
      {"NAM", "NAME"},                                                             // one edit in three letters: a third
      {"NA", std::nullopt},                                                        // two edits in two letters
      {"NOTES", std::nullopt}, {"POS", std::nullopt},   {"YR", std::nullopt},
      {"A", std::nullopt},     {"", std::nullopt},      {"SPRTSS", std::nullopt},  // three edits
      {"NAME", "NAME"},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_word(c.word, fields), c.nearest) << c.word;
  // Two candidates at one edit: the first is named.
  EXPECT_EQ(nearest_word("TEAMS", {"TEAMX", "TEAM"}), "TEAMX");
  EXPECT_EQ(nearest_word("TEAMS", {"TEAM", "TEAMX"}), "TEAM");
  EXPECT_EQ(nearest_word("WORD", {}), std::nullopt);
}

}  // namespace
}  // namespace gs::base
