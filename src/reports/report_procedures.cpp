// RPT_SPORT ... RPT_VALUE: the seven reports, each the one report procedure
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

void RPT_SPORT() { print_in_order_of<data::CAR_BY_SPORT>(); }
void RPT_NAME() { print_in_order_of<data::CAR_BY_NAME>(); }
void RPT_TEAM() { print_in_order_of<data::CAR_BY_TEAM>(); }
void RPT_POSITION() { print_in_order_of<data::CAR_BY_POSITION>(); }
void RPT_YEAR() { print_in_order_of<data::CAR_BY_YEAR>(); }
void RPT_BRAND() { print_in_order_of<data::CAR_BY_BRAND>(); }
void RPT_VALUE() { print_in_order_of<data::CAR_BY_VALUE>(); }

}  // namespace gs::reports
