// The program's own files are the card file, its journal, the error log and
// the help file, which no file the program writes may ever be.  Start-up
// names them once it knows where the card file is; every floor can then ask
// whether a name, or a file it has opened, is one of them.
#pragma once

#include <string>
#include <vector>

namespace gs::base {

// An OwnFile names one of the program's own files: what it is, in the user's words ("the
// card file"), and the name it has ("CARD.DAT").
struct OwnFile {
  std::string what;
  std::string path;
};

// Makes these the program's own files from now on, in place of those named before.
void set_own_files(std::vector<OwnFile> files);
const std::vector<OwnFile>& own_files();

// Tells what `path` is of the program's own files, once its links are followed
// (or as a second hard link): "the card file CARD.DAT"; "" when it is none
// of them.  A file not there yet counts by the name it would have.
std::string own_file_at(const std::string& path);

// Tells what the open file `fd` is of the program's own files: the same file (the
// same device and inode) as one of them where its name leads now, "the card
// file CARD.DAT"; "" when it is none of them (or cannot be looked at).
std::string own_file_opened(int fd);

}  // namespace gs::base
