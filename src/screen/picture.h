// Pictures: how a display or entry field shows its value, and the date.
//
// Number pictures are written with z (a digit position whose leading zero
// shows as a blank), 9 (a digit always shown) and "." (the decimal point):
// "zzz9" for a year, "zz9.99" for a value or a total, "zz9" for a page number.
// Values are right-aligned; a value that needs more integer digits than the
// picture has shows as asterisks across the whole width.  A negative value
// takes the minus sign into the blank just before its first digit; when no
// blank is left for it, it does not fit either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gs::screen {

struct Picture {
  enum class Kind : std::uint8_t { None, String, Number, Date };
  Kind kind = Kind::None;
  int width = 0;
  int integer_digits = 0;  // Number: digit positions before the point
  int decimals = 0;        // Number: digit positions after it
  int always = 1;          // Number: how many integer digits always show (the 9s)

  static constexpr Picture none() { return {}; }
  static constexpr Picture string(int width) { return {Kind::String, width, 0, 0, 0}; }
  static constexpr Picture date() { return {Kind::Date, 8, 0, 0, 0}; }
  // Gives a number picture from its z/9/. text ("zz9.99").
  static constexpr Picture number(std::string_view text) {
    Picture p{Kind::Number, static_cast<int>(text.size()), 0, 0, 0};
    bool after_point = false;
    for (char c : text) {
      if (c == '.') {
        after_point = true;
      } else if (after_point) {
        ++p.decimals;
      } else {
        ++p.integer_digits;
        if (c == '9') ++p.always;
      }
    }
    return p;
  }
};

// A Date is a calendar date as the system clock gives it.
struct Date {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  bool operator==(const Date&) const = default;
};

// Gives the text of a number (in units of its last decimal: 12.50 is 1250 with two
// decimals) through a number picture.
std::string format_number(const Picture& picture, std::int64_t units, int value_decimals);

// Gives the date as "mm/dd/yy": a month below 10 with a leading blank instead of a
// zero, day and year (the year modulo 100) with their zeros.
std::string format_date(const Date& date);

// Gives the blanks that centred_text puts before a text of `length` characters in
// `width`: (width - length + 1) div 2.
constexpr int center_lead(int width, int length) { return (width - length + 1) / 2; }

// Gives the text, cut or padded with blanks to `width`, trimmed of blanks at both
// ends and put so that (width - length + 1) div 2 blanks come before it; the
// rest of the width is blanks.
std::string centred_text(std::string_view text, int width);

}  // namespace gs::screen
