// The record buffer and the card file of the program, and the file
// operations in the form the procedures call them: OPEN(CARD),
// SET(CAR_BY_SPORT), NEXT(CARD), EOF_(CARD) ...
#pragma once

#include <cstdint>

#include "data/card_file.h"
#include "storage/card_record.h"
#include "storage/error_codes.h"
#include "storage/keys.h"

namespace gs::data {

// This is the one record buffer, CAR_SPORT ... CAR_VALUE: spaces and zeros at start.
extern CardRecord CAR;
// This is the card file CARD, "CARD.DAT" in the current directory.
extern CardFile CARD;

inline void OPEN(CardFile& f) { f.OPEN(); }
inline void CREATE(CardFile& f) { f.CREATE(); }
inline void BUILD(CardFile& f) { f.BUILD(); }
inline void SET(const Key& key) { CARD.SET(key); }
inline void SET(const Key& key, const Key& value_key) { CARD.SET(key, value_key); }
inline void SET(const Key& key, const Key& value_key, std::int64_t recno) { CARD.SET(key, value_key, recno); }
inline void NEXT(CardFile& f) { f.NEXT(); }
inline void PREVIOUS(CardFile& f) { f.PREVIOUS(); }
inline void SKIP(CardFile& f, std::int64_t count) { f.SKIP(count); }
inline void GET(CardFile& f, std::int64_t recno) { f.GET(recno); }
inline void ADD(CardFile& f) { f.ADD(); }
inline void PUT(CardFile& f) { f.PUT(); }
inline void DELETE(CardFile& f) { f.DELETE(); }
inline int EOF_(CardFile& f) { return f.EOF_(); }
inline int BOF(CardFile& f) { return f.BOF(); }
inline std::int64_t POINTER(const CardFile& f) { return f.POINTER(); }
inline void CLEAR(CardFile& f, int to = 0) { f.CLEAR(static_cast<ClearTo>(to < 0 ? -1 : to > 0 ? 1 : 0)); }
inline void CLEAR(std::int32_t& variable, int to = 0) {
  variable = cleared_long(static_cast<ClearTo>(to < 0 ? -1 : to > 0 ? 1 : 0));
}
inline void CACHE(const Key& key, double fraction) { CARD.CACHE(key, fraction); }
inline int ERRORCODE() { return CARD.ERRORCODE(); }
inline std::string ERROR() { return CARD.ERROR(); }

}  // namespace gs::data
