// SHO_YEAR: the browse of the cards in the order of CAR_BY_YEAR.
#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void SHO_YEAR() { run_browse(YEAR); }

}  // namespace gs::browse
