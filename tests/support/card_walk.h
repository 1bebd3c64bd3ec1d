// A whole walk of one key, as the browses and reports make it: SET, then
// NEXT until EOF.  Gives the record numbers in key order.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "data/card_file.h"

namespace gs::testing {

// `each` (if given) sees every card as NEXT reads it into the buffer.
template <typename Each = void (*)()>
std::vector<std::int64_t> walk_key(data::CardFile& file, const data::Key& key, Each each = nullptr) {
  std::vector<std::int64_t> order;
  file.start_walk(key);
  while (!file.at_end()) {
    file.next();
    if (file.error_code() != 0) break;
    order.push_back(file.current_record());
    if constexpr (!std::is_same_v<Each, void (*)()>) each();
  }
  return order;
}

}  // namespace gs::testing
