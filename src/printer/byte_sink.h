// A byte sink takes a printer's finished bytes: a file, a CUPS job, memory.  A write
// is all or nothing.  The file sink gives a device or a FIFO each write at
// once, so that a failure is the failure of that write.  A regular file it
// gives the writes through a buffer, but only as far as the file's room
// for them is made sure of beforehand (reserved, within the size limit), so
// that a write it took cannot fail later for want of room; where room
// cannot be made sure of, each write goes to the file at once.  The CUPS
// sink keeps a small buffer, so that a report's many short bands become few
// requests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "printer/printer.h"

namespace gs::printer {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all the bytes or none (the fault).  The first write
  // starts the job (opens the file, creates the spooler's job).  Bytes
  // taken may wait in the sink's buffer; when the buffer cannot be sent at
  // a later write, that write fails (its own bytes not taken) and the
  // buffer is kept, to be sent at the next write, finish or keep.
  virtual base::Outcome write(std::string_view bytes) = 0;
  // Sends what the buffer holds and ends the job.  The fault when it
  // cannot; the job is then still open (finish again, keep or cancel).
  virtual base::Outcome finish() = 0;
  // Abandons the job (see Printer::cancel).
  virtual void cancel() = 0;
  // Ends the job with what has been taken so far, when the user chose to go
  // on without what could not be sent (see Printer::keep).  A sink that can
  // keep nothing short of the whole finishes the job once, else cancels it;
  // the file sink writes its buffer out if it can, else drops it, and ends
  // the job with what the file holds.
  virtual void keep() {
    if (!finish()) cancel();
  }
  virtual bool started() const = 0;
  // Where the job that ended last went (see Printer::where).
  virtual std::string where() const { return ""; }
};

// Gives a sink to a file: appended to (`append`), or made anew for each job: written to a
// file made new beside it ("PATH.<random>.partial"), which takes its place
// when the job is finished or kept.
std::unique_ptr<ByteSink> file_sink(std::string path, bool append);
// Gives a sink to a file of its own for the job in `directory` (its path ending in '/'),
// named by report_file_name with the clock's time when the first bytes
// come.  The job is written to a file made new there, hidden and ending
// ".partial" (".sport-2027-01-03-1433.txt.<random>.partial"); when the job
// is finished or kept it takes the first of the names, "-2", "-3" ...,
// that nothing has, by a link, so that nothing there is ever opened or
// replaced.  A job cancelled removes it; one killed leaves only that
// hidden file, which the next job in the directory removes once no
// program holds it.
std::unique_ptr<ByteSink> report_file_sink(std::string directory, std::string report, std::string_view extension);
// Gives a sink to a job on a CUPS queue (empty: the default destination) in a document
// format ("application/pdf", "application/vnd.cups-raw").
// libcups is loaded when the first such job starts; when it cannot be, the
// job's first write fails with "CUPS LIBRARY NOT FOUND: <name> cannot be
// loaded; ...", code kPrintServiceFault, as every fault of CUPS.
std::unique_ptr<ByteSink> cups_sink(std::string queue, std::string title, std::string format);
// Names the CUPS library the next CUPS job loads, by the name the system's loader
// looks for (empty: libcups.so.2, the default); it is looked for again at
// that job.  For the tests, which name one that is not there.
void use_cups_library(std::string name);
// Memory.
std::unique_ptr<ByteSink> memory_sink(MemoryPaper& paper);

// Gives a printer that passes the exact bytes on to its sink.
std::unique_ptr<Printer> raw_printer(std::unique_ptr<ByteSink> sink);
// Gives a printer that renders the bytes as a PDF document into its sink.
std::unique_ptr<Printer> pdf_printer(std::unique_ptr<ByteSink> sink, const CharacterSet& charset);

// Gives the time now by the clock of set_clock (the system clock, local time,
// unless one was set).
LocalTime clock_now();

// Gives the error text of an errno value, in capitals as the program shows errors.
std::string system_error_text(int error_number);

}  // namespace gs::printer
