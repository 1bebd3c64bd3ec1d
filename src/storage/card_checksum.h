// The checksum that every card carries beside its record in the card file.
//
// It is XXH3-64 over the card's record number as 8 bytes, most significant
// first, followed by the record's 60 bytes: a record changed in any bit
// (a letter's case among them, which the folded stored keys cannot tell) no
// longer matches it, and neither does a record copied or moved to another
// record number.  The card file stores it as a signed 64-bit integer holding
// the same 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/card_record.h"

namespace gs::data {

// Gives the checksum of the card `recno` whose record is the kRecordLength bytes
// at `record`.
std::int64_t card_checksum(std::int64_t recno, const std::uint8_t* record);

// Gives the same checksum over the card's number and `size` bytes at `bytes`
// of any length: for kRecordLength bytes it is card_checksum().
std::int64_t bytes_checksum(std::int64_t recno, const std::uint8_t* bytes, std::size_t size);

inline std::int64_t card_checksum(std::int64_t recno, const CardRecord& record) {
  return card_checksum(recno, record.bytes.data());
}

}  // namespace gs::data
