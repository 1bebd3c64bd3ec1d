// The nearest of a few known words to a mistyped one: the one rule by which
// a message names what the user may have meant (a command, an option, a
// column), and names nothing when no known word is near.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::base {

// Gives the Damerau-Levenshtein distance of `a` and `b` in its optimal string
// alignment form: the fewest single-byte insertions, deletions, substitutions
// and transpositions of two neighbouring bytes that make `a` into `b`, no
// byte being edited twice.  Bytes are compared as they are, so the words are
// meant to be ASCII and of the same case.
std::size_t edit_distance(std::string_view a, std::string_view b);

// Gives the candidate nearest to `word` by edit_distance(), when that
// distance is at most 2 and at most a third of the word's length; the first
// of the nearest when several are as near.  Nothing when no candidate is that
// near, so that a word near nothing is not answered with a guess.
std::optional<std::string> nearest_word(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace gs::base
