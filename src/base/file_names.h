// Files by name as the user gives them: where a name leads once its links
// are followed, and what kind of file stands there, in words for a message.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace gs::base {

// Gives the absolute path `path` leads to once every symbolic link on the way is
// followed, its last part too, also when a link leads to a name that is not
// there yet (the name a write through it would create).  A directory on the
// way that cannot be resolved leaves that part as it was given.
std::string resolved_path(const std::string& path);

// Tells whether two names lead to the same file: the same path once resolved, or
// the same file on the same device (a second hard link).
bool same_file_or_name(const std::string& a, const std::string& b);

// Gives the kind of file of a stat mode, for a message: "a FIFO", "a directory",
// "a character device", "a block device", "a socket", "a regular file".
std::string_view file_kind_text(mode_t mode);
// Gives the name a file at `target` is kept under when another takes its
// place (a rebuild's new file, a restored backup): TARGET.bak, or
// TARGET.YYYYMMDD-HHMMSS.bak (local time) when that is taken, then "-2",
// "-3" ... before ".bak", so that no kept file is ever replaced.
std::string kept_file_name(const std::string& target);

}  // namespace gs::base
