// The collection is kept in one directory, the one that holds CARD.DAT and
// CARD.ERR.  `grandstand -C DIR` names it, else the variable GRANDSTAND_DIR,
// else it is the current directory.  Only the card file and its error log
// move there; every other file the user names (an import's or an export's
// file, check's FILE, a printer's file: or pdf: PATH) stays relative to the
// current directory, as the shell gave it.
#pragma once

#include <optional>
#include <string>

namespace gs::app {

// This variable names the collection's directory when -C does not.
inline constexpr const char* kDirectoryVariable = "GRANDSTAND_DIR";

// The card file has this name inside the collection's directory.
inline constexpr const char* kCardFileName = "CARD.DAT";

// Gives the directory to use: `option` (-C) when given, else `variable` (the
// value of GRANDSTAND_DIR, nullptr when unset); nothing for the current
// directory.  An empty variable counts as unset.
std::optional<std::string> chosen_directory(const std::optional<std::string>& option, const char* variable);

// "" when `dir` is a directory, else what is wrong, naming it (escaped):
// "-C /no/such: no such directory", "GRANDSTAND_DIR=/etc/passwd: not a directory".
// `named_by` is how the user named it ("-C" or "GRANDSTAND_DIR").
std::string directory_fault(const std::string& dir, const std::string& named_by);

// Gives the card file in `dir`: "DIR/CARD.DAT" (one slash between them).
std::string card_file_in(const std::string& dir);

}  // namespace gs::app
