// RPT_BRAND: the report of all cards in the order of CAR_BY_BRAND.
#include "reports/report_procedures.h"
#include "reports/report_procedure.h"

namespace gs::reports {

// Prints the report of the variant of CAR_BY_BRAND (see report_procedure.h).
void RPT_BRAND() { run_report(REPORT_VARIANTS[5]); }

}  // namespace gs::reports
