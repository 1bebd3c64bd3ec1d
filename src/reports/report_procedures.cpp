// report_by_sport ... report_by_value: the seven reports, each the one report procedure
// run over its layout of REPORT_VARIANTS (report_variants.h).
#include "reports/report_procedures.h"

#include "reports/report_procedure.h"
#include "reports/report_variants.h"

namespace gs::reports {

namespace {
// Each report's layout, picked by its key when the program is compiled.
template <const data::Key& KEY>
void print_in_order_of() {
  static constexpr const ReportVariant& VARIANT = report_variant(KEY);
  run_report(VARIANT);
}
}  // namespace

void report_by_sport() { print_in_order_of<data::CAR_BY_SPORT>(); }
void report_by_name() { print_in_order_of<data::CAR_BY_NAME>(); }
void report_by_team() { print_in_order_of<data::CAR_BY_TEAM>(); }
void report_by_position() { print_in_order_of<data::CAR_BY_POSITION>(); }
void report_by_year() { print_in_order_of<data::CAR_BY_YEAR>(); }
void report_by_brand() { print_in_order_of<data::CAR_BY_BRAND>(); }
void report_by_value() { print_in_order_of<data::CAR_BY_VALUE>(); }

}  // namespace gs::reports
