// The seven report procedures, one per key of the card file.
#pragma once

namespace gs::reports {
void RPT_SPORT();
void RPT_NAME();
void RPT_TEAM();
void RPT_POSITION();
void RPT_YEAR();
void RPT_BRAND();
void RPT_VALUE();
}  // namespace gs::reports
