// RPT_POSITION: the report of all cards in the order of CAR_BY_POSITION.
#include "reports/report_procedures.h"
#include "reports/report_procedure.h"

namespace gs::reports {

// Prints the report of the variant of CAR_BY_POSITION (see report_procedure.h).
void RPT_POSITION() { run_report(REPORT_VARIANTS[3]); }

}  // namespace gs::reports
