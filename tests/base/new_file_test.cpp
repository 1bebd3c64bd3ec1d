// The files the program makes for itself: made new under random names,
// never through a link, refused when one turns out to be one of the
// program's own files, removed when dropped unless put in place; left
// behind by a killed program, removed only when nobody holds them; a
// private directory that goes with everything in it; each removal made
// through the one file system, and one that fails told.
#include "base/new_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/own_files.h"
#include "support/recorded_file_system.h"
#include "support/temp_dir.h"

namespace gs::base {
namespace {

using gs::testing::file_exists;
using gs::testing::read_file;
using gs::testing::write_file;

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void write_to(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

class NewFileTest : public ::testing::Test {
 protected:
  void TearDown() override { set_own_files({}); }
  gs::testing::TempDir dir_;
};

TEST_F(NewFileTest, EachIsMadeUnderANameOfItsOwnPrefixARandomPartAndSuffix) {
  std::set<std::string> parts;
  std::vector<NewFile> files(20);
  for (NewFile& file : files) {
    ASSERT_TRUE(file.create(dir_.path(), ".sport.txt.", ".partial")) << file.error();
    const std::string name = file.path().substr(dir_.path().size() + 1);
    ASSERT_TRUE(name.starts_with(".sport.txt.") && name.ends_with(".partial")) << name;
    const std::string part = name.substr(11, name.size() - 11 - 8);
    EXPECT_TRUE(is_random_part(part)) << part;
    parts.insert(part);
  }
  EXPECT_EQ(parts.size(), files.size());
  for (const char* text : {"", "abc", "ABCDEFGHIJK", "ABCDEFGHIJKLM", "ABCDEFGHIJ-L", "ABCDEFGHIJ.L"})
    EXPECT_FALSE(is_random_part(text)) << text;
  EXPECT_TRUE(is_random_part("aZ09aZ09aZ09"));
}

// A name that is there already is never opened, as a file, a link to one
// or a link to nothing, and nothing is made where a link leads.
TEST_F(NewFileTest, ANameThatIsThereIsNeverOpened) {
  const std::string target = dir_.file("target"), nothing = dir_.file("nothing");
  write_file(target, "precious");
  write_file(dir_.file("plain"), "kept");
  ASSERT_EQ(::symlink(target.c_str(), dir_.file("link").c_str()), 0);
  ASSERT_EQ(::symlink(nothing.c_str(), dir_.file("dangling").c_str()), 0);
  ASSERT_EQ(::link(target.c_str(), dir_.file("hard").c_str()), 0);
  for (const char* name : {"plain", "link", "dangling", "hard"}) {
    errno = 0;
    EXPECT_EQ(open_new_file(dir_.file(name), 0666), -1) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(read_file(target), "precious");
  EXPECT_EQ(read_file(dir_.file("plain")), "kept");
  EXPECT_FALSE(file_exists(nothing));
  const int fd = open_new_file(dir_.file("new"), 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(file_exists(dir_.file("new")));
}

TEST_F(NewFileTest, AFileDroppedIsRemovedAndOnePutInPlaceOrLeftStays) {
  {
    NewFile dropped;
    ASSERT_TRUE(dropped.create(dir_.path(), "a.", ""));
    write_to(dropped.fd(), "half");
    EXPECT_TRUE(file_exists(dropped.path()));
  }
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{});
  write_file(dir_.file("report.pdf"), "the old one");
  {
    NewFile placed;
    ASSERT_TRUE(placed.create(dir_.path(), "report.pdf.", ".partial"));
    write_to(placed.fd(), "the new one");
    EXPECT_TRUE(placed.close_writing().ok());
    EXPECT_TRUE(placed.place_over(dir_.file("report.pdf")).ok());
    EXPECT_FALSE(placed.held());
  }
  std::string left;
  {
    NewFile kept;
    ASSERT_TRUE(kept.create(dir_.path(), "kept.", ""));
    left = kept.path();
    kept.leave();
  }
  EXPECT_EQ(read_file(dir_.file("report.pdf")), "the new one");
  EXPECT_TRUE(file_exists(left));
  EXPECT_EQ(names_in(dir_.path()).size(), 2u);
}

// A file dropped whose name leads elsewhere now is not removed: the name
// is someone else's.
TEST_F(NewFileTest, ANameThatLeadsElsewhereIsNeitherRemovedNorPutInPlace) {
  NewFile file;
  ASSERT_TRUE(file.create(dir_.path(), "x.", ""));
  const std::string path = file.path();
  ASSERT_EQ(::unlink(path.c_str()), 0);
  write_file(path, "someone else's");
  EXPECT_FALSE(file.named());
  EXPECT_EQ(file.place_over(dir_.file("y")).code(), ENOENT);
  EXPECT_EQ(file.place_new(dir_.file("y")).code(), ENOENT);
  file.remove();
  EXPECT_EQ(read_file(path), "someone else's");
  EXPECT_FALSE(file_exists(dir_.file("y")));
}

// A new name is taken only when nothing has it, whatever is there: a file,
// a link to one, a link to nothing.
TEST_F(NewFileTest, PlacedAsANewNameItNeverReplacesWhatIsThere) {
  const std::string target = dir_.file("target");
  write_file(target, "precious");
  write_file(dir_.file("r-1"), "printed before");
  ASSERT_EQ(::symlink(target.c_str(), dir_.file("r-2").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.file("nothing").c_str(), dir_.file("r-3").c_str()), 0);
  NewFile file;
  ASSERT_TRUE(file.create(dir_.path(), ".r.", ".partial"));
  write_to(file.fd(), "the report");
  for (const char* taken : {"r-1", "r-2", "r-3"}) EXPECT_EQ(file.place_new(dir_.file(taken)).code(), EEXIST) << taken;
  EXPECT_TRUE(file.held());
  EXPECT_TRUE(file.place_new(dir_.file("r-4")).ok());
  EXPECT_EQ(read_file(dir_.file("r-4")), "the report");
  EXPECT_EQ(read_file(dir_.file("r-1")), "printed before");
  EXPECT_EQ(read_file(target), "precious");
  EXPECT_TRUE(is_link(dir_.file("r-2")) && is_link(dir_.file("r-3")));
  EXPECT_FALSE(file_exists(dir_.file("nothing")));
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"r-1", "r-2", "r-3", "r-4", "target"}));
}

// The program's own file is named by a name that leads to whatever file
// is open at the descriptor the next file opened gets (the lowest one
// free), so the file made turns out to be it: refused, never written.
// A file handed over without a name: nothing of it is in the directory,
// and its descriptor writes and reads it.
TEST_F(NewFileTest, AFileHandedOverNamelessLeavesNoNameAndIsReadAndWritten) {
  NewFile file;
  ASSERT_TRUE(file.create(dir_.path(), "sort-", "", 0600, /*read_too=*/true)) << file.error();
  Result<FileDescriptor> nameless = file.take_nameless();
  ASSERT_TRUE(nameless.ok()) << nameless.text();
  EXPECT_FALSE(file.held());
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{});
  write_to(nameless->get(), "a run");
  char back[5] = {};
  EXPECT_EQ(::pread(nameless->get(), back, sizeof back, 0), 5);
  EXPECT_EQ(std::string(back, 5), "a run");
}

TEST_F(NewFileTest, AFileThatTurnsOutToBeOneOfTheProgramsOwnIsRefused) {
  const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(next, 0);
  ::close(next);
  set_own_files({{"the card file", "/proc/self/fd/" + std::to_string(next)}});
  NewFile file;
  EXPECT_FALSE(file.create(dir_.path(), "r.pdf.", ".partial"));
  EXPECT_EQ(file.own_file(), "the card file /proc/self/fd/" + std::to_string(next));
  EXPECT_EQ(file.error(), 0);
  EXPECT_FALSE(file.held());
  EXPECT_EQ(file.fd(), -1);
  const int again = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(again, next) << "the refused file is still open";
  ::close(again);
}

TEST_F(NewFileTest, OwnFilesAreKnownByNameByLinkAndOpen) {
  const std::string card = dir_.file("CARD.DAT");
  write_file(card, "cards");
  ASSERT_EQ(::symlink(card.c_str(), dir_.file("soft.pdf").c_str()), 0);
  ASSERT_EQ(::link(card.c_str(), dir_.file("hard.pdf").c_str()), 0);
  write_file(dir_.file("other.pdf"), "other");
  set_own_files({{"the card file", card}, {"the error log", dir_.file("CARD.ERR")}});
  for (const char* name : {"CARD.DAT", "soft.pdf", "hard.pdf"}) {
    EXPECT_EQ(own_file_at(dir_.file(name)), "the card file " + card) << name;
    const int fd = ::open(dir_.file(name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(own_file_opened(fd), "the card file " + card) << name;
    ::close(fd);
  }
  EXPECT_EQ(own_file_at(dir_.file("CARD.ERR")), "the error log " + dir_.file("CARD.ERR"));
  EXPECT_EQ(own_file_at(dir_.file("other.pdf")), "");
  const int fd = ::open(dir_.file("other.pdf").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(own_file_opened(fd), "");
  ::close(fd);
}

// Only regular files of the pattern whose lock can be taken are removed:
// not one held by its writer, not a link of the pattern, not a FIFO (never
// opened: the test would wait for ever), nothing outside the pattern.
TEST_F(NewFileTest, FilesLeftBehindAreRemovedOnlyWhenNobodyHoldsThemAndNeverThroughALink) {
  const auto left_behind = [](std::string_view name) { return name.starts_with(".r.") && name.ends_with(".partial"); };
  const std::string target = dir_.file("target");
  write_file(target, "precious");
  write_file(dir_.file(".r.killed.partial"), "half a report");
  write_file(dir_.file(".r.other.txt"), "not of the pattern");
  ASSERT_EQ(::symlink(target.c_str(), dir_.file(".r.link.partial").c_str()), 0);
  ASSERT_EQ(::link(target.c_str(), dir_.file(".r.hard.partial").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir_.file(".r.fifo.partial").c_str(), 0600), 0);
  NewFile writing;
  ASSERT_TRUE(writing.create(dir_.path(), ".r.", ".partial"));
  write_file(dir_.file(".r.held.partial"), "held by another program");
  const int holder = ::open(dir_.file(".r.held.partial").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  remove_left_behind(dir_.path(), left_behind);
  ::close(holder);
  std::vector<std::string> expected{".r.fifo.partial", ".r.held.partial",
                                    ".r.link.partial", ".r.other.txt",
                                    "target",          writing.path().substr(dir_.path().size() + 1)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir_.path()), expected);
  EXPECT_EQ(read_file(target), "precious");
  EXPECT_TRUE(is_link(dir_.file(".r.link.partial")));
}

TEST_F(NewFileTest, APrivateDirectoryIsTheOwnersAloneAndGoesWithEverythingInIt) {
  const std::string target = dir_.file("target");
  write_file(target, "precious");
  std::string path;
  {
    // The umask takes every permission away from what is made meanwhile.
    const mode_t mask = ::umask(0777);
    PrivateDirectory work;
    const bool made = work.create(dir_.path(), ".CARD.DAT.rebuilding.");
    ::umask(mask);
    ASSERT_TRUE(made) << work.error();
    path = work.path();
    const std::string name = path.substr(dir_.path().size() + 1);
    EXPECT_TRUE(name.starts_with(".CARD.DAT.rebuilding.") && is_random_part(name.substr(21))) << name;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    write_file(path + "/CARD.DAT", "fresh");
    write_file(path + "/CARD.DAT-journal", "journal");
    ASSERT_EQ(::symlink(target.c_str(), (path + "/link").c_str()), 0);
  }
  EXPECT_FALSE(file_exists(path));
  EXPECT_EQ(read_file(target), "precious");
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"target"});
}

// A private directory is removed through the file system, each name in it
// and then the directory itself.  A removal that fails is told (the first
// to fail; the others are still made), and what it was to remove stays.
TEST_F(NewFileTest, APrivateDirectoryIsRemovedThroughTheFileSystemAndARemovalThatFailsIsTold) {
  struct Case {
    const char* what;
    int failing;  // the call that fails (-1 none): the first name's removal, or the directory's
    std::size_t names_left;
    bool directory_left;
  };
  const Case cases[] = {
      {"nothing failing", -1, 0, false},
      {"the first name's removal", 0, 1, true},
      {"the directory's removal", 2, 0, true},
  };
  const std::string directory = std::filesystem::canonical(dir_.path()).string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateDirectory work;
    ASSERT_TRUE(work.create(directory, ".w.")) << work.error();
    const std::string path = work.path();
    write_file(path + "/a", "fresh");
    write_file(path + "/b", "journal");
    Outcome removed;
    std::vector<std::string> calls;
    {
      gs::testing::RecordedFileSystem files;
      files.fail_call(c.failing, EIO);
      removed = work.remove();
      for (const auto& call : files.calls()) calls.push_back(gs::testing::call_text(call));
    }
    // The names go in the directory's own order.
    ASSERT_EQ(calls.size(), 3u);
    std::vector<std::string> unlinked{calls[0], calls[1]};
    std::sort(unlinked.begin(), unlinked.end());
    EXPECT_EQ(unlinked, (std::vector<std::string>{"unlink " + path + "/a", "unlink " + path + "/b"}));
    EXPECT_EQ(calls[2], "rmdir " + path);
    EXPECT_EQ(removed.code(), c.failing < 0 ? 0 : EIO);
    EXPECT_EQ(file_exists(path), c.directory_left);
    if (c.directory_left) {
      const std::vector<std::string> left = names_in(path);
      ASSERT_EQ(left.size(), c.names_left);
      // The name whose removal failed is the one left.
      if (c.names_left == 1) {
        EXPECT_EQ("unlink " + path + "/" + left[0], calls[0]);
      }
      for (const std::string& name : left) ASSERT_EQ(::unlink((path + "/" + name).c_str()), 0);
      ASSERT_EQ(::rmdir(path.c_str()), 0);
    }
    // A directory whose removal was told is no longer the program's.
    EXPECT_TRUE(work.remove().ok());
  }
  EXPECT_EQ(names_in(directory), std::vector<std::string>{});
}

// A file left behind and a new file dropped are removed through the file
// system too: the removal that fails leaves the file, and a new file
// discarded tells it.
TEST_F(NewFileTest, AFileLeftBehindOrDiscardedIsRemovedThroughTheFileSystem) {
  const std::string directory = std::filesystem::canonical(dir_.path()).string();
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "the removal failing" : "nothing failing");
    const std::string left = directory + "/.r.killed.partial";
    write_file(left, "half a report");
    NewFile dropped;
    ASSERT_TRUE(dropped.create(directory, "a.", ""));
    const std::string made = dropped.path();
    Outcome discarded;
    std::vector<std::string> calls;
    {
      gs::testing::RecordedFileSystem files;
      files.fail_call(failing ? 0 : -1, EACCES);
      remove_left_behind(directory, [](std::string_view name) { return name == ".r.killed.partial"; });
      if (failing) files.fail_call(1, EIO);
      discarded = dropped.discard();
      for (const auto& call : files.calls()) calls.push_back(gs::testing::call_text(call));
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"unlink " + left, "unlink " + made}));
    EXPECT_EQ(file_exists(left), failing);
    EXPECT_EQ(file_exists(made), failing);
    EXPECT_EQ(discarded.code(), failing ? EIO : 0);
    EXPECT_FALSE(dropped.held());
    if (failing) {
      EXPECT_EQ(discarded.text(), std::strerror(EIO));
      ASSERT_EQ(::unlink(left.c_str()), 0);
      ASSERT_EQ(::unlink(made.c_str()), 0);
    }
  }
}

}  // namespace
}  // namespace gs::base
