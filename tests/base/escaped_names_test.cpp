#include "base/escaped_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace gs::base {
namespace {

struct Case {
  std::string_view name;
  std::string_view shown;
};

// What a message shows for each name: printable characters as they are,
// every other byte as \xHH, a backslash doubled.
constexpr Case kCases[] = {
    {"", ""},
    {"reports/sport 2027.txt", "reports/sport 2027.txt"},
    {"no\x1b[2Jwhere", "no\\x1b[2Jwhere"},
    {std::string_view("a\0b", 3), "a\\x00b"},
    {"\a\b\t\n\v\f\r\x1f\x7f", "\\x07\\x08\\x09\\x0a\\x0b\\x0c\\x0d\\x1f\\x7f"},
    {"back\\slash", "back\\\\slash"},
    {"\\x1b", "\\\\x1b"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x83\x8f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x83\x8f"},  // é € 🃏
    {"\xc2\x9b"
     "31m",
     "\\xc2\\x9b31m"},  // U+009B, the C1 CSI, in UTF-8
    {"\x9b"
     "31m",
     "\\x9b31m"},                         // CSI as a byte of its own
    {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong '/'
    {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
    {"cut \xe2\x82", "cut \\xe2\\x82"},   // a character cut short
    {"\xff\xfe", "\\xff\\xfe"},
    {"\xc3\xa9\x80", "\xc3\xa9\\x80"},  // é, then a stray continuation byte
};

TEST(EscapedName, ShowsEveryByteThatIsNoPrintableCharacterEscaped) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.shown));
    EXPECT_EQ(escaped_name(c.name), c.shown);
  }
}

}  // namespace
}  // namespace gs::base
