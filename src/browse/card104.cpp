// SHO_NAME: the browse of the cards in the order of CAR_BY_NAME.
#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void SHO_NAME() { run_browse(NAME); }

}  // namespace gs::browse
