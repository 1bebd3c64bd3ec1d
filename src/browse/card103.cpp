// SHO_SPORT: the browse of the cards in the order of CAR_BY_SPORT.
#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void SHO_SPORT() { run_browse(SPORT); }

}  // namespace gs::browse
