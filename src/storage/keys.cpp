/*
 * Derives from a card's record the values its keys sort by, and decides whether a key takes the
 * card in at all. The two questions are separate: key_value() also forms a value for an empty
 * field, so key_excludes() has to be asked on its own.
 */
#include "storage/keys.h"

#include <algorithm>
#include <span>

#include "storage/packed_decimal.h"

namespace gs::data {

std::strong_ordering KeyValue::operator<=>(const KeyValue& other) const {
  // Only the left side's kind is looked at, so both values must come from the same kind of key.
  if (numeric) return number <=> other.number;
  // Texts compare byte-wise, as unsigned characters.
  const int c = text.compare(other.text);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::string fold_case(std::string text) {
  for (char& c : text) c = fold_letter(c);
  return text;
}

KeyValue key_value(const Key& key, const CardRecord& record) { return key_value(key, record.bytes.data()); }

KeyValue key_value(const Key& key, const std::uint8_t* record) {
  KeyValue v;
  const auto* b = record + key.component->offset;
  if (key.component->type == FieldType::Decimal) {
    v.numeric = true;
    v.number = unpack_decimal(std::span<const std::uint8_t>(b, static_cast<std::size_t>(key.component->width)));
  } else {
    // The record's bytes go straight into the key text, folded on the way.
    v.text.assign_folded(b, static_cast<std::size_t>(key.component->width), key.attributes & kKeyCaseFolded);
  }
  return v;
}

bool key_excludes(const Key& key, const CardRecord& record) {
  if (key.attributes & kKeyIncludeEmpty) return false;
  // Zero counts as empty for a number, so a card with year 0 has no place in BY_YEAR.
  if (key.component->type == FieldType::Decimal) return record.units(*key.component) == 0;
  const std::string t = record.text(*key.component);
  // Only spaces count as empty: a field cleared to 0x00 or 0xFF bytes stays in its key.
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' '; });
}

}  // namespace gs::data
