/*
 * Builds a record through its own setters; numbers pass unscaled, so a value of 1250 is stored as
 * 1250 units, meaning 12.50.
 */
#include "support/test_card.h"

namespace gs::testing {

data::CardRecord TestCard::record() const {
  data::CardRecord r;
  r.set_text(data::kCarSport, sport);
  r.set_text(data::kCarName, name);
  r.set_text(data::kCarTeam, team);
  r.set_text(data::kCarPosition, position);
  r.set_units(data::kCarYear, year);
  r.set_text(data::kCarBrand, brand);
  r.set_units(data::kCarValue, value);
  return r;
}

}  // namespace gs::testing
