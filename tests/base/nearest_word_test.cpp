// The distance between two words, and the nearest known word to a mistyped
// one, as tables of words and what each gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/nearest_word.h"

namespace gs::base {
namespace {

struct Distance {
  std::string_view a, b;
  std::size_t distance;
};

TEST(NearestWord, TheDistanceCountsEachEditOnceAndATranspositionAsOne) {
  const std::vector<Distance> cases = {
      {"", "", 0},
      {"totals", "totals", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"total", "totals", 1},    // an insertion
      {"totalss", "totals", 1},  // a deletion
      {"tatals", "totals", 1},   // a substitution
      {"expot", "export", 1},
      {"--hepl", "--help", 1},  // a transposition
      {"ab", "ba", 1},
      {"abcd", "badc", 2},  // two transpositions
      {"ca", "abc", 3},     // no byte edited twice: not 2
      {"kitten", "sitting", 3},
      {"-x", "-C", 1},
      {"SPORT", "sport", 5},  // bytes as they are: no case folded
      {"xyzzy", "export", 5},
  };
  for (const Distance& d : cases) {
    EXPECT_EQ(edit_distance(d.a, d.b), d.distance) << d.a << " / " << d.b;
    EXPECT_EQ(edit_distance(d.b, d.a), d.distance) << d.b << " / " << d.a;
  }
}

struct Nearest {
  std::string_view word;
  std::optional<std::string> nearest;
};

TEST(NearestWord, NamesTheNearestOnlyWhenItIsNear) {
  const std::vector<std::string> commands = {"import", "export", "totals", "check", "rebuild", "--help", "--version"};
  const std::vector<Nearest> cases = {
      {"total", "totals"},           // 1 in 5
      {"expot", "export"},           // 1 in 5
      {"inport", "import"},          // 1 in 6
      {"--hepl", "--help"},          // a transposition in 6
      {"version", "--version"},      // 2 in 7
      {"chek", "check"},             // 1 in 4
      {"ceck", "check"},             // 1 in 4
      {"expr", std::nullopt},        // 2 in 4: more than a third
      {"tot", std::nullopt},         // 3 in 3
      {"x", std::nullopt},           // 1 would be more than a third
      {"xyzzy", std::nullopt},       // near nothing
      {"rebuilding", std::nullopt},  // 3 in 10: more than 2
      {"", std::nullopt},
      {"check", "check"},  // the word itself
  };
  for (const Nearest& n : cases) EXPECT_EQ(nearest_word(n.word, commands), n.nearest) << n.word;
}

TEST(NearestWord, TheFirstOfTheNearestWhenSeveralAreAsNear) {
  EXPECT_EQ(nearest_word("cart", {"card", "care", "cart"}), "cart") << "the nearer wins over the first";
  EXPECT_EQ(nearest_word("cars", {"card", "care", "cart"}), "card");
  EXPECT_EQ(nearest_word("cars", {"care", "card"}), "care");
  EXPECT_EQ(nearest_word("word", {}), std::nullopt);
  EXPECT_EQ(nearest_word("ab", {"-C"}), std::nullopt);
  EXPECT_EQ(nearest_word("abcdef", {"abcxyz", "abcdxy"}), "abcdxy") << "2 in 6 is near; 3 is not";
}

}  // namespace
}  // namespace gs::base
