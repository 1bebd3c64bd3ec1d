/*
 * Supplies the operations tables behind the bind helpers and the conversions between a variable
 * and a field's text. Each table casts the binding's untyped object back to one type, so a table
 * must stay paired with a variable of that type.
 */
#include "screen/binding.h"

#include "base/number_text.h"

namespace gs::screen {

const BindingOps kStringBinding{
    [](const Binding& b) { return *static_cast<const std::string*>(b.object); },
    [](const Binding& b, std::string_view v) { *static_cast<std::string*>(b.object) = std::string(v); },
    nullptr,
    nullptr,
};

const BindingOps kUnitsBinding{
    nullptr,
    nullptr,
    [](const Binding& b) { return *static_cast<const std::int64_t*>(b.object); },
    [](const Binding& b, std::int64_t v) { *static_cast<std::int64_t*>(b.object) = v; },
};

// With set_text null, Binding::set_text does nothing, so store_var leaves a date unchanged.
const BindingOps kDateBinding{
    [](const Binding& b) { return format_date(*static_cast<const Date*>(b.object)); },
    nullptr,
    nullptr,
    nullptr,
};

std::string format_var(const Binding& var, const Picture& picture) {
  std::string text;
  if (var.kind == Binding::Kind::Number) {
    if (picture.kind == Picture::Kind::Number) return format_number(picture, var.units(), var.decimals);
    // Raw units, without a decimal point: 12.50 with two decimals gives "1250".
    text = std::to_string(var.units());
  } else {
    text = var.text();
  }
  // A number picture of width 0 skips this and leaves the text at full length.
  if (picture.kind == Picture::Kind::String || picture.width > 0)
    text.resize(static_cast<std::size_t>(picture.width), ' ');
  return text;
}

void store_var(const Binding& var, std::string_view text) {
  if (var.kind == Binding::Kind::Number)
    var.set_units(base::read_number(text, var.decimals).units);
  else
    var.set_text(text);
}

}  // namespace gs::screen
