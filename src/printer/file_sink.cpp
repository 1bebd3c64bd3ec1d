// The file sink: a file: destination (the job appended) or a pdf: file (the
// file made anew, put in place when the job is finished).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "printer/byte_sink.h"

namespace gs::printer {

std::string system_error_text(int error_number) {
  std::string text = std::strerror(error_number);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

namespace {

constexpr std::size_t BUFFER_BYTES = 64 * 1024;

class FileSink final : public ByteSink {
 public:
  FileSink(std::string path, bool append) : path_(std::move(path)), append_(append) {}
  ~FileSink() override { cancel(); }

  bool write(std::string_view bytes, std::string& error) override {
    if (fd_ < 0 && !open_file(error)) return false;
    if (buffer_.size() + bytes.size() > BUFFER_BYTES && !flush(error)) return false;
    buffer_.append(bytes);
    return true;
  }

  bool finish(std::string& error) override {
    if (fd_ < 0) return true;
    if (!flush(error)) return false;
    if (::close(fd_) != 0) {
      fd_ = -1;
      error = describe(errno);
      return false;
    }
    fd_ = -1;
    // A document made anew takes the place of the old one only now, whole.
    if (!writing_to_.empty() && ::rename(writing_to_.c_str(), path_.c_str()) != 0) {
      error = describe(errno);
      ::unlink(writing_to_.c_str());
      return false;
    }
    return true;
  }

  void cancel() override {
    if (fd_ < 0) return;
    buffer_.clear();
    if (append_ && existed_) {
      if (::ftruncate(fd_, start_) != 0) {
        // The file stays longer than it was; nothing more can be done here.
      }
      ::close(fd_);
    } else {
      ::close(fd_);
      ::unlink((writing_to_.empty() ? path_ : writing_to_).c_str());
    }
    fd_ = -1;
  }

  bool started() const override { return fd_ >= 0; }

 private:
  std::string describe(int error_number) const { return path_ + ": " + system_error_text(error_number); }

  // A job appended goes to the file itself.  A document made anew is written
  // beside a regular file (or a name not there yet) under a name of its own,
  // so that a job cancelled leaves the old document as it was; a device is
  // written to directly.
  bool open_file(std::string& error) {
    struct stat before {};
    existed_ = ::stat(path_.c_str(), &before) == 0;
    writing_to_.clear();
    if (!append_ && (!existed_ || S_ISREG(before.st_mode))) writing_to_ = path_ + ".partial";
    const std::string& target = writing_to_.empty() ? path_ : writing_to_;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC);
    fd_ = ::open(target.c_str(), flags, 0666);
    if (fd_ < 0) {
      error = describe(errno);
      return false;
    }
    struct stat st {};
    start_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    return true;
  }

  // Writes the buffer out; on a failure what was not written stays in it.
  bool flush(std::string& error) {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int e = n < 0 ? errno : ENOSPC;
        buffer_.erase(0, done);
        error = describe(e);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
  }

  std::string path_;
  bool append_;
  int fd_ = -1;
  off_t start_ = 0;
  bool existed_ = false;    // a file made by the job goes again when it is cancelled
  std::string writing_to_;  // a document made anew: the name it is written under until it is finished
  std::string buffer_;
};

}  // namespace

std::unique_ptr<ByteSink> file_sink(std::string path, bool append) {
  return std::make_unique<FileSink>(std::move(path), append);
}

}  // namespace gs::printer
