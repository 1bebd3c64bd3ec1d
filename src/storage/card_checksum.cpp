/*
 * Hashes a card's number and its record as one run of bytes, in a single call over a stack buffer
 * when the length is fixed and through a streaming state when it varies. Both paths must feed the
 * same bytes in the same order, or checksums already stored stop matching.
 */
#include "storage/card_checksum.h"

#include <xxhash.h>

#include <bit>
#include <cstddef>
#include <cstring>

namespace gs::data {

std::int64_t card_checksum(std::int64_t recno, const std::uint8_t* record) {
  std::uint8_t bytes[8 + kRecordLength];
  const auto number = static_cast<std::uint64_t>(recno);
  // Shifting the bytes out makes the result independent of the machine's byte order: number 258
  // ends in 01 02.
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(number >> (56 - 8 * i));
  std::memcpy(bytes + 8, record, kRecordLength);
  return std::bit_cast<std::int64_t>(static_cast<std::uint64_t>(XXH3_64bits(bytes, sizeof bytes)));
}

std::int64_t bytes_checksum(std::int64_t recno, const std::uint8_t* bytes, std::size_t size) {
  XXH3_state_t* state = XXH3_createState();
  if (!state) return 0;
  std::uint8_t number[8];
  const auto value = static_cast<std::uint64_t>(recno);
  for (std::size_t i = 0; i < 8; ++i) number[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  XXH3_64bits_reset(state);
  XXH3_64bits_update(state, number, sizeof number);
  // An empty run hashes the number alone and leaves `bytes` unread.
  if (size > 0) XXH3_64bits_update(state, bytes, size);
  const XXH64_hash_t hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return std::bit_cast<std::int64_t>(static_cast<std::uint64_t>(hash));
}

}  // namespace gs::data
