// The record buffer and the card file of the program, and the file
// operations in the form the procedures call them: open_card_file(card_file),
// start_walk(kCarBySport), read_next(card_file), at_end(card_file) ...
#pragma once

#include <cstdint>

#include "data/card_file.h"
#include "storage/card_record.h"
#include "storage/error_codes.h"
#include "storage/keys.h"

namespace gs::data {

// This is the one record buffer, kCarSport ... kCarValue: spaces and zeros at start.
extern CardRecord card_buffer;
// The program's card file, its data file in the current directory.
extern CardFile card_file;

inline void open_card_file(CardFile& f) { f.open(); }
inline void create_card_file(CardFile& f) { f.create(); }
inline void build_card_keys(CardFile& f) { f.build_keys(); }
inline void start_walk(const Key& key) { card_file.start_walk(key); }
inline void start_walk(const Key& key, const Key& value_key) { card_file.start_walk(key, value_key); }
inline void start_walk(const Key& key, const Key& value_key, std::int64_t recno) {
  card_file.start_walk(key, value_key, recno);
}
inline void read_next(CardFile& f) { f.next(); }
inline void read_previous(CardFile& f) { f.previous(); }
inline void skip_entries(CardFile& f, std::int64_t count) { f.skip(count); }
inline void read_record(CardFile& f, std::int64_t recno) { f.get(recno); }
inline void add_record(CardFile& f) { f.add(); }
inline void put_record(CardFile& f) { f.put(); }
inline void delete_record(CardFile& f) { f.remove(); }
inline int at_end(CardFile& f) { return f.at_end(); }
inline int at_start(CardFile& f) { return f.at_start(); }
inline std::int64_t current_record(const CardFile& f) { return f.current_record(); }
inline void clear_value(CardFile& f, int to = 0) { f.clear_record(static_cast<ClearTo>(to < 0 ? -1 : to > 0 ? 1 : 0)); }
inline void clear_value(std::int32_t& variable, int to = 0) {
  variable = cleared_long(static_cast<ClearTo>(to < 0 ? -1 : to > 0 ? 1 : 0));
}
inline void cache_key(const Key& key, double fraction) { card_file.cache(key, fraction); }
inline int error_code() { return card_file.error_code(); }
inline std::string error_message() { return card_file.error_message(); }

}  // namespace gs::data
