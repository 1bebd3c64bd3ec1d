// Names from outside the program (a directory, a file, a printer, a column)
// as its messages repeat them: on the terminal or standard error, a name
// must never act on the terminal instead of being read.
#pragma once

#include <string>
#include <string_view>

namespace gs::base {

// `name` as a message shows it, as `ls -b` shows names: every byte that is
// not part of a printable character is written as a backslash, 'x' and two
// lower-case hex digits ("\x1b" for ESC), and a backslash itself as two, so
// that what is shown stands for one name only.  Escaped are the control
// characters (0x00-0x1F, 0x7F, and U+0080-U+009F, byte by byte) and every
// byte that is not valid UTF-8; printable UTF-8 characters stay as they are.
std::string escaped_name(std::string_view name);

}  // namespace gs::base
