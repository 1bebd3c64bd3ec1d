// Bindings: how a field reaches the variable that it shows or edits.
//
// The run time knows variables only through a binding: a text binding reads
// and writes the variable's text, a number binding its value in units of
// its last decimal (12.50 with two decimals is 1250).  A binding is a
// constant (an operations table and the variable's address), so screens
// that bind fields stay constant data.  Bindings of the run time's own kinds
// of variable are made here; a procedure's record fields are bound by an
// adapter of its own that supplies its own operations table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/picture.h"

namespace gs::screen {

struct Binding;

// BindingOps say how a binding reads and writes its variable.  A text binding fills `text`
// and `set_text`, a number binding `units` and `set_units`.
struct BindingOps {
  std::string (*text)(const Binding&) = nullptr;
  void (*set_text)(const Binding&, std::string_view) = nullptr;
  std::int64_t (*units)(const Binding&) = nullptr;
  void (*set_units)(const Binding&, std::int64_t) = nullptr;
};

struct Binding {
  enum class Kind : std::uint8_t { None, Text, Number };
  Kind kind = Kind::None;
  const BindingOps* ops = nullptr;
  void* object = nullptr;      // the variable, or the record that holds it
  const void* part = nullptr;  // which part of the object (a record's field); nullptr: all of it
  int width = 0;               // Text: characters the variable holds (0: as many as given)
  int decimals = 0;            // Number: decimals of the value in units

  constexpr bool bound() const { return kind != Kind::None; }
  // Tells whether both bind the same variable.
  constexpr bool operator==(const Binding& o) const { return kind == o.kind && object == o.object && part == o.part; }

  // Gives the variable's text (empty for a number binding or no variable).
  std::string text() const { return kind == Kind::Text ? ops->text(*this) : std::string(); }
  void set_text(std::string_view value) const {
    if (kind == Kind::Text && ops->set_text) ops->set_text(*this, value);
  }
  // Gives the variable's value in units (0 for a text binding or no variable).
  std::int64_t units() const { return kind == Kind::Number ? ops->units(*this) : 0; }
  void set_units(std::int64_t value) const {
    if (kind == Kind::Number && ops->set_units) ops->set_units(*this, value);
  }
};

extern const BindingOps kStringBinding;  // std::string
extern const BindingOps kUnitsBinding;   // std::int64_t in units
extern const BindingOps kDateBinding;    // Date, read as "mm/dd/yy", not written

constexpr Binding bind_text(std::string& variable) {
  return {Binding::Kind::Text, &kStringBinding, &variable, nullptr, 0, 0};
}
constexpr Binding bind_units(std::int64_t& variable, int decimals) {
  return {Binding::Kind::Number, &kUnitsBinding, &variable, nullptr, 0, decimals};
}
constexpr Binding bind_date(Date& variable) { return {Binding::Kind::Text, &kDateBinding, &variable, nullptr, 8, 0}; }

// Gives the text of a bound variable as a field of this picture shows it: a
// number through a number picture, a text cut or padded to the picture's
// width.
std::string format_var(const Binding& var, const Picture& picture);

// Stores a field's text back into its variable: the text as it is, or for a
// number binding the number at its start read as a value in units
// (read_number(): blanks before it, a sign right before its digits, more
// decimals than the variable keeps dropped, a magnitude beyond
// kNumberTextLimit held there; the variable may hold less).
void store_var(const Binding& var, std::string_view text);

}  // namespace gs::screen
