// The file sink: a file: destination (the job appended), a pdf: file (the
// file made anew, put in place when the job is finished) or a file of the
// job's own in a directory (made new, exclusively).  Each write goes
// to the file at once, so that a failing write is the write of the band
// that failed; on a regular file a write cut short is taken back, so that
// a write is still all or nothing.  A destination that is not a regular
// file (a device, a FIFO) is written to directly, without blocking, and is
// never truncated or removed.
#include <fcntl.h>
#include <poll.h>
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

WriteWait g_write_wait = nullptr;

// How long a write waits for a destination that takes no bytes before it
// lets the program look at the keyboard, in milliseconds.
constexpr int WAIT_SLICE_MS = 100;

// How many files of one report a directory takes in one minute: the names
// "-2" up to this, after the first.
constexpr int MAX_FILES_A_MINUTE = 9999;

// Where a job in a directory goes: the directory, the report's name and
// the extension of its files.
struct ReportFile {
  std::string directory;  // ends in '/'
  std::string report;
  std::string extension;
};

class FileSink final : public ByteSink {
 public:
  FileSink(std::string path, bool append) : path_(std::move(path)), append_(append) {}
  explicit FileSink(ReportFile in_directory) : append_(false), in_directory_(std::move(in_directory)) {}
  ~FileSink() override { cancel(); }

  bool write(std::string_view bytes, std::string& error) override {
    if (fd_ < 0 && !open_file(error)) return false;
    return write_all(bytes, error);
  }

  bool finish(std::string& error) override {
    if (fd_ >= 0) {
      const int fd = fd_;
      fd_ = -1;
      unplaced_ = !writing_to_.empty();
      if (::close(fd) != 0) {
        error = describe(errno);
        return false;
      }
    }
    return put_in_place(error);
  }

  // A document that cannot be put in place stays under its own name: the
  // report is not thrown away.
  void keep() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
      unplaced_ = !writing_to_.empty();
    }
    std::string error;
    put_in_place(error);
    unplaced_ = false;
  }

  void cancel() override {
    if (fd_ < 0) {
      if (unplaced_) ::unlink(writing_to_.c_str());
      unplaced_ = false;
      return;
    }
    if (!regular_) {
      // A device or a FIFO: what it took is gone; it stays where it is.
    } else if (!writing_to_.empty()) {
      ::unlink(writing_to_.c_str());
    } else if (existed_) {
      if (::ftruncate(fd_, start_) != 0) {
        // The file stays longer than it was; nothing more can be done here.
      }
    } else {
      ::unlink(path_.c_str());
    }
    ::close(fd_);
    fd_ = -1;
  }

  bool started() const override { return fd_ >= 0 || unplaced_; }

 private:
  std::string describe(int error_number) const { return path_ + ": " + system_error_text(error_number); }

  // A document made anew takes the place of the old one, whole.  When it
  // cannot, it stays under its own name until the job is finished again,
  // kept or cancelled.
  bool put_in_place(std::string& error) {
    if (!unplaced_) return true;
    if (::rename(writing_to_.c_str(), path_.c_str()) != 0) {
      error = describe(errno);
      return false;
    }
    unplaced_ = false;
    return true;
  }

  // A job appended goes to the file itself.  A document made anew is written
  // beside a regular file (or a name not there yet) under a name of its own,
  // so that a job cancelled leaves the old document as it was.  Anything
  // else is written to directly; it is opened without blocking, so that a
  // FIFO nobody reads is an error to answer, not a wait.
  bool open_file(std::string& error) {
    if (!in_directory_.directory.empty()) return open_new_file(error);
    struct stat before {};
    existed_ = ::stat(path_.c_str(), &before) == 0;
    regular_ = !existed_ || S_ISREG(before.st_mode);
    writing_to_.clear();
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (regular_) flags |= O_CREAT | (append_ ? O_APPEND : O_TRUNC);
    if (regular_ && !append_) writing_to_ = path_ + ".partial";
    fd_ = ::open((writing_to_.empty() ? path_ : writing_to_).c_str(), flags, 0666);
    if (fd_ < 0) {
      error = describe(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
      // Put there since it was looked at: written to as it is, never removed.
      regular_ = false;
      writing_to_.clear();
    }
    start_ = regular_ ? st.st_size : 0;
    return true;
  }

  // A job in a directory: the first name of the report at this minute that
  // is not taken, made there exclusively.  A name that is there already, as
  // whatever kind of file or link, is never opened; the next is tried.  The
  // new file is the job's own: written to directly, and removed when the
  // job is cancelled.
  bool open_new_file(std::string& error) {
    const LocalTime now = clock_now();
    existed_ = false;
    regular_ = true;
    writing_to_.clear();
    start_ = 0;
    for (int nth = 1; nth <= MAX_FILES_A_MINUTE; ++nth) {
      path_ = in_directory_.directory + report_file_name(in_directory_.report, now, nth, in_directory_.extension);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
      if (fd_ >= 0) return true;
      if (errno != EEXIST) break;
    }
    error = describe(errno);
    return false;
  }

  // Writes all of `bytes`.  A destination that takes no bytes for now is
  // waited for, the program looking at the keyboard meanwhile (the wait may
  // end by an exception from there).  On a failure a regular file is cut
  // back to its length before the write.
  bool write_all(std::string_view bytes, std::string& error) {
    const off_t before = regular_ ? ::lseek(fd_, 0, SEEK_END) : 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, WAIT_SLICE_MS) == 0 && g_write_wait) g_write_wait();
        continue;
      }
      if (n <= 0) {
        const int e = n < 0 ? errno : ENOSPC;
        if (regular_ && before >= 0 && ::ftruncate(fd_, before) != 0) {
          // The file keeps the part of the band that was written.
        }
        error = describe(e);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::string path_;
  bool append_;
  int fd_ = -1;
  off_t start_ = 0;
  bool existed_ = false;    // a file made by the job goes again when it is cancelled
  bool regular_ = true;     // false: a device or FIFO, written to directly
  std::string writing_to_;  // a document made anew: the name it is written under until it is finished
  bool unplaced_ = false;   // the document is written whole and waits to be put in place
  ReportFile in_directory_;  // a job in a directory: where; its directory empty for a named file
};

}  // namespace

void set_write_wait(WriteWait wait) { g_write_wait = wait; }

std::unique_ptr<ByteSink> file_sink(std::string path, bool append) {
  return std::make_unique<FileSink>(std::move(path), append);
}

std::unique_ptr<ByteSink> report_file_sink(std::string directory, std::string report, std::string_view extension) {
  return std::make_unique<FileSink>(ReportFile{std::move(directory), std::move(report), std::string(extension)});
}

}  // namespace gs::printer
