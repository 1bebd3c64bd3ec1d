// The program's own files, which no report and no export may be written
// over: the card file, its journal, the error log beside it and the help
// file.
#pragma once

#include <string>

namespace gs::app {

// Names the program's own files (base/own_files.h) as they are for the
// card file at `card`: the card file, its journal (beside the file its
// links lead to as well), the error log beside it and the help file.
void name_own_files(const std::string& card);

// Tells what `path` is of the program's own files, once its links are followed
// (or as a second hard link): "the card file CARD.DAT", "the card file's
// journal CARD.DAT-journal", "the error log CARD.ERR", "the help file
// .../CARD.HLP"; "" when it is none of them.  A file not there yet counts
// by the name it would have.  The files are named first for the card file
// where it is now, so that the answer holds for it.
std::string own_file_at(const std::string& path);

}  // namespace gs::app
