// RPT_NAME: the report of all cards in the order of CAR_BY_NAME.
#include "reports/report_procedures.h"
#include "reports/report_procedure.h"

namespace gs::reports {

// Prints the report of the variant of CAR_BY_NAME (see report_procedure.h).
void RPT_NAME() { run_report(REPORT_VARIANTS[1]); }

}  // namespace gs::reports
