/*
 * Forms the value by which a key sorts a record, orders such values, and tells which records a key
 * leaves out. The SQLite driver's gs_key asks key_excludes first and calls key_value only for
 * records that stay in.
 */
#include "data/keys.h"

#include <algorithm>

namespace gs::data {

std::strong_ordering KeyValue::operator<=>(const KeyValue& other) const {
  // Only this side's flag is tested, so both values must come from keys of the same kind.
  if (numeric) return number <=> other.number;
  // Byte-wise, as unsigned characters.
  const int c = text.compare(other.text);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::string fold_case(std::string text) {
  for (char& c : text) c = fold_letter(c);
  return text;
}

KeyValue key_value(const Key& key, const CardRecord& record) {
  KeyValue v;
  if (key.component->type == FieldType::Decimal) {
    v.numeric = true;
    v.number = record.units(*key.component);
  } else {
    // Straight from the record's bytes into the key text, folded on the way.
    const auto* b = record.bytes.data() + key.component->offset;
    char folded[KeyText::CAPACITY];
    // Bytes past CAPACITY are cut off, so texts differing only there give equal keys.
    const std::size_t n = static_cast<std::size_t>(key.component->width) < KeyText::CAPACITY
                              ? static_cast<std::size_t>(key.component->width)
                              : KeyText::CAPACITY;
    const bool fold = key.attributes & KEY_CASE_FOLDED;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>(b[i]);
      folded[i] = fold ? fold_letter(c) : c;
    }
    v.text.assign(std::string_view(folded, n));
  }
  return v;
}

bool key_excludes(const Key& key, const CardRecord& record) {
  if (key.attributes & KEY_INCLUDE_EMPTY) return false;
  if (key.component->type == FieldType::Decimal) return record.units(*key.component) == 0;
  const std::string t = record.text(*key.component);
  // An empty text counts as blank too, since all_of is true for an empty range.
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' '; });
}

}  // namespace gs::data
