// SHO_TEAM: the browse of the cards in the order of CAR_BY_TEAM.
#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void SHO_TEAM() { run_browse(TEAM); }

}  // namespace gs::browse
