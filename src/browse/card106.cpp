// SHO_POSITION: the browse of the cards in the order of CAR_BY_POSITION.
#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void SHO_POSITION() { run_browse(POSITION); }

}  // namespace gs::browse
