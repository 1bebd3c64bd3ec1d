// The calls by which the program makes its own files last, gives them
// their names and takes them away: the sync of a file's bytes, the sync of
// a directory after a name in it changed, rename, link, unlink and the
// removal of a directory.  They all go through one
// FileSystem, the system's own calls unless a test puts another in its
// place (to make one of them fail, or to see which were made).
//
// Each failure is an Outcome whose code is the system's error number and
// whose text is the system's words for it ("No space left on device").
#pragma once

#include <string>

#include "base/outcome.h"

namespace gs::base {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Makes the bytes written to `fd` and its length last (fsync).
  virtual Outcome sync(int fd);
  // Gives the file `from` the name `to`, replacing what has it (rename).
  virtual Outcome rename(const std::string& from, const std::string& to);
  // Gives the file `from` the name `to` only when nothing has it, without
  // a hard link (renameat2 with RENAME_NOREPLACE): EEXIST when it is taken.
  virtual Outcome rename_new(const std::string& from, const std::string& to);
  // Gives the file `from` the second name `to` (link): EEXIST when taken.
  virtual Outcome link(const std::string& from, const std::string& to);
  // Removes the name `path` (unlink).
  virtual Outcome unlink(const std::string& path);
  // Removes the name `name` from the directory open as `directory`
  // (unlinkat): the name itself goes, whatever it leads to (a link is
  // removed as a link), and no name on the way to the directory is looked
  // up again.
  virtual Outcome unlink_in(int directory, const std::string& name);
  // Removes the empty directory `path` (rmdir).
  virtual Outcome remove_directory(const std::string& path);
};

// The FileSystem the program's calls go through now.
FileSystem& file_system();

// Puts `replacement` in place of the FileSystem in use for as long as it
// lives, then the one before it back: for the tests.
class FileSystemReplaced {
 public:
  explicit FileSystemReplaced(FileSystem& replacement);
  ~FileSystemReplaced();
  FileSystemReplaced(const FileSystemReplaced&) = delete;
  FileSystemReplaced& operator=(const FileSystemReplaced&) = delete;

 private:
  FileSystem* previous_;
};

// Makes the names in `directory` ("" is the current directory) last: the
// directory opened and synced through file_system().  A failure to open it
// is told with the system's error number too.
Outcome sync_directory(const std::string& directory);
// The same for the directory that holds the file `path` names.
Outcome sync_directory_of(const std::string& path);

}  // namespace gs::base
