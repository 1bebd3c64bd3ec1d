// The report procedure: the steps that all seven reports run, with the
// variant's key, grouping field and layouts.
#include "reports/report_procedure.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "data/card_globals.h"
#include "printer/printer.h"
#include "reports/device_error_prompt.h"
#include "terminal/cp437.h"
#include "terminal/key_codes.h"
#include "screen/picture.h"
#include "screen/runtime.h"

namespace gs::reports {

using namespace gs::data;

std::int16_t PAGE_NUMBER = 0;

namespace {

constexpr screen::Picture YEAR_PICTURE = screen::Picture::number("zzz9");
constexpr screen::Picture TOTAL_PICTURE = screen::Picture::number("zz9.99");

// Blanks before a text centred on the 80 columns of a line.
int centred(std::size_t length) { return screen::center_lead(80, static_cast<int>(length)); }

// The bands of one variant.
struct Layout {
  Band TITLE_BLOCK, PAGE_HEAD, BREAK_HEAD, DETAIL_LINE, BREAK_FOOT, GRAND_TOTAL, PAGE_FOOT;

  explicit Layout(const ReportVariant& v) {
    const std::string_view title = "GRANDSTAND FILER";
    TITLE_BLOCK.blanks(centred(title.size())).text(title).lf().cr();
    TITLE_BLOCK.blanks(centred(reports::REPORT_BYLINE.size())).text(reports::REPORT_BYLINE).lf().cr();
    TITLE_BLOCK.blanks(centred(reports::REPORT_NOTICE.size())).text(reports::REPORT_NOTICE).cr().lf().lf().lf().cr();

    if (v.numbered) PAGE_HEAD.lf().cr();
    PAGE_HEAD.blanks(v.title_column - 1).text(v.title).lf().lf().cr();
    PAGE_HEAD.text(v.column_heading).cr().lf().lf().cr();

    BREAK_HEAD.cr();

    const auto& c = v.columns;
    DETAIL_LINE.line(v.width, {{c[0], 10}, {c[1], 20}, {c[2], 11}, {c[3], 3}, {c[4], 4}, {c[5], 10}, {c[6], 6}})
        .cr().lf().cr();

    for (Band* total : {&BREAK_FOOT, &GRAND_TOTAL})
      total->blanks(c[6] - 1).text("======").lf().cr().line(v.width, {{c[6], 6}}).cr().lf().cr();

    if (v.numbered) {
      PAGE_FOOT.lf().cr().blanks(36).text("PAGE").blanks(1).line(3, {{1, 3}}).cr().lf().cr().ff().cr();
    } else {
      PAGE_FOOT.cr().lf().lf().cr().ff().cr();
    }
  }
};

// A STRING field of the record buffer, all of its width.
std::string_view field_text(const Field& f) {
  return {reinterpret_cast<const char*>(CAR.bytes.data() + f.offset), static_cast<std::size_t>(f.width)};
}

// One run of the report procedure, its values and routines.
class ReportRun {
 public:
  explicit ReportRun(const ReportVariant& v)
      : variant_(v),
        layout_(v),
        out_(printer::open_printer(printer::destination(), v.title, terminal::cp437_table(), v.key->component->name),
             device_error_prompt),
        TITLE_REPORT(out_, 59, nullptr, nullptr, nullptr),
        CARD_REPORT(out_, v.page_length, &layout_.PAGE_HEAD, &layout_.PAGE_FOOT, &reports::PAGE_NUMBER) {}

  void run() {
    // A report given up has its job cancelled already: back to the menu.
    if (body() == ReportStep::GivenUp) return;
    out_.finish();
  }

 private:
  // Each step goes on, or ends the report: Stopped at CHECK_ABORT, GivenUp
  // whenever a band is sent.
  ReportStep body() {
    // A fresh start: the walk not done, the record buffer cleared to its
    // lowest values, the grand total nothing.
    DONE = false;
    CLEAR(CARD, -1);
    TOTAL = 0;
    // The title block, a page of its own.
    ReportStep step = TITLE_REPORT.print(layout_.TITLE_BLOCK);
    if (step == ReportStep::GoesOn) step = TITLE_REPORT.close();
    if (step != ReportStep::GoesOn) return step;
    // The walk set to the start of the key's order and the first card read;
    // then the card pages opened.
    SET(*variant_.key);
    NEXT_CARD();
    step = CARD_REPORT.open();
    // The first group starts with the first card.
    if (step == ReportStep::GoesOn) step = GROUP_HEADER();
    // One detail line per card, its value added to the group's subtotal and
    // the grand total; a new group whenever the grouping field changes.
    while (!DONE && step == ReportStep::GoesOn) {
      LAST_CARD = POINTER(CARD);
      step = print_detail();
      if (step == ReportStep::GoesOn) step = CHECK_ABORT();
      if (step != ReportStep::GoesOn) break;
      SUBTOTAL += CAR.units(CAR_VALUE);
      TOTAL += CAR.units(CAR_VALUE);
      NEXT_CARD();
      if (!DONE) step = CHECK_BREAK();
    }
    // The last group's subtotal, the grand total, and the card pages closed
    // with their last page footed.
    if (step == ReportStep::GoesOn) step = GROUP_FOOTER();
    if (step == ReportStep::GoesOn) step = print_total(layout_.GRAND_TOTAL, TOTAL);
    if (step == ReportStep::GoesOn) step = CHECK_ABORT();
    if (step == ReportStep::GoesOn) step = CARD_REPORT.close();
    return step;
  }

  // The next card of the key, or DONE.  A NEXT that finds no card (a file
  // none of whose cards the key holds: EOF is not yet known after SET) ends
  // the report as an empty file would, instead of printing the cleared
  // buffer as a card.
  void NEXT_CARD() {
    if (EOF_(CARD)) {
      DONE = true;
      return;
    }
    NEXT(CARD);
    if (ERRORCODE() != NO_ERROR) DONE = true;
  }

  // The grouping field of the record buffer as the report's key compares
  // it: text case-folded when the key folds case (BASEBALL, Baseball and
  // baseball are one sport, as they stand together in the sport order),
  // numbers as numbers.
  KeyValue group_value() const { return key_value(*variant_.key, CAR); }

  // A new group when the grouping field's value differs from BREAK_VALUE.
  ReportStep CHECK_BREAK() {
    if (group_value() == BREAK_VALUE) return ReportStep::GoesOn;
    const ReportStep step = GROUP_FOOTER();
    return step == ReportStep::GoesOn ? GROUP_HEADER() : step;
  }

  // A group starts with its first card: BREAK_VALUE is taken from it.
  ReportStep GROUP_HEADER() {
    SUBTOTAL = 0;
    ReportStep step = CARD_REPORT.print(layout_.BREAK_HEAD);
    if (step == ReportStep::GoesOn) step = CHECK_ABORT();
    if (step == ReportStep::GoesOn) BREAK_VALUE = group_value();
    return step;
  }

  // The subtotal of the finished group, printed with its last card in the
  // buffer; then the walk goes back to the card it stood on.
  ReportStep GROUP_FOOTER() {
    GET(CARD, LAST_CARD);
    ReportStep step = print_total(layout_.BREAK_FOOT, SUBTOTAL);
    if (step == ReportStep::GoesOn) step = CHECK_ABORT();
    if (step != ReportStep::GoesOn) return step;
    SKIP(CARD, -1);
    NEXT(CARD);
    return step;
  }

  // Keys waiting are taken; Ctrl-Esc closes the report (its page footed)
  // and stops it, unless the report is given up while it closes.
  ReportStep CHECK_ABORT() {
    while (screen::PEEK_KEY() != 0) {
      screen::ASK();
      if (screen::KEYCODE() == terminal::KEY_CTRL_ESC)
        return CARD_REPORT.close() == ReportStep::GivenUp ? ReportStep::GivenUp : ReportStep::Stopped;
    }
    return ReportStep::GoesOn;
  }

  ReportStep print_detail() {
    year_ = screen::format_number(YEAR_PICTURE, CAR.units(CAR_YEAR), 0);
    value_ = screen::format_number(TOTAL_PICTURE, CAR.units(CAR_VALUE), 2);
    return CARD_REPORT.print(layout_.DETAIL_LINE, {field_text(CAR_SPORT), field_text(CAR_NAME), field_text(CAR_TEAM),
                                                   field_text(CAR_POSITION), year_, field_text(CAR_BRAND), value_});
  }

  ReportStep print_total(Band& band, std::int64_t total) {
    value_ = screen::format_number(TOTAL_PICTURE, total, 2);
    return CARD_REPORT.print(band, {value_});
  }

  const ReportVariant& variant_;
  Layout layout_;  // the variant's bands, laid out once for the run
  ReportOutput out_;
  ReportDefinition TITLE_REPORT, CARD_REPORT;
  bool DONE = false;
  std::int64_t SUBTOTAL = 0, TOTAL = 0;  // in hundredths
  KeyValue BREAK_VALUE;  // the group's value, as the key compares it
  std::int64_t LAST_CARD = 0;
  std::string year_, value_;
};

}  // namespace

void run_report(const ReportVariant& variant) {
  ReportRun run(variant);
  run.run();
}

}  // namespace gs::reports
