// The one way an operation below the procedures says that it failed.
//
// An Outcome is success, or one fault: a code, the text that tells the
// fault in the user's words, and the place in the program where the fault
// was met.  The fault is captured once, where it happens; a caller that
// passes it on passes the same Outcome (its code, text and origin stay as
// they were), and may only put words of its own in front of the text
// (`told_as`).  A Result<T> is a value or such a fault.
//
// Both are [[nodiscard]]: a caller that drops one without looking at it
// does not compile.  The codes are the floor's own (the card file's error
// codes, an errno of the system, the printer's codes of its own in
// printer/printer.h), so that a procedure that tests the program's global
// error code can be given the code unchanged.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace gs::base {

// The place in the program where a fault was met: its file, line and
// function.  std::source_location where the standard library has it; the
// fuzz build's compiler (clang 14 on libstdc++ 12) has not, and gets a type
// of the same members, filled in by the compiler's own builtins.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          unsigned line = __builtin_LINE()) noexcept {
    SourceLocation place;
    place.file_ = file;
    place.function_ = function;
    place.line_ = line;
    return place;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return 0; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
};
#endif

class [[nodiscard]] Outcome {
 public:
  // Success.
  Outcome() = default;

  // Gives the fault `code` (never 0), told by `text`, captured at `origin`: where
  // the call of `failure` stands, unless the caller names another place.
  static Outcome failure(int code, std::string text, SourceLocation origin = SourceLocation::current()) {
    Outcome outcome;
    outcome.fault_.emplace(Fault{code == 0 ? -1 : code, std::move(text), origin});
    return outcome;
  }

  bool ok() const { return !fault_.has_value(); }
  explicit operator bool() const { return ok(); }

  // 0 on success.
  int code() const { return fault_ ? fault_->code : 0; }
  // Empty on success.
  const std::string& text() const { return fault_ ? fault_->text : empty_text(); }
  // Where the fault was captured; meaningless on success.
  SourceLocation origin() const { return fault_ ? fault_->origin : SourceLocation{}; }

  // Gives the same fault, its text preceded by `words` ("PATH: " before "DISK
  // FULL"); its code and origin stay.  Success stays success.
  Outcome told_as(std::string_view words) const& {
    Outcome outcome = *this;
    if (outcome.fault_) outcome.fault_->text.insert(0, words);
    return outcome;
  }

  // Looks at the outcome on purpose and lets it go: for a clean-up whose
  // failure changes nothing the caller can do.
  void ignore() const {}

 private:
  struct Fault {
    int code;
    std::string text;
    SourceLocation origin;
  };
  static const std::string& empty_text() {
    static const std::string empty;
    return empty;
  }
  std::optional<Fault> fault_;
};

// A Result holds a value, or the fault that kept it from being made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor): a value is a result
  // Makes a failure; `failure` must not be success (a Result without a value
  // would then claim to have one: it is made a fault of code -1).
  Result(Outcome failure)  // NOLINT(google-explicit-constructor): a fault is a result
      : outcome_(failure.ok() ? Outcome::failure(-1, "no value was made") : std::move(failure)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // Gives the value; only when ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // Success when ok(), else the fault.
  const Outcome& outcome() const { return outcome_; }
  int code() const { return outcome_.code(); }
  const std::string& text() const { return outcome_.text(); }

 private:
  std::optional<T> value_;
  Outcome outcome_;
};

}  // namespace gs::base
