// The seven report procedures, one per key of the card file.
#pragma once

namespace gs::reports {
void report_by_sport();
void report_by_name();
void report_by_team();
void report_by_position();
void report_by_year();
void report_by_brand();
void report_by_value();
}  // namespace gs::reports
