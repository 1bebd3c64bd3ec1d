// SHO_SPORT ... SHO_VALUE: the seven browses, each the one browse procedure
// run over its variant of VARIANTS (browse_variants.h).
#include "browse/browse_procedures.h"

#include "browse/browse.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void SHO_SPORT() { run_browse(SPORT); }
void SHO_NAME() { run_browse(NAME); }
void SHO_TEAM() { run_browse(TEAM); }
void SHO_POSITION() { run_browse(POSITION); }
void SHO_YEAR() { run_browse(YEAR); }
void SHO_BRAND() { run_browse(BRAND); }
void SHO_VALUE() { run_browse(VALUE); }

}  // namespace gs::browse
