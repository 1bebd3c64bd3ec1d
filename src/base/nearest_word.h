// The word a slip of the keys most likely meant: the nearest of a list of
// words when it is near enough to be the one meant, and none when it is not.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::base {

// Gives the Damerau-Levenshtein distance between `a` and `b`, by bytes, in
// its optimal-string-alignment form: the fewest bytes put in, taken out or
// changed, and of neighbouring bytes swapped, that make `b` of `a`, no
// byte edited twice.
std::size_t edit_distance(std::string_view a, std::string_view b);

// Gives the candidate nearest to `word` by edit_distance() when that
// distance is at most 2 and at most a third of the word's length, the
// first in the list among equals; none when no candidate is that near.
std::optional<std::string> nearest_word(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace gs::base
