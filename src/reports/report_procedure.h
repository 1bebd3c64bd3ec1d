// The report procedure that every RPT_ procedure runs, and the description
// of a variant: its key and grouping field, page length and layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/build_settings.h"
#include "reports/report_model.h"
#include "storage/card_record.h"
#include "storage/keys.h"

namespace gs::reports {

// The page counter of the report being printed.
extern std::int16_t page_number;

// The byline and the notice line of the reports' title block, as the build
// sets them (base/build_settings.h): 13 and 14 characters.
inline constexpr std::string_view kReportByline = GS_REPORT_BYLINE;
inline constexpr std::string_view kReportNotice = GS_REPORT_NOTICE;
static_assert(kReportByline.size() == 13, "the reports' byline is 13 characters");
static_assert(kReportNotice.size() == 14, "the reports' notice line is 14 characters");

struct ReportVariant {
  const char* title;           // the menu entry's text, the page heading's title
  const data::Key* key;        // the order of the cards; a change of its field's value, compared as
                               // the key compares it, starts a new group
  int page_length;             // band lines per page of CARD_REPORT
  bool numbered;               // the heading starts with a blank line and the footing shows the page number
  int title_column;            // where the title starts in the heading
  const char* column_heading;  // the line of column headings
  // Start columns of SPORT, NAME, TEAM, POSITION, YEAR, BRAND and VALUE in
  // the detail line; VALUE's column also places the totals.
  std::array<int, 7> columns;
  int width;  // the detail line's width (the totals' too)
};

// Prints the report of the variant to the destination of the run-time
// setting: the title block, the cards of the key in order with a subtotal
// after every group and the grand total, page headings and footings.  A
// group is the cards that follow one another with one value of the
// grouping field as the key compares it: text without regard to letter
// case when the key folds case, numbers as numbers.
// In a directory destination the report's file is named by the field of
// its key in lower case (sport, name, ... value).
// Ctrl-Esc between bands ends it with its page footed.  Reads the card file
// and changes nothing in it; leaves page_number at the last page and the
// record buffer with the last card read.
void run_report(const ReportVariant& variant);

}  // namespace gs::reports
