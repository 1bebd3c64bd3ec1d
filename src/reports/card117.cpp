// RPT_VALUE: the report of all cards in the order of CAR_BY_VALUE.
#include "reports/report_procedures.h"
#include "reports/report_procedure.h"

namespace gs::reports {

// Prints the report of the variant of CAR_BY_VALUE (see report_procedure.h).
void RPT_VALUE() { run_report(REPORT_VARIANTS[6]); }

}  // namespace gs::reports
