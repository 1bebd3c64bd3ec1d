// The report model holds bands, report definitions with their page length,
// heading, footing and page counter, and the print job they share.  It
// knows nothing of cards: it prints bands.
//
// A band is a fixed byte template of print lines, with CR, LF and FF where
// the layout puts them and fields at fixed places; printing it writes each
// field's value into its place and sends the whole template.  A band
// advances the paper by the LF bytes of its template, its band lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "printer/printer.h"
#include "screen/picture.h"

namespace gs::reports {

class Band {
 public:
  // Building a template, piece by piece, left to right.
  Band& text(std::string_view text);
  Band& blanks(int count);
  Band& cr();
  Band& lf();
  Band& ff();
  // A Place describes a print line of `width` blanks whose fields start at these columns
  // (from 1) with these widths, in the order the values will be given.
  struct Place {
    int column;
    int width;
  };
  Band& line(int width, std::initializer_list<Place> fields);

  int lines() const { return lines_; }
  // Fills the template with these values in its fields (each cut or padded with
  // blanks to its width), ready to send.
  void fill(const std::string_view* values, std::size_t count);
  std::string_view bytes() const { return bytes_; }
  std::string_view controls() const { return controls_; }

 private:
  Band& control(char c);
  std::string bytes_;
  std::string controls_;  // non-zero where bytes_ holds a printer control
  struct Field {
    std::size_t offset;
    std::size_t width;
  };
  std::vector<Field> fields_;
  int lines_ = 0;
};

// DeviceAnswer says what the user answered at the device-error prompt.
enum class DeviceAnswer {
  Abort,      // end the program through the orderly stop
  Retry,      // send the band again
  Ignore,     // count the band as printed
  Fail,       // the band is not counted; the report goes on
  EndReport,  // give up the report: the job is cancelled
};
// Asks the user about a printing error: `fault` is the printer's, its code
// and text as they were where it was met.
using DeviceErrorPrompt = DeviceAnswer (*)(const base::Outcome& fault);

// Whether a report goes on after a step: it does, or the user ended it:
// Ctrl-Esc between bands closed it with its page footed (Stopped), or Esc
// at the device-error prompt or Ctrl-Esc while a write waited gave it up,
// its job cancelled (GivenUp).  Once ended, nothing more is printed.
enum class [[nodiscard]] ReportStep{GoesOn, Stopped, GivenUp};

// What became of a band sent: printed (counted), not printed (the user
// answered Fail), or the report given up, its job cancelled.
enum class [[nodiscard]] Sent{Printed, NotPrinted, GivenUp};

// A ReportOutput is the print job of one report, to the destination of the run-time setting.
class ReportOutput {
 public:
  // While it exists, a write that waits for its destination lets the keys
  // act (printer::set_write_wait): Ctrl-Break its stop box, Ctrl-Esc gives
  // the report up (the write is Sent::GivenUp, the job cancelled).
  ReportOutput(std::unique_ptr<printer::Printer> printer, DeviceErrorPrompt prompt);
  ~ReportOutput();
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;
  // Sends a band's bytes.  A failing destination asks the prompt, which may
  // end the program, leave the band not printed or give the report up.
  Sent send(std::string_view bytes, std::string_view controls);
  // Ends the job; a failure is asked about like a band's: Retry sends it
  // again, Ignore and Fail end the job with what it took so far, Esc gives
  // the job up, as Ctrl-Esc does while a write waits.
  void finish();
  // Gives the job up.
  void cancel();
  // Where the job went once it ended (printer::Printer::where); empty when
  // it was given up.
  std::string where() const { return job_.where(); }

 private:
  // A write of the job: success, or the fault that kept the bytes from the
  // destination; printer::kWriteGivenUp, the job cancelled, at Ctrl-Esc
  // while it waits.
  base::Outcome write(std::string_view bytes, std::string_view controls);
  printer::PrintJob job_;
  DeviceErrorPrompt prompt_;
};

// A report definition holds the page length (band lines per page, 0 for no limit),
// page heading and footing bands, and the page counter, which the footing's
// one field shows through `counter_picture`.
class ReportDefinition {
 public:
  ReportDefinition(ReportOutput& output, int page_length, Band* heading, Band* footing, std::int16_t* page_counter,
                   screen::Picture counter_picture = screen::Picture::number("zz9"));

  // Each step goes on, or the report was given up on the way (GivenUp).
  // Opening: lines on page 0, the counter 0, the first page heading.
  ReportStep open();
  // Prints a band: the page footing and the next heading first when the
  // band would end past the page length.  `values` fill its fields.
  ReportStep print(Band& band, std::initializer_list<std::string_view> values = {});
  // Closing: the page footing, filled to the page length.
  ReportStep close();
  // Calls `call` with the page counter whenever a page begins, before its
  // heading is sent.
  void when_a_page_begins(std::function<void(int)> call) { page_begins_ = std::move(call); }

 private:
  ReportStep heading();
  ReportStep footing();
  ReportOutput& out_;
  int page_length_;
  Band* heading_;
  Band* footing_;
  std::int16_t* counter_;
  screen::Picture counter_picture_;
  int lines_ = 0;
  bool open_ = false;
  std::string filler_, filler_controls_;
  std::function<void(int)> page_begins_;
};

}  // namespace gs::reports
