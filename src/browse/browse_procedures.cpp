// browse_by_sport ... browse_by_value are the seven browses, each the one
// browse procedure run over its variant of kVariants (browse_variants.h).
#include "browse/browse_procedures.h"

#include "browse/browse.h"
#include "browse/browse_variants.h"

namespace gs::browse {

void browse_by_sport() { run_browse(kSport); }
void browse_by_name() { run_browse(kName); }
void browse_by_team() { run_browse(kTeam); }
void browse_by_position() { run_browse(kPosition); }
void browse_by_year() { run_browse(kYear); }
void browse_by_brand() { run_browse(kBrand); }
void browse_by_value() { run_browse(kValue); }

}  // namespace gs::browse
