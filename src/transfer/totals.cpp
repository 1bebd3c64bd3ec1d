#include "transfer/totals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "storage/error_codes.h"
#include "terminal/cp437.h"
#include "transfer/cards_met.h"
#include "transfer/csv.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

// Writes a number in units of its last decimal, with exactly `decimals`
// decimals.
std::string decimal_text(std::int64_t units, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // The magnitude is taken as unsigned, so that the lowest value negates too.
  const std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::string out = units < 0 ? "-" : "";
  out += std::to_string(magnitude / static_cast<std::uint64_t>(scale));
  if (decimals > 0) {
    const std::string fraction = std::to_string(magnitude % static_cast<std::uint64_t>(scale));
    out += '.';
    out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    out += fraction;
  }
  return out;
}

// Gives the field as a row of the export writes it, unquoted: text in UTF-8
// without its trailing blanks, a number with its decimals.
std::string field_text(const CardRecord& card, const Field& f) {
  if (f.type == FieldType::Decimal) return decimal_text(card.units(f), f.decimals);
  const auto* bytes = card.bytes.data() + f.offset;
  int n = f.width;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  std::string out;
  for (int i = 0; i < n; ++i) out += gs::terminal::cp437_utf8(bytes[i]);
  return out;
}

// Counts the characters in a UTF-8 text: its bytes that begin a character.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Text keys are found by their bytes without a string made for each card.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Holds the groups as the read meets them, each found by its key value.
class GroupIndex {
 public:
  // Gives the group of `value`, made when it is new (with the card in the
  // buffer as its first card).
  TotalsGroup& group_of(const KeyValue& value, const CardRecord& card, const Field& field) {
    std::size_t index = groups_.size();
    if (value.numeric) {
      const auto [at, made] = numbers_.try_emplace(value.number, index);
      if (!made) return groups_[at->second];
    } else {
      const std::string_view bytes = value.text;
      const auto at = texts_.find(bytes);
      if (at != texts_.end()) return groups_[at->second];
      texts_.emplace(std::string(bytes), index);
    }
    TotalsGroup& group = groups_.emplace_back();
    group.value = value;
    group.header = field_text(card, field);
    return group;
  }

  // Gives the groups in the key's order.
  std::vector<TotalsGroup> sorted() && {
    std::sort(groups_.begin(), groups_.end(),
              [](const TotalsGroup& a, const TotalsGroup& b) { return a.value < b.value; });
    return std::move(groups_);
  }

 private:
  std::vector<TotalsGroup> groups_;
  std::unordered_map<std::int64_t, std::size_t> numbers_;
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> texts_;
};

// Holds one row of the plain table.
struct TableRow {
  std::string field, cards, value;
};

}  // namespace

Totals sum_cards(CardFile& file, CardRecord& buffer, const Key* by) {
  Totals totals;
  GroupIndex index;
  // The cards are read in record-number order: the first card a group meets is
  // its first card in the key's order too, which orders equal values by record
  // number.
  for (std::int64_t recno = 0;;) {
    file.get_after(recno);
    if (file.error_code() != kNoError) break;
    recno = file.current_record();
    const std::int64_t units = buffer.units(kCarValue);
    ++totals.cards;
    totals.units += units;
    if (!by) continue;
    if (key_excludes(*by, buffer)) {
      ++totals.left_out_cards;
      totals.left_out_units += units;
      continue;
    }
    TotalsGroup& group = index.group_of(key_value(*by, buffer), buffer, *by->component);
    ++group.cards;
    group.units += units;
  }
  totals.groups = std::move(index).sorted();
  return totals;
}

std::string amount_text(std::int64_t units) { return decimal_text(units, kCarValue.decimals); }

std::string totals_table(const Totals& totals, const Key* by) {
  std::vector<TableRow> rows;
  rows.push_back({by ? by->component->name : "", "CARDS", "VALUE"});
  if (by) {
    for (const TotalsGroup& g : totals.groups)
      rows.push_back({g.header, std::to_string(g.cards), amount_text(g.units)});
    if (totals.left_out_cards > 0)
      rows.push_back({kLeftOutGroup, std::to_string(totals.left_out_cards), amount_text(totals.left_out_units)});
  }
  rows.push_back({by ? kTotalRow : "", std::to_string(totals.cards), amount_text(totals.units)});
  std::size_t field_width = 0, cards_width = 0, value_width = 0;
  for (const TableRow& r : rows) {
    field_width = std::max(field_width, characters(r.field));
    cards_width = std::max(cards_width, r.cards.size());
    value_width = std::max(value_width, r.value.size());
  }
  const bool numbers = by && by->component->type == FieldType::Decimal;
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TableRow& r = rows[i];
    if (by) {
      const std::string pad(field_width - characters(r.field), ' ');
      // The heading and the words are text; a numeric field's groups are numbers.
      const bool right = numbers && i != 0 && i < 1 + totals.groups.size();
      out += right ? pad + r.field : r.field + pad;
      out += "  ";
    }
    out.append(cards_width - r.cards.size(), ' ');
    out += r.cards;
    out += "  ";
    out.append(value_width - r.value.size(), ' ');
    out += r.value;
    out += '\n';
  }
  return out;
}

std::string totals_csv(const Totals& totals, const Key* by) {
  std::string out;
  // One row writes each cell by the cell writer the export uses, then CRLF.
  auto row = [&out](std::initializer_list<std::pair<std::string_view, CellKind>> cells) {
    bool first = true;
    for (const auto& [value, kind] : cells) {
      if (!first) out += ',';
      first = false;
      append_cell(out, value, kind);
    }
    out += "\r\n";
  };
  constexpr CellKind kText = CellKind::Text, kNumber = CellKind::Number;
  if (!by) {
    row({{"CARDS", kText}, {"VALUE", kText}});
    row({{std::to_string(totals.cards), kNumber}, {amount_text(totals.units), kNumber}});
    return out;
  }
  row({{by->component->name, kText}, {"CARDS", kText}, {"VALUE", kText}});
  // A group of YEAR or VALUE is headed by a number, a group of text by text.
  const CellKind header = by->component->type == FieldType::Decimal ? kNumber : kText;
  for (const TotalsGroup& g : totals.groups)
    row({{g.header, header}, {std::to_string(g.cards), kNumber}, {amount_text(g.units), kNumber}});
  if (totals.left_out_cards > 0)
    row({{"", kText}, {std::to_string(totals.left_out_cards), kNumber}, {amount_text(totals.left_out_units), kNumber}});
  return out;
}

int totals_to(CardFile& file, CardRecord& buffer, const Key* by, bool csv, std::FILE* out, std::FILE* err) {
  const Totals totals = sum_cards(file, buffer, by);
  // Totals of fewer cards than the file holds would be wrong: the shortfall
  // is told instead.
  if (!every_card_met(file, totals.cards, err)) return 1;
  const std::string text = csv ? totals_csv(totals, by) : totals_table(totals, by);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "grandstand: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace gs::transfer
