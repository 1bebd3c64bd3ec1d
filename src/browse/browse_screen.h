// The screens of the seven browses, each built from its row of kVariants as
// constant data:
//
//   rows 1-25    the double-line box, 1F
//   rows 6-22    the painted list area, columns 3-76, 70
//   row 2        the title, centred, in the colour beneath it
//   row 4        "LOCATE:" and locator, 1B; kStartField and kGateField,
//                two pass-through fields right after the locator; find's
//                prompt covers the row while it is open (find.h)
//   rows 6-22    kListField: the point field over the 17 list rows, a bar
//                72 columns wide from column 4, row index bar_row, normal
//                colour from beneath, highlight its reverse (07), kGateField
//                its way back; and the seven row fields of each row, which
//                share its repeat and index, so that a row field shows on
//                list row bar_row
//   rows 23-24   the legend, 1B
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "browse/browse_state.h"
#include "browse/browse_variants.h"
#include "form/card_binding.h"
#include "screen/box.h"
#include "screen/screen_def.h"

namespace gs::browse {

inline constexpr int kLocatorRow = 4;   // window row of "LOCATE:" and locator
inline constexpr int kListRow = 6;      // window row of the first list row
inline constexpr int kListColumn = 4;   // window column of the bar
inline constexpr int kListHeight = 17;  // the rectangle cleared and scrolled
inline constexpr int kListWidth = 72;

inline constexpr screen::ItemColour kWindow = screen::ItemColour::of(0x1F);
inline constexpr screen::ItemColour kListArea = screen::ItemColour::of(0x70);
inline constexpr screen::ItemColour kLegend = screen::ItemColour::of(0x1B);

// Gives the items after the box.  The list field and the row fields are
// occurrences of the list's repeat (its index among all the items), and the
// list field goes back to kGateField when left backward: browse_items finds
// both numbers by name.
constexpr std::array<screen::Item, 19> browse_fields(const BrowseVariant& v, BrowseState& s, int repeat,
                                                     int gate_field) {
  using namespace screen;
  const auto columns = v.columns();
  auto row_field = [&](std::size_t k) {
    return display_item(kListRow, columns[k].column, columns[k].picture,
                        form::bind_card_field(s.row_buffer.fields, *columns[k].field))
        .repeated(repeat);
  };
  return {
      paint_item(kListRow, 3, kListHeight, 74, kListArea),
      text_item(2, v.title_column(), v.title),
      text_item(kLocatorRow, v.locate_column(), kLocateText, kLegend),
      display_item(kLocatorRow, v.locator_column(), Picture::string(v.locator_limit()), bind_text(s.locator), kLegend),
      pass_through_item(kLocatorRow, v.gate_column()).named("START_FIELD"),
      pass_through_item(kLocatorRow, v.gate_column()).named("GATE_FIELD"),
      repeat_item({.down = kPageRows, .across = 1, .row_step = 1, .column_step = 0, .index = &s.bar_row})
          .named("LIST_REPEAT"),
      point_item(kListRow, kListColumn,
                 {.row_index = &s.bar_row, .bar_rows = 1, .bar_columns = kListWidth, .way_back = gate_field})
          .repeated(repeat)
          .named("LIST_FIELD"),
      row_field(0),
      row_field(1),
      row_field(2),
      row_field(3),
      row_field(4),
      row_field(5),
      row_field(6),
      text_item(23, 13, "Ins to Add", kLegend),
      text_item(23, 52, "Enter to Change", kLegend),
      text_item(24, 13, "Del to Delete", kLegend),
      text_item(24, 51, "Ctrl-Esc to Exit", kLegend),
  };
}

// Gives a browse's items: the box, then its fields.  A first draft of the same
// layout gives the repeat's index and kGateField's number by name; the
// items are then made with them.
consteval auto browse_items(const BrowseVariant& v, BrowseState& s) {
  const auto box = screen::double_box<25, kWindowColumns>(kWindow);
  const auto draft = screen::join(box, browse_fields(v, s, -1, 0));
  return screen::join(box, browse_fields(v, s, screen::item_index(draft, "LIST_REPEAT"),
                                         screen::field_number(draft, "GATE_FIELD")));
}

template <std::size_t V>
inline constexpr auto kBrowseItems = browse_items(kVariants[V], std::get<V>(STATES));

template <std::size_t V>
inline constexpr screen::ScreenDef kBrowseScreen{25, kWindowColumns, 0x1F, kVariants[V].help_topic, kBrowseItems<V>};

// The browse procedure reacts to these fields, found by their names: the two
// pass-through fields after the locator and the list field.  Every browse
// is laid out alike, so browse_by_sport's numbers are every browse's (checked
// below).
inline constexpr int kStartField = screen::field_number(kBrowseItems<kSport>, "START_FIELD");
inline constexpr int kGateField = screen::field_number(kBrowseItems<kSport>, "GATE_FIELD");
inline constexpr int kListField = screen::field_number(kBrowseItems<kSport>, "LIST_FIELD");

// Tells whether browse V's fields are those numbers, of the kinds the procedure
// takes them for.
template <std::size_t V>
consteval bool fields_as_the_procedure_takes_them() {
  const auto& items = kBrowseItems<V>;
  const screen::Item& list = screen::named_item(items, "LIST_FIELD");
  return screen::field_number(items, "START_FIELD") == kStartField &&
         screen::field_number(items, "GATE_FIELD") == kGateField &&
         screen::field_number(items, "LIST_FIELD") == kListField &&
         screen::named_item(items, "START_FIELD").passes_through() &&
         screen::named_item(items, "GATE_FIELD").passes_through() && list.kind == screen::ItemKind::Point &&
         list.point.row_index == &STATES[V].bar_row && list.point.way_back == kGateField &&
         items[static_cast<std::size_t>(list.repeat)].kind == screen::ItemKind::Repeat;
}
template <std::size_t... V>
consteval bool every_browse_as_the_procedure_takes_it(std::index_sequence<V...>) {
  return (fields_as_the_procedure_takes_them<V>() && ...);
}
static_assert(every_browse_as_the_procedure_takes_it(std::make_index_sequence<kVariants.size()>()));

}  // namespace gs::browse
