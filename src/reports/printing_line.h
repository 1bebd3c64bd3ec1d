// The printing line tells, while a report prints, which report prints, the
// page it has reached and how to stop it; when the report has ended, where
// it went.  It stands on display row 24 across the whole width: the reports
// menu leaves that row free (its window covers rows 3-22), and a terminal
// of 24 rows shows it as well as one of 25.  What it covers comes back when
// the report is given up, and after the report's end at the next key, which
// then acts as always.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cells.h"

namespace gs::reports {

inline constexpr int kPrintingRow = 24;
inline constexpr std::uint8_t kPrintingColour = 0x1F;  // white on blue

// A PrintingLine is the line of one report, from its start to its end.
class PrintingLine {
 public:
  // Saves the row and shows the report `title` printing page 1.
  explicit PrintingLine(std::string_view title);
  // A line not handed to the next key (end_with) is taken down: the row as
  // it was before.
  ~PrintingLine();
  PrintingLine(const PrintingLine&) = delete;
  PrintingLine& operator=(const PrintingLine&) = delete;

  // Counts a page begun and shows it, on the screen at once; nothing is
  // drawn when the page shown is that one already.  The line keeps its own
  // count, so that a report of more pages than the report's page number
  // holds (a signed 16-bit number) is still told its true page.
  void page_begins();
  // Gives the pages begun so far.
  std::int64_t pages() const { return pages_; }
  // Says, with a beep, that Esc does not stop the report and which key
  // does, until the report ends.
  void tell_esc();
  // Shows how the report ended after its title, `words` and then `place`
  // (cut at its start when the row has no room for all of it), and leaves
  // it shown until the next key.
  void end_with(std::string_view words, std::string_view place = "");

  // Tells the line of the report printing now, if any, that Esc was
  // pressed (tell_esc).
  static void tell_esc_to_the_line_shown();

 private:
  void draw(std::string_view left, std::string_view right);
  void show(std::int64_t page);
  std::string title_;
  std::int64_t pages_ = 0;  // the pages begun
  std::int64_t shown_ = 0;  // the page the line shows
  bool esc_told_ = false;
  bool handed_on_ = false;
  std::vector<terminal::Cell> under_;  // the row as it was before
};

// The words before the place a report went to: how many pages, and
// whether it was stopped first ("stopped, 3 pages printed to ").
std::string report_end_words(std::int64_t pages, bool stopped);

// The words of a report given up: nothing of it was kept.
inline constexpr std::string_view kReportGivenUp = "printing given up, the job cancelled";

}  // namespace gs::reports
