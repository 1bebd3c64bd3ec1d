/*
 * Turns a destination setting into a device that takes report bytes, and undoes a job that is
 * abandoned midway. parse_destination reads the text, set_destination stores a destination in one
 * process-wide variable, and open_printer picks a raw or PDF printer over a byte sink for CUPS, a
 * file, a directory or memory. PrintJob then owns that printer and passes writes on to it, holding
 * a program-end clean-up from the write that starts the job until the job ends.
 */
#include "printer/printer.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "base/escaped_names.h"
#include "base/program_end.h"
#include "printer/byte_sink.h"

namespace gs::printer {

namespace {

Destination the_destination;
Clock the_clock = nullptr;

LocalTime system_clock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A failed conversion gives a LocalTime of zeros, which report_file_name would stamp as
  // "-0000-00-00-0000".
  if (::localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

}  // namespace

void set_clock(Clock clock) { the_clock = clock; }

LocalTime clock_now() { return the_clock ? the_clock() : system_clock(); }

std::string report_file_name(std::string_view report, const LocalTime& time, int nth, std::string_view extension) {
  std::string name;
  for (const char c : report) {
    const auto u = static_cast<unsigned char>(c);
    // The cast keeps std::isalnum defined for bytes above 127, and the 128 limit keeps the name
    // ASCII in any locale. Each other byte gives its own '-', so a two-byte UTF-8 letter becomes
    // "--".
    name += std::isalnum(u) && u < 128 ? static_cast<char>(std::tolower(u)) : '-';
  }
  if (name.empty()) name = "report";
  // Five ints of at most 11 characters, four dashes and the terminator make 60, so no value is cut
  // short. "Top 10" on 5 March 2026 at 09:07 gives "top-10-2026-03-05-0907".
  char stamp[64];
  (void)std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d%02d", time.year, time.month, time.day, time.hour,
                      time.minute);
  name += stamp;
  if (nth >= 2) name += "-" + std::to_string(nth);
  name += extension;
  return name;
}

bool Destination::directory() const {
  return (kind == Kind::File || kind == Kind::Pdf) && !name.empty() && name.back() == '/';
}

base::Outcome directory_fault(const Destination& d) {
  if (!d.directory()) return {};
  struct stat st {};
  if (::stat(d.name.c_str(), &st) != 0) {
    // errno is copied at once, because a later library call may change it.
    const int error_number = errno;
    return base::Outcome::failure(error_number, system_error_text(error_number));
  }
  if (!S_ISDIR(st.st_mode)) return base::Outcome::failure(ENOTDIR, system_error_text(ENOTDIR));
  return {};
}

// Only the queue, raw:, file: and pdf: forms read back through parse_destination; "the default
// printer" would be refused there for its blanks.
std::string Destination::text() const {
  switch (kind) {
    case Kind::DefaultPrinter: return "the default printer";
    case Kind::Queue: return name;
    case Kind::RawQueue: return "raw:" + name;
    case Kind::File: return "file:" + name;
    case Kind::Pdf: return "pdf:" + name;
    case Kind::Memory: return "memory";
  }
  return name;
}

base::Result<Destination> parse_destination(std::string_view text) {
  Destination d;
  std::string error;
  if (text.empty()) return d;
  // Tells a missing prefix (nullopt) from a prefix with nothing after it (an empty string), so
  // "file:" gets its own message instead of passing as a queue name. The match is case-sensitive:
  // "PDF:out" is taken as a queue.
  auto after = [&](std::string_view prefix) -> std::optional<std::string> {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    return std::string(text.substr(prefix.size()));
  };
  if (auto path = after("file:")) {
    d.kind = Destination::Kind::File;
    d.name = *path;
    if (d.name.empty()) error = "file: needs a path (file:PATH)";
  } else if (auto pdf = after("pdf:")) {
    d.kind = Destination::Kind::Pdf;
    d.name = *pdf;
    if (d.name.empty()) error = "pdf: needs a path (pdf:PATH)";
  } else if (auto raw = after("raw:")) {
    d.kind = Destination::Kind::RawQueue;
    d.name = *raw;
    if (d.name.empty()) error = "raw: needs a queue name (raw:QUEUE)";
  } else {
    d.kind = Destination::Kind::Queue;
    d.name = std::string(text);
  }
  if (error.empty() && (d.kind == Destination::Kind::Queue || d.kind == Destination::Kind::RawQueue)) {
    // A queue name must be as CUPS allows it: printable, no blank, slash or
    // '#'.
    for (unsigned char c : d.name) {
      // The loop's unsigned char matters here: as signed values, bytes from 128 up would be
      // negative and fail the first test, while now they are accepted.
      if (c <= ' ' || c == 127 || c == '/' || c == '#') {
        error = "\"" + base::escaped_name(d.name) +
                "\" is not a printer queue name (use file:PATH or pdf:PATH for a file)";
        break;
      }
    }
  }
  if (!error.empty()) return base::Outcome::failure(kNoDestination, std::move(error));
  return d;
}

void set_destination(Destination destination) { the_destination = std::move(destination); }
const Destination& destination() { return the_destination; }

std::unique_ptr<Printer> open_printer(const Destination& d, std::string_view title, const CharacterSet& charset,
                                      std::string_view report) {
  const std::string t(title);
  // Directories must be handled before the switch, whose File and Pdf cases would hand the path to
  // file_sink as a single file.
  if (d.directory()) {
    if (d.kind == Destination::Kind::Pdf)
      return pdf_printer(report_file_sink(d.name, std::string(report), kPdfFileExtension), charset);
    return raw_printer(report_file_sink(d.name, std::string(report), kTextFileExtension));
  }
  switch (d.kind) {
    case Destination::Kind::DefaultPrinter: return pdf_printer(cups_sink("", t, "application/pdf"), charset);
    case Destination::Kind::Queue: return pdf_printer(cups_sink(d.name, t, "application/pdf"), charset);
    case Destination::Kind::RawQueue: return raw_printer(cups_sink(d.name, t, "application/vnd.cups-raw"));
    case Destination::Kind::File: return raw_printer(file_sink(d.name, /*append=*/true));
    case Destination::Kind::Pdf: return pdf_printer(file_sink(d.name, /*append=*/false), charset);
    // A Memory destination must have its paper set, and the paper must outlive the printer, since
    // the sink keeps a reference to it.
    case Destination::Kind::Memory: return raw_printer(memory_sink(*d.paper));
  }
  return nullptr;
}

// ---- The raw printer and the memory sink ------------------------------------

namespace {

class RawPrinter final : public Printer {
 public:
  explicit RawPrinter(std::unique_ptr<ByteSink> sink) : sink_(std::move(sink)) {}
  base::Outcome write(std::string_view bytes, std::string_view) override { return sink_->write(bytes); }
  base::Outcome finish() override { return sink_->finish(); }
  void cancel() override { sink_->cancel(); }
  void keep() override { sink_->keep(); }
  bool started() const override { return sink_->started(); }
  std::string where() const override { return sink_->where(); }

 private:
  std::unique_ptr<ByteSink> sink_;
};

class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(MemoryPaper& paper) : paper_(paper) {}
  base::Outcome write(std::string_view bytes) override {
    // Marks where this job begins, so that cancel can cut back to it. A refused first write leaves
    // started_ false, and the next attempt takes the mark again.
    if (!started_) start_ = paper_.bytes.size();
    // A write is taken whole or not at all: with 8 of 10 bytes used, 2 more fit, but 3 are refused
    // and nothing is appended.
    if (paper_.bytes.size() + bytes.size() > paper_.capacity)
      return base::Outcome::failure(kOutOfPaper, "OUT OF PAPER");
    started_ = true;
    paper_.bytes.append(bytes);
    return {};
  }
  base::Outcome finish() override {
    if (started_) ++paper_.jobs_finished;
    started_ = false;
    ended_ = true;
    return {};
  }
  void cancel() override {
    // Cleared even when no job is open, so where() turns empty if cancel follows a finish.
    ended_ = false;
    if (!started_) return;
    // Earlier jobs stay on the paper: if 100 bytes were there and this job added 40, the size
    // returns to 100.
    paper_.bytes.resize(start_);
    ++paper_.jobs_cancelled;
    started_ = false;
  }
  void keep() override { finish().ignore(); }  // memory paper's finish cannot fail
  bool started() const override { return started_; }
  std::string where() const override { return ended_ ? "memory" : ""; }

 private:
  MemoryPaper& paper_;
  std::size_t start_ = 0;
  bool started_ = false;
  bool ended_ = false;  // the last job was finished or kept
};

}  // namespace

std::unique_ptr<Printer> raw_printer(std::unique_ptr<ByteSink> sink) {
  return std::make_unique<RawPrinter>(std::move(sink));
}

std::unique_ptr<ByteSink> memory_sink(MemoryPaper& paper) { return std::make_unique<MemorySink>(paper); }

// ---- The job and its clean-up -----------------------------------------------

PrintJob::PrintJob(std::unique_ptr<Printer> printer) : printer_(std::move(printer)) {}

// Also runs after a successful finish or keep, so a printer's cancel must do no harm to a job that
// has already ended.
PrintJob::~PrintJob() { cancel(); }

void PrintJob::clean_up(void* job) {
  auto* self = static_cast<PrintJob*>(job);
  // With the handle at zero, the cancel in the destructor will not try to remove an entry that is
  // already gone.
  self->clean_up_ = 0;  // the table forgets it once it has run
  self->printer_->cancel();
}

// Registers at most once per job, zero meaning no entry. The table holds this object's address, so
// the object must stay where it is while registered.
void PrintJob::guard() {
  if (clean_up_ == 0 && printer_->started()) clean_up_ = base::add_clean_up(clean_up, this);
}

void PrintJob::unguard() {
  if (clean_up_ != 0) base::remove_clean_up(clean_up_);
  clean_up_ = 0;
}

base::Outcome PrintJob::write(std::string_view bytes, std::string_view controls) {
  base::Outcome written = printer_->write(bytes, controls);
  // Runs whether or not the write succeeded, since it is started() that decides if there is a job
  // to undo.
  guard();
  return written;
}

base::Outcome PrintJob::finish() {
  // On failure the clean-up stays registered, so the caller can retry, cancel or keep, and leaving
  // the program still cancels the job.
  if (base::Outcome finished = printer_->finish(); !finished) return finished;
  unguard();
  return {};
}

void PrintJob::cancel() {
  // The printer is cancelled before the clean-up is removed, so the job is never open without one.
  printer_->cancel();
  unguard();
}

void PrintJob::keep() {
  printer_->keep();
  unguard();
}

}  // namespace gs::printer
