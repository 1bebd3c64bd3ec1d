// One table holds the seven browses: what each one shows and searches by.
//
// Every browse runs the same procedure (browse.h) over one row of this
// table.  A row gives the key and its field, the title, the help topic and
// the locator's width and kind; the places on the screen follow from them
// by the layout rules that all seven share:
//   - the title is centred on the 78-column window: column (79 - length) div 2 + 1;
//   - "LOCATE:" and the locator field together are centred the same way,
//     the locator 7 columns after "LOCATE:", and START_FIELD and GATE_FIELD
//     in the column right after the locator;
//   - the row fields start at column 5, the key field first and the other
//     six in record order, each one blank column after the one before.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "screen/picture.h"
#include "storage/card_record.h"
#include "storage/keys.h"

namespace gs::browse {

// LocatorKind says how the typed locator text becomes the key field: as text, or read as a
// number.
enum class LocatorKind { Text, Number };

// A RowColumn places one row field of the list: the card field, its window column and the
// picture it is shown through.
struct RowColumn {
  const data::Field* field = nullptr;
  int column = 0;
  screen::Picture picture{};
};

inline constexpr int kRowFields = 7;
inline constexpr int kWindowColumns = 78;
inline constexpr std::string_view kLocateText = "LOCATE:";

// Gives the picture a card field is shown through in a list row: text as stored,
// the year right-aligned in 4 columns, the value as zz9.99.
constexpr screen::Picture row_picture(const data::Field& f) {
  if (f.type == data::FieldType::String) return screen::Picture::string(f.width);
  return f.decimals == 0 ? screen::Picture::number("zzz9") : screen::Picture::number("zz9.99");
}

struct BrowseVariant {
  const data::Key* key = nullptr;
  std::string_view title{};
  std::string_view help_topic{};
  LocatorKind locator_kind = LocatorKind::Text;

  // Gives the key field, which the locator fills.
  constexpr const data::Field& key_field() const { return *key->component; }
  // Gives the locator's width, which is also locator_limit: the key field's width
  // for a text key, the width of its number picture for a number key.
  constexpr int locator_limit() const { return row_picture(key_field()).width; }
  constexpr int title_column() const { return screen::center_lead(kWindowColumns, static_cast<int>(title.size())) + 1; }
  constexpr int locate_column() const {
    return screen::center_lead(kWindowColumns, static_cast<int>(kLocateText.size()) + locator_limit()) + 1;
  }
  constexpr int locator_column() const { return locate_column() + static_cast<int>(kLocateText.size()); }
  constexpr int gate_column() const { return locator_column() + locator_limit(); }

  // Gives the row fields in the order of PAGE_ROW: the key field, then the other
  // six in record order.
  constexpr std::array<RowColumn, kRowFields> columns() const {
    std::array<RowColumn, kRowFields> out{};
    std::size_t n = 0;
    int column = 5;
    auto add = [&](const data::Field& f) {
      out[n++] = {&f, column, row_picture(f)};
      column += row_picture(f).width + 1;
    };
    add(key_field());
    for (const data::Field* f : data::kCardFields)
      if (f->offset != key->component->offset) add(*f);  // every field but the key field
    return out;
  }
};

// The seven browses, in the order of the main menu, by their names in the
// design and the functions that run them (browse_procedures.h):
//   SHO_SPORT     browse_by_sport       SHO_YEAR      browse_by_year
//   SHO_NAME      browse_by_name        SHO_BRAND     browse_by_brand
//   SHO_TEAM      browse_by_team        SHO_VALUE     browse_by_value
//   SHO_POSITION  browse_by_position
inline constexpr std::array<BrowseVariant, 7> kVariants{{
    {&data::kCarBySport, "Show Card By Sport", "SPORT", LocatorKind::Text},
    {&data::kCarByName, "Show Card By Name", "NAME", LocatorKind::Text},
    {&data::kCarByTeam, "Show Card By Team", "TEAM", LocatorKind::Text},
    {&data::kCarByPosition, "Show Card By Position", "POS", LocatorKind::Text},
    {&data::kCarByYear, "Show Card By Year", "YEAR", LocatorKind::Number},
    {&data::kCarByBrand, "Show Card By Brand", "BRAND", LocatorKind::Text},
    {&data::kCarByValue, "Show Card By Value", "VALUE", LocatorKind::Number},
}};

// Gives the place in kVariants of the browse in the order of `key`; a key without a
// browse stops the compilation wherever the place is needed as a constant.
// Keys are told apart by their number: the addresses of two different keys
// do not compare as a constant under every compiler setting (the sanitizers').
constexpr std::size_t variant_of(const data::Key& key) {
  for (std::size_t v = 0; v < kVariants.size(); ++v) {
    if (kVariants[v].key->number == key.number) return v;
  }
  throw "no browse is in the order of this key";
}

inline constexpr std::size_t kSport = variant_of(data::kCarBySport), kName = variant_of(data::kCarByName),
                             kTeam = variant_of(data::kCarByTeam), kPosition = variant_of(data::kCarByPosition),
                             kYear = variant_of(data::kCarByYear), kBrand = variant_of(data::kCarByBrand),
                             kValue = variant_of(data::kCarByValue);

}  // namespace gs::browse
