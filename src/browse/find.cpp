#include "browse/find.h"

#include <array>
#include <cstdint>

#include "screen/picture.h"
#include "terminal/cp437.h"

namespace gs::browse {

namespace {

// Gives the byte find compares for a byte of a text: capitals and small letters
// alike, the code page's accented pairs among them.
char fold_for_find(char c) { return static_cast<char>(terminal::cp437_capital(static_cast<std::uint8_t>(c))); }

// Tells whether `c` is a character a number can show as through its list
// picture.
constexpr bool number_character(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ' ' || c == '*';
}

}  // namespace

CardFinder::CardFinder(std::string_view text) : folded_(text) {
  may_be_number_ = true;
  for (char& c : folded_) {
    c = fold_for_find(c);
    if (!number_character(c)) may_be_number_ = false;
  }
}

bool CardFinder::matches(const data::CardRecord& card) const {
  const std::string_view needle(folded_);
  for (const data::Field* f : data::kCardFields) {
    if (f->type == data::FieldType::String) {
      std::array<char, kFindLimit> folded{};
      std::size_t n = static_cast<std::size_t>(f->width);
      const auto* bytes = card.bytes.data() + f->offset;
      while (n > 0 && bytes[n - 1] == ' ') --n;
      if (n < needle.size()) continue;
      for (std::size_t i = 0; i < n; ++i) folded[i] = fold_for_find(static_cast<char>(bytes[i]));
      if (std::string_view(folded.data(), n).find(needle) != std::string_view::npos) return true;
    } else if (may_be_number_) {
      const std::string shown = screen::format_number(row_picture(*f), card.units(*f), f->decimals);
      std::string_view s(shown);
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      if (s.find(needle) != std::string_view::npos) return true;
    }
  }
  return false;
}

}  // namespace gs::browse
