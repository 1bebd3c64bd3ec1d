// A card for tests, stated field by field with designated initializers
//   TestCard{.sport = "Golf", .name = "Woods, Tiger", .year = 1997, .value = 12345}
// the fields in record order and each left out one blank or zero (each has
// a default of its own, so that leaving one out is no warning), and the
// program's record of it.
#pragma once

#include <cstdint>
#include <string>

#include "storage/card_record.h"

namespace gs::testing {

struct TestCard {
  std::string sport{};
  std::string name{};
  std::string team{};
  std::string position{};
  std::int64_t year = 0;
  std::string brand{};
  std::int64_t value = 0;  // in hundredths: 12.50 is 1250

  // The card as the program keeps it: every field stored by the record's
  // own packing (text cut to its width and padded, numbers packed decimal,
  // saturating out of range).
  data::CardRecord record() const;
};

}  // namespace gs::testing
