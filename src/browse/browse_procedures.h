// The seven browse procedures, one per key of the card file.
#pragma once

namespace gs::browse {
void browse_by_sport();
void browse_by_name();
void browse_by_team();
void browse_by_position();
void browse_by_year();
void browse_by_brand();
void browse_by_value();
}  // namespace gs::browse
