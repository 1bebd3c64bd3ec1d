// The seven browse procedures, one per key of the card file.
#pragma once

namespace gs::browse {
void SHO_SPORT();
void SHO_NAME();
void SHO_TEAM();
void SHO_POSITION();
void SHO_YEAR();
void SHO_BRAND();
void SHO_VALUE();
}  // namespace gs::browse
