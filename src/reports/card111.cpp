// RPT_SPORT: the report of all cards in the order of CAR_BY_SPORT.
#include "reports/report_procedures.h"
#include "reports/report_procedure.h"

namespace gs::reports {

// Prints the report of the variant of CAR_BY_SPORT (see report_procedure.h).
void RPT_SPORT() { run_report(REPORT_VARIANTS[0]); }

}  // namespace gs::reports
