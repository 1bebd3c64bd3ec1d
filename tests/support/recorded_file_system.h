// A file system for the tests in place of the system's own while it lives
// (base/file_system.h): each call the program makes through it is recorded,
// then made as the system makes it, except the one call chosen to fail.
#pragma once

#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/outcome.h"

namespace gs::testing {

class RecordedFileSystem final : public base::FileSystem {
 public:
  // One call: "sync" (of the file or directory `path` names, as the
  // descriptor tells it), "rename", "rename_new", "link", "unlink" (by a
  // name alone, or in a directory's descriptor: `path` is then the
  // directory's name, a '/' and the name) or "rmdir".
  struct Call {
    std::string what;
    std::string path;
    std::string to;          // rename, rename_new, link: the new name
    bool directory = false;  // sync: the descriptor is a directory's
  };

  // The calls made so far, in their order.
  const std::vector<Call>& calls() const { return calls_; }
  // The call numbered `nth` (0 is the first) fails with `error`, and is not
  // made; -1 fails none.
  void fail_call(int nth, int error) {
    failing_ = nth;
    error_ = error;
  }

  base::Outcome sync(int fd) override;
  base::Outcome rename(const std::string& from, const std::string& to) override;
  base::Outcome rename_new(const std::string& from, const std::string& to) override;
  base::Outcome link(const std::string& from, const std::string& to) override;
  base::Outcome unlink(const std::string& path) override;
  base::Outcome unlink_in(int directory, const std::string& name) override;
  base::Outcome remove_directory(const std::string& path) override;

 private:
  // Records the call; the failure when it is the one chosen, else success.
  base::Outcome record(Call call);

  std::vector<Call> calls_;
  int failing_ = -1;
  int error_ = 0;
  base::FileSystemReplaced replaced_{*this};
};

// "sync /d/out.csv.X", "rename /d/a -> /d/b", "sync directory /d": a call
// as the tests' messages show it.
std::string call_text(const RecordedFileSystem::Call& call);

}  // namespace gs::testing
