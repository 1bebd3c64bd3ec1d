// The seven keys of the card file, one per field, and the key values that
// order them.
//
// Every key carries the attribute byte 0x30: duplicates allowed (0x10) and
// case folded (0x20).  Bit 0x40 is clear, so a record whose key field is empty
// (a STRING of spaces, a DECIMAL of zero) is left out of that key.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/card_record.h"

namespace gs::data {

inline constexpr std::uint8_t kKeyDuplicates = 0x10;
inline constexpr std::uint8_t kKeyCaseFolded = 0x20;
inline constexpr std::uint8_t kKeyIncludeEmpty = 0x40;

struct Key {
  int number;        // 1 to 7
  const char* name;  // "BY_SPORT"
  const Field* component;
  std::uint8_t attributes;
};

inline constexpr std::uint8_t kCardKeyAttributes = kKeyDuplicates | kKeyCaseFolded;

inline constexpr Key kCarBySport{1, "BY_SPORT", &kCarSport, kCardKeyAttributes};
inline constexpr Key kCarByName{2, "BY_NAME", &kCarName, kCardKeyAttributes};
inline constexpr Key kCarByTeam{3, "BY_TEAM", &kCarTeam, kCardKeyAttributes};
inline constexpr Key kCarByPosition{4, "BY_POSITION", &kCarPosition, kCardKeyAttributes};
inline constexpr Key kCarByYear{5, "BY_YEAR", &kCarYear, kCardKeyAttributes};
inline constexpr Key kCarByBrand{6, "BY_BRAND", &kCarBrand, kCardKeyAttributes};
inline constexpr Key kCarByValue{7, "BY_VALUE", &kCarValue, kCardKeyAttributes};

inline constexpr std::array<const Key*, 7> kCardKeys{&kCarBySport, &kCarByName,  &kCarByTeam, &kCarByPosition,
                                                     &kCarByYear,  &kCarByBrand, &kCarByValue};

// Folds one letter a to z to its capital and leaves every other byte as it
// is: the folding of every case-folded key.
constexpr char fold_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A KeyText holds the bytes of a text key value in place: a walk forms one for every
// row it reads, and none of them needs the heap.
class KeyText {
 public:
  static constexpr std::size_t kCapacity = 20;  // the widest key, kCarByName

  KeyText() = default;
  KeyText(std::string_view s) { assign(s); }  // NOLINT: a key text is written as its bytes
  void assign(std::string_view s) {
    size_ = static_cast<std::uint8_t>(s.size() < kCapacity ? s.size() : kCapacity);
    for (std::size_t i = 0; i < size_; ++i) bytes_[i] = s[i];
  }
  // Takes the first `n` bytes at `b` (at most kCapacity), folded by fold_letter()
  // when `fold`: a key text formed straight from a record.
  void assign_folded(const std::uint8_t* b, std::size_t n, bool fold) {
    size_ = static_cast<std::uint8_t>(n < kCapacity ? n : kCapacity);
    for (std::size_t i = 0; i < size_; ++i) {
      const char c = static_cast<char>(b[i]);
      bytes_[i] = fold ? fold_letter(c) : c;
    }
  }
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return size_; }
  operator std::string_view() const { return {bytes_.data(), size_}; }  // NOLINT
  operator std::string() const { return {bytes_.data(), size_}; }       // NOLINT
  // Byte-wise, as unsigned characters, a shorter text first.
  int compare(const KeyText& other) const { return std::string_view(*this).compare(std::string_view(other)); }
  friend bool operator==(const KeyText& a, const KeyText& b) { return a.compare(b) == 0; }
  friend bool operator==(const KeyText& a, std::string_view b) { return std::string_view(a) == b; }

 private:
  std::array<char, kCapacity> bytes_{};
  std::uint8_t size_ = 0;
};

// A KeyValue is a key value as the key compares it: for a text component the case-folded,
// space-padded bytes of the field (compared byte-wise), for a numeric one the
// signed value in units.
struct KeyValue {
  bool numeric = false;
  KeyText text;             // text keys: exactly the field's width
  std::int64_t number = 0;  // numeric keys

  std::strong_ordering operator<=>(const KeyValue& other) const;
  bool operator==(const KeyValue& other) const {
    return numeric == other.numeric && (numeric ? number == other.number : text == other.text);
  }
};

// Folds the letters a to z to capitals and leaves every other byte as it is.
std::string fold_case(std::string text);

// Gives the key value formed from the record's key field (case folded).
KeyValue key_value(const Key& key, const CardRecord& record);
// Gives the same from the kRecordLength bytes of a record in place.
KeyValue key_value(const Key& key, const std::uint8_t* record);

// True when the record's key field is empty (spaces, or zero) and the key,
// lacking bit 0x40, leaves the record out.
bool key_excludes(const Key& key, const CardRecord& record);

}  // namespace gs::data
