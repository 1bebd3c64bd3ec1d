// SHO_TEAM: the browse of the cards in the order of CAR_BY_TEAM.
#include "browse/browse_procedures.h"

namespace gs::browse {

// The list of cards comes with the browse; until then the item returns to
// the main menu at once.
void SHO_TEAM() {}

}  // namespace gs::browse
