// SHO_BRAND: the browse of the cards in the order of CAR_BY_BRAND.
#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void SHO_BRAND() { run_browse(BRAND); }

}  // namespace gs::browse
