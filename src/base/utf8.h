// Reading UTF-8 one character at a time, strictly.
#pragma once

#include <cstddef>
#include <string_view>

namespace gs::base {

// Decodes the UTF-8 character at `i` of `s` into `cp` and moves `i` past it;
// false, `i` left where it was, when the bytes there are not valid UTF-8 (a
// stray continuation byte, a cut sequence, an overlong form, a surrogate or
// a value beyond U+10FFFF).
bool decode_utf8(std::string_view s, std::size_t& i, char32_t& cp);

}  // namespace gs::base
