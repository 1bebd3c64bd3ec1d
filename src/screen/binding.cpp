/*
 * Converts bound variables to display text and back. Each ops table casts the untyped object
 * pointer to one concrete type, so table and object must match; the binding's kind then decides
 * whether format_var and store_var go through text or through scaled integer units.
 */
#include "screen/binding.h"

namespace gs::screen {

const BindingOps STRING_BINDING{
    [](const Binding& b) { return *static_cast<const std::string*>(b.object); },
    [](const Binding& b, std::string_view v) { *static_cast<std::string*>(b.object) = std::string(v); },
    nullptr,
    nullptr,
};

const BindingOps UNITS_BINDING{
    nullptr,
    nullptr,
    [](const Binding& b) { return *static_cast<const std::int64_t*>(b.object); },
    [](const Binding& b, std::int64_t v) { *static_cast<std::int64_t*>(b.object) = v; },
};

// Only reading as text is provided; the other entries are null.
const BindingOps DATE_BINDING{
    [](const Binding& b) { return format_date(*static_cast<const Date*>(b.object)); },
    nullptr,
    nullptr,
    nullptr,
};

// Scales by decimals: with 2, "-12.345" gives -1234 and "7" gives 700. Other characters are
// skipped, and empty text gives 0.
std::int64_t parse_units(std::string_view text, int decimals) {
  bool negative = false, point = false;
  std::int64_t value = 0;
  int fraction_digits = 0;
  for (char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9') {
      // Surplus fraction digits are dropped, not rounded.
      if (point && fraction_digits >= decimals) continue;
      value = value * 10 + (c - '0');
      if (point) ++fraction_digits;
    }
  }
  for (; fraction_digits < decimals; ++fraction_digits) value *= 10;
  return negative ? -value : value;
}

std::string format_var(const Binding& var, const Picture& picture) {
  std::string text;
  if (var.kind == Binding::Kind::Number) {
    if (picture.kind == Picture::Kind::Number) return format_number(picture, var.units(), var.decimals);
    text = std::to_string(var.units());
  } else {
    text = var.text();
  }
  // Pads or cuts on the right to the exact width; a non-String picture of width 0 leaves the text
  // whole.
  if (picture.kind == Picture::Kind::String || picture.width > 0) text.resize(static_cast<std::size_t>(picture.width), ' ');
  return text;
}

void store_var(const Binding& var, std::string_view text) {
  if (var.kind == Binding::Kind::Number)
    var.set_units(parse_units(text, var.decimals));
  else
    var.set_text(text);
}

}  // namespace gs::screen
