// browse_by_sport ... browse_by_value: the seven browses, each the one browse procedure
// run over its variant of VARIANTS (browse_variants.h).
#include "browse/browse_procedures.h"

#include "browse/browse.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void browse_by_sport() { run_browse(SPORT); }
void browse_by_name() { run_browse(NAME); }
void browse_by_team() { run_browse(TEAM); }
void browse_by_position() { run_browse(POSITION); }
void browse_by_year() { run_browse(YEAR); }
void browse_by_brand() { run_browse(BRAND); }
void browse_by_value() { run_browse(VALUE); }

}  // namespace gs::browse
