// The file sink writes to a file: destination (the job appended), a pdf: file
// (the document written to a file made new beside it, put in its place when the
// job is finished) or a file of the job's own in a directory (written to a file
// made new there, given the report's name when the job is finished). The files
// made for a job are the program's own new files (base/new_file.h): no name
// someone else put there is ever written through, and a job that is killed
// leaves nothing under a report's name.
//
// A write that fails is the write of the band that failed: the band is
// refused at once, and the file is as it was before it.  A destination that
// is not a regular file (a device, a FIFO) takes each write at once; it is
// written to directly, without blocking, and is never truncated or removed.
// A regular file takes the writes into a buffer of kBufferBytes, written out
// in one system call when it is full and when the job ends, but only as far
// as the file's room for them is made sure of beforehand: the blocks they
// will fill are reserved ahead (kReserveBytes at a time, without changing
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
#include "base/file_descriptor.h"
#include "base/file_system.h"
#include "base/new_file.h"
#include "base/own_files.h"
#include "printer/byte_sink.h"

namespace gs::printer {

std::string system_error_text(int error_number) {
  std::string text = std::strerror(error_number);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

namespace {

WriteWait g_write_wait = nullptr;

// This is how long a write waits for a destination that takes no bytes before
// it lets the program look at the keyboard, in milliseconds.
constexpr int kWaitSliceMs = 100;

// This is how many files of one report a directory takes in one minute: the
// names "-2" up to this, after the first.
constexpr int kMaxFilesAMinute = 9999;

// A regular file's buffer holds this many bytes before they are written out; a
// write as long as this or longer goes to the file by itself.
constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
// This much room, in bytes, is reserved ahead in a regular file at a time.
constexpr off_t kReserveBytes = off_t{1024} * 1024;

// Tells where a job in a directory goes: the directory, the report's name and
// the extension of its files.
struct ReportFile {
  std::string directory;  // ends in '/'
  std::string report;
  std::string extension;
};

// Tells whether `name` is a report's name as a job in a directory gives it at
// the minute of its first bytes: small letters, digits and '-', then the date
// and the time ("-2027-01-03-1433"), then ".txt" or ".pdf".
bool is_first_report_name(std::string_view name) {
  std::string_view stem;
  if (name.ends_with(kTextFileExtension))
    stem = name.substr(0, name.size() - kTextFileExtension.size());
  else if (name.ends_with(kPdfFileExtension))
    stem = name.substr(0, name.size() - kPdfFileExtension.size());
  else
    return false;
  constexpr std::string_view kStamp = "-dddd-dd-dd-dddd";
  if (stem.size() <= kStamp.size()) return false;
  const std::string_view stamp = stem.substr(stem.size() - kStamp.size());
  for (std::size_t i = 0; i < kStamp.size(); ++i)
    if (kStamp[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(stamp[i])) : stamp[i] != kStamp[i]) return false;
  for (const char c : stem.substr(0, stem.size() - kStamp.size()))
    if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'))
      return false;
  return true;
}

// Until it is finished, a job's file in a directory has a hidden name: the
// report's name, a random part, ".partial".
constexpr std::string_view kPartialSuffix = ".partial";
std::string partial_prefix(std::string_view report_name) { return "." + std::string(report_name) + "."; }

// Tells whether `name` is such a file's, as the program makes them.
bool left_behind_in_directory(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kPartialSuffix)) return false;
  name = name.substr(1, name.size() - 1 - kPartialSuffix.size());
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && base::is_random_part(name.substr(dot + 1)) &&
         is_first_report_name(name.substr(0, dot));
}

class FileSink final : public ByteSink {
 public:
  FileSink(std::string path, bool append) : path_(std::move(path)), append_(append) {}
  explicit FileSink(ReportFile in_directory) : append_(false), in_directory_(std::move(in_directory)) {}
  ~FileSink() override { cancel(); }

  base::Outcome write(std::string_view bytes) override {
    if (fd_ < 0) {
      if (base::Outcome opened = open_file(); !opened) return opened;
    }
    if (buffering_) {
      if (buffer_.size() + bytes.size() > kBufferBytes) {
        if (base::Outcome written = write_buffer(); !written) return written;
      }
      if (room_for(buffer_.size() + bytes.size())) {
        if (bytes.size() >= kBufferBytes) return write_all(bytes);  // the buffer is empty here
        buffer_.append(bytes);
        return {};
      }
      buffering_ = false;  // from here on each write goes to the file at once
    }
    if (base::Outcome written = write_buffer(); !written) return written;
    return write_all(bytes);
  }

  // The buffer is written out first; when it cannot be, the job stays open
  // and finish may be called again.
  base::Outcome finish() override {
    if (fd_ >= 0) {
      if (base::Outcome written = write_buffer(); !written) return written;
      give_back_room();
      if (base::Outcome closed = close_file(); !closed) return closed;
    }
    if (base::Outcome placed = put_in_place(); !placed) return placed;
    went_to_ = base::escaped_name(path_);
    return {};
  }

  // A document that cannot be put in place stays under its own name: the
  // report is not thrown away.
  void keep() override {
    if (fd_ >= 0) {
      if (!write_buffer()) buffer_.clear();  // what cannot be written is dropped
      give_back_room();
      close_file().ignore();  // the file keeps what reached it, closed or not
    }
    if (put_in_place().ok()) {
      went_to_ = base::escaped_name(path_);
    } else {
      went_to_ = base::escaped_name(made_.path());
      made_.leave();
    }
  }

  // Cutting the file back to its length before the job also gives back the room
  // reserved beyond it.
  void cancel() override {
    buffer_.clear();
    went_to_.clear();
    if (made_.held()) {
      // A file made for the job goes, whether it was closed or not.
      fd_ = -1;
      made_.remove();
      return;
    }
    if (fd_ < 0) return;
    if (!regular_) {
      // For a device or a FIFO what it took is gone; it stays where it is.
    } else if (existed_) {
      if (::ftruncate(fd_, start_) != 0) {
        // The file stays longer than it was; nothing more can be done here.
      }
    } else {
      base::file_system().unlink(path_).ignore();
    }
    fd_ = -1;
    opened_.reset();
  }

  bool started() const override { return fd_ >= 0 || made_.held(); }
  std::string where() const override { return went_to_; }

 private:
  // Gives the fault of a system call on the destination, met at `origin`: the
  // system's error number, told after the file's name.
  base::Outcome fault(int error_number, base::SourceLocation origin = base::SourceLocation::current()) const {
    return base::Outcome::failure(error_number, base::escaped_name(path_) + ": " + system_error_text(error_number),
                                  origin);
  }
  // Gives the fault of a file made for the job that turned out to be one of the
  // program's own files, or the file a destination's name leads to that is one.
  base::Outcome own_file_fault(const std::string& own,
                               base::SourceLocation origin = base::SourceLocation::current()) const {
    return base::Outcome::failure(kOwnFileDestination,
                                  base::escaped_name(path_) + ": " + own + "; no report prints there", origin);
  }
  // Gives the fault of a file the job could not make.
  base::Outcome not_made(base::SourceLocation origin = base::SourceLocation::current()) const {
    return made_.own_file().empty() ? fault(made_.error(), origin) : own_file_fault(made_.own_file(), origin);
  }

  // Ends the writing of a job's file: it is closed, and a file made for the job
  // waits to be put in place.
  base::Outcome close_file() {
    fd_ = -1;
    const base::Outcome closed = made_.held() ? made_.close_writing() : opened_.close();
    if (!closed) return fault(closed.code(), closed.origin());
    return {};
  }

  // A file made for the job takes its place: a document made anew the place
  // of the old one, whole; a job in a directory the first name of the
  // report at the minute of its first bytes that nothing has, so that no
  // earlier file is ever replaced.  When it cannot, it stays under its own
  // name until the job is finished again, kept or cancelled.
  base::Outcome put_in_place() {
    if (!made_.held()) return {};
    if (in_directory_.directory.empty()) {
      if (const base::Outcome placed = made_.place_over(path_); !placed) return fault(placed.code(), placed.origin());
      return {};
    }
    base::Outcome placed;
    for (int nth = 1; nth <= kMaxFilesAMinute; ++nth) {
      path_ = in_directory_.directory +
              report_file_name(in_directory_.report, started_at_, nth, in_directory_.extension);
      placed = made_.place_new(path_);
      if (placed.code() != EEXIST) break;
    }
    if (!placed) return fault(placed.code(), placed.origin());
    return {};
  }

  // A job appended goes to the file itself.  A document made anew is written
  // beside a regular file (or a name not there yet) in a file made new for
  // it, so that a job cancelled leaves the old document as it was.
  // Anything else is written to directly; it is opened without blocking, so
  // that a FIFO nobody reads is an error to answer, not a wait.  A file
  // opened by the destination's name that turns out to be one of the
  // program's own files (a link put there since the program started) is
  // refused before anything is written to it.
  base::Outcome open_file() {
    if (!in_directory_.directory.empty()) return open_new_file();
    struct stat before {};
    existed_ = ::stat(path_.c_str(), &before) == 0;
    regular_ = !existed_ || S_ISREG(before.st_mode);
    if (regular_ && !append_) {
      const auto slash = path_.rfind('/');
      const std::string directory = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
      const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
      if (!made_.create(directory, name + ".", kPartialSuffix)) return not_made();
      fd_ = made_.fd();
      start_ = 0;
      start_buffering();
      return {};
    }
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (regular_) flags |= O_CREAT | O_APPEND;
    opened_.reset(::open(path_.c_str(), flags, 0666));
    if (!opened_) return fault(errno);
    if (const std::string own = base::own_file_opened(opened_.get()); !own.empty()) {
      opened_.reset();
      return own_file_fault(own);
    }
    fd_ = opened_.get();
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
      // A file put there since it was looked at is written to as it is, never
      // removed.
      regular_ = false;
    }
    start_ = regular_ ? st.st_size : 0;
    start_buffering();
    return {};
  }

  // Opens a job in a directory: it is written to a file made new there, hidden,
  // named by the report at the minute of its first bytes and ending ".partial",
  // which takes the report's own name only when the job is finished or kept.
  // Such files left behind by a job that was killed are removed first: those
  // whose writer holds them no more.
  base::Outcome open_new_file() {
    started_at_ = clock_now();
    existed_ = false;
    regular_ = true;
    start_ = 0;
    const std::string name = report_file_name(in_directory_.report, started_at_, 1, in_directory_.extension);
    path_ = in_directory_.directory + name;
    base::remove_left_behind(in_directory_.directory, left_behind_in_directory);
    if (!made_.create(in_directory_.directory, partial_prefix(name), kPartialSuffix)) return not_made();
    fd_ = made_.fd();
    start_buffering();
    return {};
  }

  // Starts a job just opened: a regular file is buffered, its end where it was
  // opened, no room reserved yet; anything else takes each write at once.
  void start_buffering() {
    buffer_.clear();
    buffering_ = regular_;
    end_ = start_;
    reserved_to_ = start_;
    reserved_ = false;
  }

  // Tells whether the file has room for `length` bytes more after the bytes
  // written, made sure of now if need be: the blocks reserved ahead, and the
  // end within the file-size limit (which reserving does not check).
  bool room_for(std::size_t length) {
    const off_t need = end_ + static_cast<off_t>(length);
    if (need <= reserved_to_) return true;
    off_t to = std::max(need, reserved_to_ + kReserveBytes);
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

  // Gives back the room reserved beyond the file's end: the file is cut to its
  // own length.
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
  base::Outcome write_buffer() {
    if (buffer_.empty()) return {};
    if (base::Outcome written = write_all(buffer_); !written) return written;
    buffer_.clear();
    return {};
  }

  // Writes all of `bytes` to the file.  A destination that takes no bytes
  // for now is waited for, the program looking at the keyboard meanwhile;
  // when the wait gives the write up, the write fails with kWriteGivenUp.
  // On a failure a regular file is cut back to its length before the write
  // (the kernel's length less what this write added), and the file's next
  // write goes there.
  base::Outcome write_all(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, kWaitSliceMs) == 0 && g_write_wait && g_write_wait() == WaitAnswer::kGiveUp) {
          return base::Outcome::failure(kWriteGivenUp, "the report was given up while the printer waited");
        }
        continue;
      }
      if (n <= 0) {
        const int e = n < 0 ? errno : ENOSPC;
        if (regular_) cut_back(static_cast<off_t>(done));
        return fault(e);
      }
      done += static_cast<std::size_t>(n);
      end_ += static_cast<off_t>(n);
    }
    return {};
  }

  // Cuts a regular file back by the `written` bytes of a write that failed. The
  // room reserved goes with the cut, so each later write goes to the file at
  // once.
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

  std::string path_;  // the destination; in a directory, the name the job's file is told by
  bool append_;
  int fd_ = -1;  // the descriptor written to, made_'s or opened_'s (-1: none)
  off_t start_ = 0;
  off_t end_ = 0;                // where the file ends after the bytes written (the buffer's not counted)
  std::string buffer_;           // bytes taken whose room in the file is made sure of, not yet written
  bool buffering_ = false;       // a regular file whose room could be had so far
  off_t reserved_to_ = 0;        // the file's blocks are reserved up to here
  bool reserved_ = false;        // room was reserved in this job: given back when it ends
  bool existed_ = false;         // a file made by the job goes again when it is cancelled
  bool regular_ = true;          // false: a device or FIFO, written to directly
  base::NewFile made_;           // the file made for the job until it is put in place
  base::FileDescriptor opened_;  // a destination opened by its name: appended to, a device, a FIFO
  ReportFile in_directory_;      // a job in a directory: where; its directory empty for a named file
  LocalTime started_at_;         // a job in a directory: when its first bytes came
  std::string went_to_;          // the file the last job ended in, as a message names it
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
