// RPT_TEAM: the report of all cards in the order of CAR_BY_TEAM.
#include "reports/report_procedures.h"
#include "reports/report_procedure.h"

namespace gs::reports {

// Prints the report of the variant of CAR_BY_TEAM (see report_procedure.h).
void RPT_TEAM() { run_report(REPORT_VARIANTS[2]); }

}  // namespace gs::reports
