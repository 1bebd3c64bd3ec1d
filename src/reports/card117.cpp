// RPT_VALUE: the report of all cards in the order of CAR_BY_VALUE.
#include "reports/report_procedures.h"

namespace gs::reports {

// Printing comes with the reports; until then the item returns to the
// reports menu at once.
void RPT_VALUE() {}

}  // namespace gs::reports
