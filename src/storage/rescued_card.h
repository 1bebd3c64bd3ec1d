// A card that a repair could not put back in the card file as the file held
// it: kept for the user in a rescue file beside the collection (written by
// the transfer floor, transfer/rescue_file.h), to be mended and imported
// again.
#pragma once

#include <cstdint>
#include <string>

#include "storage/card_record.h"

namespace gs::data {

struct RescuedCard {
  std::int64_t recno = 0;  // its number in the file it was found in
  // Holds the card as far as it is known: its record, or what its stored keys (or
  // the key indexes) still tell of it, blank where nothing does.
  CardRecord record;
  std::string reason;  // why it was set aside, in the user's words
};

}  // namespace gs::data
