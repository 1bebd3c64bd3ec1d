// report_by_sport ... report_by_value are the seven reports, each the one
// report procedure run over its layout of kReportVariants (report_variants.h).
#include "reports/report_procedures.h"

#include "reports/report_procedure.h"
#include "reports/report_variants.h"

namespace gs::reports {

namespace {
// Each report's layout is picked by its key when the program is compiled.
template <const data::Key& kKey>
void print_in_order_of() {
  static constexpr const ReportVariant& kVariant = report_variant(kKey);
  run_report(kVariant);
}
}  // namespace

void report_by_sport() { print_in_order_of<data::kCarBySport>(); }
void report_by_name() { print_in_order_of<data::kCarByName>(); }
void report_by_team() { print_in_order_of<data::kCarByTeam>(); }
void report_by_position() { print_in_order_of<data::kCarByPosition>(); }
void report_by_year() { print_in_order_of<data::kCarByYear>(); }
void report_by_brand() { print_in_order_of<data::kCarByBrand>(); }
void report_by_value() { print_in_order_of<data::kCarByValue>(); }

}  // namespace gs::reports
