// The printer takes the bytes of a report where they go, behind one small interface.
//
// A destination is named by a text: a CUPS queue name, "raw:QUEUE",
// "file:PATH" or "pdf:PATH"; no text means the default CUPS destination, as
// `lp` picks it.  Through CUPS, and to a pdf: file, the bytes are rendered as
// a PDF document (one sheet a page, a monospaced font); raw: and file: take
// the exact bytes.  A file: destination appends each job to the file, as a
// printer would receive it; a pdf: file holds the last job.  A file
// destination that is a device or a FIFO is written to as it is, without
// blocking, and is never truncated or removed.  A file: or pdf: path that
// ends in '/' names a directory: each job goes to a file of its own there,
// named by the report and the local time (report_file_name), which takes
// that name only when it is complete and never in place of an earlier one.
// No file of a job is one of the program's own files (base/own_files.h).
//
// A job is streamed as it is written: nothing waits for its end, and no job
// is ever held whole in memory.  A started job is finished or cancelled on
// every way out of the program (a clean-up of base/program_end.h).
//
// This folder depends on src/base only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.h"

namespace gs::printer {

// The codes of the printer's faults (base::Outcome): the system's error
// number where a system call on a file failed (ENOSPC for a full disk, EPIPE
// for a FIFO whose reader went away), and these of the printer's own, above
// every error number, where no system call tells one.
//
// The print service (CUPS) refused a job, a document or its bytes, or cannot
// be reached; the text is CUPS's words.
inline constexpr int kPrintServiceFault = 2001;
// The memory paper ran out.
inline constexpr int kOutOfPaper = 2002;
// A write that waited for its destination was given up by the user (the
// write wait answered kGiveUp); the job is to be cancelled.
inline constexpr int kWriteGivenUp = 2003;
// A file destination is one of the program's own files.
inline constexpr int kOwnFileDestination = 2004;
// A setting's text names no destination.
inline constexpr int kNoDestination = 2005;

// A CharacterSet gives the glyph (Unicode code point) of each of the 256 byte values, for the
// destinations that draw the characters themselves.
using CharacterSet = std::array<char32_t, 256>;

// MemoryPaper is an in-memory printer: the bytes it received, and how many it takes before
// it runs out of paper.  Used where the bytes are wanted back in memory.
struct MemoryPaper {
  std::string bytes;
  std::size_t capacity = SIZE_MAX;  // bytes taken before "OUT OF PAPER"
  int jobs_finished = 0;
  int jobs_cancelled = 0;
};

struct Destination {
  enum class Kind { DefaultPrinter, Queue, RawQueue, File, Pdf, Memory };
  Kind kind = Kind::DefaultPrinter;
  std::string name;              // the queue or the path
  MemoryPaper* paper = nullptr;  // Memory only

  // Gives the destination as its setting text names it ("file:/tmp/x").
  std::string text() const;
  // Tells whether this is a file: or pdf: destination whose path ends in '/': the directory
  // (the path, its '/' kept) that takes a file of its own for every job.
  bool directory() const;
};

// Gives success when a directory destination's directory can take files
// (it is a directory, or a link to one), and for any other destination;
// else the system's error number and its words ("NO SUCH FILE OR
// DIRECTORY", "NOT A DIRECTORY").
base::Outcome directory_fault(const Destination& destination);

// LocalTime holds the local time a job's file in a directory is named by.
struct LocalTime {
  int year = 0;    // 2026
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
};

// A Clock is where the printer reads the time: the system clock in local time, or a
// clock set in its place (tests).
using Clock = LocalTime (*)();
// Sets the clock of every job from now on; nullptr: the system clock.
void set_clock(Clock clock);

// Gives the name of a job's file in a directory destination: the report's name
// in lower case (letters and digits; any other character '-', an empty
// name "report"), the date and the time to the minute, and, for the
// `nth` file of the same name (nth >= 2, when the earlier ones are there
// already), "-nth": "sport-2026-12-24-1530.pdf", "sport-2026-12-24-1530-2.pdf".
// `extension` comes with its dot.
std::string report_file_name(std::string_view report, const LocalTime& time, int nth, std::string_view extension);

// A directory destination's files take this extension: ".pdf" for pdf:,
// ".txt" for file: (the exact bytes, code page 437).
inline constexpr std::string_view kPdfFileExtension = ".pdf";
inline constexpr std::string_view kTextFileExtension = ".txt";

// Gives the destination named by a setting's text; for a text that names none,
// the fault kNoDestination, its text saying what is wrong.  An empty text
// is the default printer.
base::Result<Destination> parse_destination(std::string_view text);

// Sets the run-time setting: the destination of every report from now on, and
// the character set of the bytes.  At start the default printer.
void set_destination(Destination destination);
const Destination& destination();

// A Printer is one destination's device.  Bytes come with `controls`, as long as
// `bytes`, which is non-zero where a byte is a printer control placed by the
// layout (CR, LF, FF) and zero where it is text to be printed as it is,
// whatever its value.
class Printer {
 public:
  virtual ~Printer() = default;
  // Sends bytes of the job, starting the job on the first call.  Either all
  // of them are taken or none: the fault, when they are not (a later call
  // may try again, unless it is kWriteGivenUp).
  virtual base::Outcome write(std::string_view bytes, std::string_view controls) = 0;
  // Ends the job: everything taken goes out.  The fault when it cannot;
  // finish may then be called again, or cancel.
  virtual base::Outcome finish() = 0;
  // Abandons the job: the spooler's job is cancelled, a file is given back
  // as it was before the job (a device or FIFO is only closed, never
  // removed).  Never fails, never waits for the user.
  virtual void cancel() = 0;
  // Ends the job with what has been taken so far, dropping what could not
  // be sent: the file keeps what was written (a pdf: file is put in place).
  // For a finish that failed and that the user answered Fail or Ignore.
  // Never fails, never waits for the user.
  virtual void keep() = 0;
  // True once the job has started (something was taken) and not yet ended.
  virtual bool started() const = 0;
  // Tells where the job that ended last went, in the words a message shows:
  // the file's path, or "printer NAME as job N"; empty when none ended in
  // place (none finished or kept yet, or the last one cancelled).
  virtual std::string where() const { return ""; }
};

// WaitAnswer says whether a write that waits for its destination goes on waiting.
enum class WaitAnswer { kWaitOn, kGiveUp };
// Called about every tenth of a second while a write to a file destination
// waits for it to take bytes (a FIFO whose reader does not read), so that
// the program can look at the keyboard; kGiveUp ends the wait, and the
// write fails with kWriteGivenUp.
using WriteWait = WaitAnswer (*)();
// Sets the wait of every write from now on; nullptr: none (the write waits on).
void set_write_wait(WriteWait wait);

// Gives the device of a destination for one job titled `title`; `charset` gives
// the glyphs of the bytes where the device draws them (PDF).  A directory
// destination names the job's file by `report` ("SPORT") and the time its
// first bytes are written; the other destinations do not use it.
std::unique_ptr<Printer> open_printer(const Destination& destination, std::string_view title,
                                      const CharacterSet& charset, std::string_view report);

// A PrintJob is a job on a printer that is cancelled on every way out of the program
// until it has been finished or cancelled here.
class PrintJob {
 public:
  explicit PrintJob(std::unique_ptr<Printer> printer);
  ~PrintJob();  // cancels a job that is still open
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  base::Outcome write(std::string_view bytes, std::string_view controls);
  base::Outcome finish();
  void cancel();
  void keep();
  // Where the job went once it ended (Printer::where).
  std::string where() const { return printer_->where(); }

 private:
  static void clean_up(void* job);
  void guard();
  void unguard();
  std::unique_ptr<Printer> printer_;
  int clean_up_ = 0;
};

}  // namespace gs::printer
