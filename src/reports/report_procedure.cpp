// The report procedure holds the steps that all seven reports run, with the
// variant's key, grouping field and layouts.
#include "reports/report_procedure.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "data/card_globals.h"
#include "printer/printer.h"
#include "reports/device_error_prompt.h"
#include "reports/printing_line.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "terminal/cp437.h"
#include "terminal/key_codes.h"

namespace gs::reports {

using namespace gs::data;

std::int16_t page_number = 0;

namespace {

constexpr screen::Picture kYearPicture = screen::Picture::number("zzz9");
constexpr screen::Picture kTotalPicture = screen::Picture::number("zz9.99");

// Gives the blanks before a text centred on the 80 columns of a line.
int centred(std::size_t length) { return screen::center_lead(80, static_cast<int>(length)); }

// Holds the bands of one variant.
struct Layout {
  Band title_block, page_head, break_head, detail_line, break_foot, grand_total, page_foot;

  explicit Layout(const ReportVariant& v) {
    const std::string_view title = "GRANDSTAND FILER";
    title_block.blanks(centred(title.size())).text(title).lf().cr();
    title_block.blanks(centred(reports::kReportByline.size())).text(reports::kReportByline).lf().cr();
    title_block.blanks(centred(reports::kReportNotice.size())).text(reports::kReportNotice).cr().lf().lf().lf().cr();

    if (v.numbered) page_head.lf().cr();
    page_head.blanks(v.title_column - 1).text(v.title).lf().lf().cr();
    page_head.text(v.column_heading).cr().lf().lf().cr();

    break_head.cr();

    const auto& c = v.columns;
    detail_line.line(v.width, {{c[0], 10}, {c[1], 20}, {c[2], 11}, {c[3], 3}, {c[4], 4}, {c[5], 10}, {c[6], 6}})
        .cr()
        .lf()
        .cr();

    for (Band* total : {&break_foot, &grand_total})
      total->blanks(c[6] - 1).text("======").lf().cr().line(v.width, {{c[6], 6}}).cr().lf().cr();

    if (v.numbered) {
      page_foot.lf().cr().blanks(36).text("PAGE").blanks(1).line(3, {{1, 3}}).cr().lf().cr().ff().cr();
    } else {
      page_foot.cr().lf().lf().cr().ff().cr();
    }
  }
};

// Gives a STRING field of the record buffer, all of its width.
std::string_view field_text(const Field& f) {
  return {reinterpret_cast<const char*>(card_buffer.bytes.data() + f.offset), static_cast<std::size_t>(f.width)};
}

// Holds one run of the report procedure, its values and routines.
class ReportRun {
 public:
  explicit ReportRun(const ReportVariant& v)
      : variant_(v),
        line_(v.title),
        layout_(v),
        out_(printer::open_printer(printer::destination(), v.title, terminal::cp437_table(), v.key->component->name),
             device_error_prompt),
        title_report(out_, 59, nullptr, nullptr, nullptr),
        card_report(out_, v.page_length, &layout_.page_head, &layout_.page_foot, &reports::page_number) {
    card_report.when_a_page_begins([this](int) { line_.page_begins(); });
  }

  // The printing line tells at the end where the report went, or that it
  // was given up: its job is cancelled already then.
  void run() {
    const ReportStep step = body();
    if (step != ReportStep::GivenUp) out_.finish();
    const std::string where = out_.where();
    if (where.empty()) {
      line_.end_with(kReportGivenUp);
    } else {
      line_.end_with(report_end_words(line_.pages(), step == ReportStep::Stopped), where);
    }
  }

 private:
  // Each step goes on, or ends the report: Stopped at check_abort, GivenUp
  // whenever a band is sent.
  ReportStep body() {
    // The run starts afresh: the walk not done, the record buffer cleared to
    // its lowest values, the grand total nothing.
    done = false;
    clear_value(card_file, -1);
    report_total = 0;
    // The title block is printed, a page of its own.
    ReportStep step = title_report.print(layout_.title_block);
    if (step == ReportStep::GoesOn) step = title_report.close();
    if (step != ReportStep::GoesOn) return step;
    // The walk is set to the start of the key's order and the first card read;
    // then the card pages are opened.
    start_walk(*variant_.key);
    next_card();
    step = card_report.open();
    // The first group starts with the first card.
    if (step == ReportStep::GoesOn) step = group_header();
    // One detail line is printed per card, its value added to the group's
    // subtotal and the grand total; a new group starts whenever the grouping
    // field changes.
    while (!done && step == ReportStep::GoesOn) {
      last_card = current_record(card_file);
      step = print_detail();
      if (step == ReportStep::GoesOn) step = check_abort();
      if (step != ReportStep::GoesOn) break;
      group_total += card_buffer.units(kCarValue);
      report_total += card_buffer.units(kCarValue);
      next_card();
      if (!done) step = check_break();
    }
    // The last group's subtotal and the grand total are printed, and the card
    // pages closed with their last page footed.
    if (step == ReportStep::GoesOn) step = group_footer();
    if (step == ReportStep::GoesOn) step = print_total(layout_.grand_total, report_total);
    if (step == ReportStep::GoesOn) step = check_abort();
    if (step == ReportStep::GoesOn) step = card_report.close();
    return step;
  }

  // Reads the next card of the key, or sets done.  A read_next that finds no
  // card (a file none of whose cards the key holds: EOF is not yet known after
  // start_walk) ends the report as an empty file would, instead of printing the
  // cleared buffer as a card.
  void next_card() {
    if (at_end(card_file)) {
      done = true;
      return;
    }
    read_next(card_file);
    if (error_code() != kNoError) done = true;
  }

  // Gives the grouping field of the record buffer as the report's key compares
  // it: text case-folded when the key folds case (BASEBALL, Baseball and
  // baseball are one sport, as they stand together in the sport order), numbers
  // as numbers.
  KeyValue group_value() const { return key_value(*variant_.key, card_buffer); }

  // Starts a new group when the grouping field's value differs from
  // break_value.
  ReportStep check_break() {
    if (group_value() == break_value) return ReportStep::GoesOn;
    const ReportStep step = group_footer();
    return step == ReportStep::GoesOn ? group_header() : step;
  }

  // A group starts with its first card: break_value is taken from it.
  ReportStep group_header() {
    group_total = 0;
    ReportStep step = card_report.print(layout_.break_head);
    if (step == ReportStep::GoesOn) step = check_abort();
    if (step == ReportStep::GoesOn) break_value = group_value();
    return step;
  }

  // Prints the subtotal of the finished group with its last card in the buffer;
  // then the walk goes back to the card it stood on.
  ReportStep group_footer() {
    read_record(card_file, last_card);
    ReportStep step = print_total(layout_.break_foot, group_total);
    if (step == ReportStep::GoesOn) step = check_abort();
    if (step != ReportStep::GoesOn) return step;
    skip_entries(card_file, -1);
    read_next(card_file);
    return step;
  }

  // Keys waiting are taken; Ctrl-Esc closes the report (its page footed)
  // and stops it, unless the report is given up while it closes.  Esc has
  // the printing line say that it is not the key that stops it.
  ReportStep check_abort() {
    while (screen::peek_key() != 0) {
      screen::wait_for_key();
      if (screen::last_key_code() == terminal::kKeyCtrlEsc)
        return card_report.close() == ReportStep::GivenUp ? ReportStep::GivenUp : ReportStep::Stopped;
      if (screen::last_key_code() == terminal::kKeyEsc) line_.tell_esc();
    }
    return ReportStep::GoesOn;
  }

  ReportStep print_detail() {
    year_ = screen::format_number(kYearPicture, card_buffer.units(kCarYear), 0);
    value_ = screen::format_number(kTotalPicture, card_buffer.units(kCarValue), 2);
    return card_report.print(layout_.detail_line, {field_text(kCarSport), field_text(kCarName), field_text(kCarTeam),
                                                   field_text(kCarPosition), year_, field_text(kCarBrand), value_});
  }

  ReportStep print_total(Band& band, std::int64_t total) {
    value_ = screen::format_number(kTotalPicture, total, 2);
    return card_report.print(band, {value_});
  }

  const ReportVariant& variant_;
  PrintingLine line_;  // shown from the start of the run to its end
  Layout layout_;      // the variant's bands, laid out once for the run
  ReportOutput out_;
  ReportDefinition title_report, card_report;
  bool done = false;
  std::int64_t group_total = 0, report_total = 0;  // in hundredths
  KeyValue break_value;                            // the group's value, as the key compares it
  std::int64_t last_card = 0;
  std::string year_, value_;
};

}  // namespace

void run_report(const ReportVariant& variant) {
  ReportRun run(variant);
  run.run();
}

}  // namespace gs::reports
