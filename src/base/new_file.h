// The files the program makes for itself (a document on its way to its
// place, an export's file, a report's file in a directory): each made new
// under a name nobody else can have chosen first, never through a name
// someone else may have placed.
//
// A new file is created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW): a name that
// is there already, as a file or a link of any kind, is never opened, and
// the next random name is tried.  Once open it is looked at again: a file
// that turns out to be one of the program's own files (base/own_files.h)
// is refused.  The file is locked (flock) for as long as it is the
// program's, so that a cleaner can tell it from one left behind by a
// program that was killed.  A new file dropped before it was put in place
// is removed, as long as its name still leads to it: a file is the
// program's until it is committed (put in place, left under its own name,
// or handed over without a name), and a commit that does not happen leaves
// nothing behind.  Its names are given and taken, and its bytes synced,
// through base/file_system.h.
//
// A private directory is a directory made new (mode 0700) for files that
// another library opens by their names itself (SQLite's database and its
// journal): nobody else can put or change anything inside it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "base/outcome.h"

namespace gs::base {

// The random part of a new file's name is this long, in letters and digits.
inline constexpr std::size_t kRandomPartLength = 12;

// Tells whether `text` could be the random part of a new file's name.
bool is_random_part(std::string_view text);

// `directory` and `name` joined by one '/' ("" is the current directory).
std::string path_in(const std::string& directory, std::string_view name);

// Opens `path` for writing as a file this call makes: never a file that is
// there already, never through a link of any kind (O_CREAT|O_EXCL|
// O_NOFOLLOW, and O_CLOEXEC); `mode` as open() takes it; `read_too` opens
// it for reading as well.  The descriptor, or -1 with errno (EEXIST when
// the name is taken, by a link too).
int open_new_file(const std::string& path, mode_t mode, bool read_too = false);

class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes a new file in `directory` named `prefix`, a random part and
  // `suffix` (".report.pdf.", "Xk3q...", ".partial"), open for writing and
  // locked; `mode` as open() takes it (the umask applies).  False when it
  // cannot be made: error() is the system's error number, or 0 with
  // own_file() naming the program's own file it turned out to be.  A new
  // file that was open before is dropped first.  `read_too` opens it for
  // reading as well.
  bool create(const std::string& directory, std::string_view prefix, std::string_view suffix, mode_t mode = 0666,
              bool read_too = false);

  // Gives the descriptor to write to (-1 when there is none) and the file's name.
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  int error() const { return error_; }
  const std::string& own_file() const { return own_file_; }
  // Tells whether the file is the program's still: made, neither put in place
  // nor removed.
  bool held() const { return held_.valid(); }
  // Tells whether the file's name still leads to the file itself (the same
  // device and inode, no link on the way): another library that opened
  // it by that name opened this file.
  bool named() const;

  // Hands over the descriptor to write to: its new owner closes it.  The
  // file stays locked and the program's.
  [[nodiscard]] int release_fd();
  // Closes the descriptor to write to: success, or the error number the
  // close gave.  The file stays locked and the program's.
  Outcome close_writing();
  // Makes the bytes written to the file last (fsync), whoever holds the
  // descriptor written to now: success, or the system's error number.
  Outcome sync();

  // Puts the file in place under the name `to`, replacing what is there
  // (rename): success, or the system's error number, the file then still
  // the program's under its own name.  Only the file itself is put in
  // place: when its name leads elsewhere now, ENOENT and nothing is moved.
  Outcome place_over(const std::string& to);
  // Gives the file the name `to` only when nothing has that name (link(),
  // then its own name removed), so that nothing there is ever replaced:
  // success; EEXIST when the name is taken; else the system's error number.
  // On a file system without hard links the name is taken by a rename that
  // never replaces.  ENOENT, as for place_over, when its name leads
  // elsewhere now.
  Outcome place_new(const std::string& to);
  // Removes the file's name now and hands over the descriptor written to
  // (and read, when it was made `read_too`): the file lives as long as the
  // descriptor, nothing of it is left on disk once it is closed, whichever
  // way the program ends.  The system's error number when the name cannot
  // be removed (ENOENT when it leads elsewhere now); the file is then still
  // the program's.
  Result<FileDescriptor> take_nameless();
  // Removes the file now, if its name still leads to it: success, or the
  // system's error number of the removal that failed (the file is left
  // under its name, and is no longer the program's).
  Outcome discard();
  // Removes the file as discard() does, for an owner that has nobody to
  // tell when the removal fails.
  void remove();
  // Lets the file go under the name it has, neither put in place nor
  // removed (a document that could not take its place is not thrown away).
  void leave();

 private:
  void close_all();
  std::string path_;
  FileDescriptor fd_;    // to write to
  FileDescriptor held_;  // holds the lock, and tells the file by its device and inode
  int error_ = 0;
  std::string own_file_;
};

// Removes from `directory` the files that new files left behind when the
// program that made them ended without removing them: each regular file
// whose name `left_behind` accepts, whose lock can be taken (so that no
// program is writing it), never through a link, and only while its name
// still leads to the file that was looked at.  Anything that cannot be
// looked at, opened, locked or removed is left where it is, to be tried
// again the next time: it was there before the call, and nothing the
// caller makes depends on it.  The removals go through file_system().
void remove_left_behind(const std::string& directory, const std::function<bool(std::string_view name)>& left_behind);

class PrivateDirectory {
 public:
  PrivateDirectory() = default;
  // Removes the directory with everything in it, as remove() does; a
  // removal that fails then has nobody to tell (the program is unwinding).
  ~PrivateDirectory() { remove().ignore(); }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  // Makes a new directory in `directory` named `prefix` and a random part,
  // that only this user may enter (0700).  False, with error(), when it
  // cannot be made.
  bool create(const std::string& directory, std::string_view prefix);
  const std::string& path() const { return path_; }
  int error() const { return error_; }
  // Removes the directory with the files in it (none of them through a
  // link), through file_system(); done when it is dropped.  Success also
  // when there is nothing of it left to remove (made by nobody, removed
  // before, or its name taken by something else, which is left alone); else
  // the system's error number of the first removal that failed, every other
  // removal tried all the same, and the directory is no longer the
  // program's: what is left of it stays where it is.
  Outcome remove();

 private:
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int error_ = 0;
};

}  // namespace gs::base
