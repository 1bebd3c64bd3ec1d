#include "support/test_card.h"

namespace gs::testing {

data::CardRecord TestCard::record() const {
  data::CardRecord r;
  r.set_text(data::CAR_SPORT, sport);
  r.set_text(data::CAR_NAME, name);
  r.set_text(data::CAR_TEAM, team);
  r.set_text(data::CAR_POSITION, position);
  r.set_units(data::CAR_YEAR, year);
  r.set_text(data::CAR_BRAND, brand);
  r.set_units(data::CAR_VALUE, value);
  return r;
}

}  // namespace gs::testing
