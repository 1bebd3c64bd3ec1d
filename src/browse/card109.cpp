// SHO_VALUE: the browse of the cards in the order of CAR_BY_VALUE.
#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void SHO_VALUE() { run_browse(VALUE); }

}  // namespace gs::browse
