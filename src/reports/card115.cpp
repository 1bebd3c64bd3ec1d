// RPT_YEAR: the report of all cards in the order of CAR_BY_YEAR.
#include "reports/report_procedures.h"
#include "reports/report_procedure.h"

namespace gs::reports {

// Prints the report of the variant of CAR_BY_YEAR (see report_procedure.h).
void RPT_YEAR() { run_report(REPORT_VARIANTS[4]); }

}  // namespace gs::reports
