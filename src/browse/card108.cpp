// SHO_BRAND: the browse of the cards in the order of CAR_BY_BRAND.
#include "browse/browse_procedures.h"

namespace gs::browse {

// The list of cards comes with the browse; until then the item returns to
// the main menu at once.
void SHO_BRAND() {}

}  // namespace gs::browse
