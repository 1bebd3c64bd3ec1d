// The file sink: a file: destination (the job appended), a pdf: file (the
// file made anew, put in place when the job is finished) or a file of the
// job's own in a directory (made new, exclusively).
//
// A write that fails is the write of the band that failed: the band is
// refused at once, and the file is as it was before it.  A destination that
// is not a regular file (a device, a FIFO) takes each write at once; it is
// written to directly, without blocking, and is never truncated or removed.
// A regular file takes the writes into a buffer of BUFFER_BYTES, written out
// in one system call when it is full and when the job ends, but only as far
// as the file's room for them is made sure of beforehand: the blocks they
// will fill are reserved ahead (RESERVE_BYTES at a time, without changing
// the file's length), and they end within the process's file-size limit.
// So a band the buffer took cannot fail later for want of room.  When room
// cannot be made sure of (the disk or the quota is full, the file system
// reserves nothing, the size limit is near), the buffer is written out and
// each later write of the job goes to the file at once, as to a device.  A
// write cut short is taken back, so that a write is still all or nothing;
// the room reserved and not filled is given back when the job ends.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "base/escaped_names.h"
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

// The bytes a regular file's buffer holds before they are written out; a
// write as long as this or longer goes to the file by itself.
constexpr std::size_t BUFFER_BYTES = 64 * 1024;
// The room reserved ahead in a regular file at a time, in bytes.
constexpr off_t RESERVE_BYTES = 1024 * 1024;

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
    if (buffering_) {
      if (buffer_.size() + bytes.size() > BUFFER_BYTES && !write_buffer(error)) return false;
      if (room_for(buffer_.size() + bytes.size())) {
        if (bytes.size() >= BUFFER_BYTES) return write_all(bytes, error);  // the buffer is empty here
        buffer_.append(bytes);
        return true;
      }
      buffering_ = false;  // from here on each write goes to the file at once
    }
    return write_buffer(error) && write_all(bytes, error);
  }

  // The buffer is written out first; when it cannot be, the job stays open
  // and finish may be called again.
  bool finish(std::string& error) override {
    if (fd_ >= 0) {
      if (!write_buffer(error)) return false;
      give_back_room();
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
      std::string unwritten;
      if (!write_buffer(unwritten)) buffer_.clear();  // what cannot be written is dropped
      give_back_room();
      ::close(fd_);
      fd_ = -1;
      unplaced_ = !writing_to_.empty();
    }
    std::string error;
    put_in_place(error);
    unplaced_ = false;
  }

  // The file cut back to its length before the job also gives back the
  // room reserved beyond it.
  void cancel() override {
    buffer_.clear();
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
  std::string describe(int error_number) const {
    return base::escaped_name(path_) + ": " + system_error_text(error_number);
  }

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
    start_buffering();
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
      if (fd_ >= 0) {
        start_buffering();
        return true;
      }
      if (errno != EEXIST) break;
    }
    error = describe(errno);
    return false;
  }

  // A job just opened: a regular file is buffered, its end where it was
  // opened, no room reserved yet; anything else takes each write at once.
  void start_buffering() {
    buffer_.clear();
    buffering_ = regular_;
    end_ = start_;
    reserved_to_ = start_;
    reserved_ = false;
  }

  // Whether the file has room for `length` bytes more after the bytes
  // written, made sure of now if need be: the blocks reserved ahead, and
  // the end within the file-size limit (which reserving does not check).
  bool room_for(std::size_t length) {
    const off_t need = end_ + static_cast<off_t>(length);
    if (need <= reserved_to_) return true;
    off_t to = std::max(need, reserved_to_ + RESERVE_BYTES);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    if (limit.rlim_cur != RLIM_INFINITY) {
      const off_t most = limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<off_t>::max())
                             ? std::numeric_limits<off_t>::max()
                             : static_cast<off_t>(limit.rlim_cur);
      if (need > most) return false;
      to = std::min(to, most);
    }
    int rc;
    while ((rc = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, reserved_to_, to - reserved_to_)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return false;
    reserved_to_ = to;
    reserved_ = true;
    return true;
  }

  // The room reserved beyond the file's end given back: the file cut to
  // its own length.
  void give_back_room() {
    if (!reserved_) return;
    reserved_ = false;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && ::ftruncate(fd_, st.st_size) != 0) {
      // The blocks stay the file's until it is cut or removed.
    }
  }

  // Writes out what the buffer holds.  When that fails, the bands in it are
  // kept to be written at the next write, finish or keep, the failure is
  // the failure of the write being made, and the file is as it was after
  // the last write that went out; each later write goes to the file at once.
  bool write_buffer(std::string& error) {
    if (buffer_.empty()) return true;
    if (!write_all(buffer_, error)) return false;
    buffer_.clear();
    return true;
  }

  // Writes all of `bytes` to the file.  A destination that takes no bytes
  // for now is waited for, the program looking at the keyboard meanwhile
  // (the wait may end by an exception from there).  On a failure a regular
  // file is cut back to its length before the write (the kernel's length
  // less what this write added), and the file's next write goes there.
  bool write_all(std::string_view bytes, std::string& error) {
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
        if (regular_) cut_back(static_cast<off_t>(done));
        error = describe(e);
        return false;
      }
      done += static_cast<std::size_t>(n);
      end_ += static_cast<off_t>(n);
    }
    return true;
  }

  // A regular file cut back by the `written` bytes of a write that failed.
  // The room reserved goes with the cut, so each later write goes to the
  // file at once.
  void cut_back(off_t written) {
    buffering_ = false;
    reserved_to_ = 0;
    if (written == 0) return;
    off_t length = end_ - written;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size >= written) length = st.st_size - written;
    if (::ftruncate(fd_, length) != 0) {
      // The file keeps the part of the band that was written.
      return;
    }
    ::lseek(fd_, length, SEEK_SET);
    end_ = length;
  }

  std::string path_;
  bool append_;
  int fd_ = -1;
  off_t start_ = 0;
  off_t end_ = 0;           // where the file ends after the bytes written (the buffer's not counted)
  std::string buffer_;      // bytes taken whose room in the file is made sure of, not yet written
  bool buffering_ = false;  // a regular file whose room could be had so far
  off_t reserved_to_ = 0;   // the file's blocks are reserved up to here
  bool reserved_ = false;   // room was reserved in this job: given back when it ends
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
