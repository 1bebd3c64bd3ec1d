// The screens of the seven browses, each built from its row of VARIANTS as
// constant data:
//
//   rows 1-25    the double-line box, 1F
//   rows 6-22    the painted list area, columns 3-76, 70
//   row 2        the title, centred, in the colour beneath it
//   row 4        "LOCATE:" and LOCATOR, 1B; START_FIELD (1) and GATE_FIELD (2),
//                two pass-through fields right after the locator
//   rows 6-22    LIST_FIELD (3): the point field over the 17 list rows, a bar
//                72 columns wide from column 4, row index BAR_ROW, normal
//                colour from beneath, highlight its reverse (07), GATE_FIELD
//                its way back; and the seven row fields of each row, which
//                share its repeat and index, so that a row field shows on
//                list row BAR_ROW
//   rows 23-24   the legend, 1B
#pragma once

#include <array>
#include <cstddef>

#include "browse/browse_state.h"
#include "browse/browse_variants.h"
#include "screen/box.h"
#include "screen/screen_def.h"
#include "shared/card_binding.h"

namespace gs::browse {

inline constexpr int START_FIELD = 1;
inline constexpr int GATE_FIELD = 2;
inline constexpr int LIST_FIELD = 3;

inline constexpr int LIST_ROW = 6;      // window row of the first list row
inline constexpr int LIST_COLUMN = 4;   // window column of the bar
inline constexpr int LIST_HEIGHT = 17;  // the rectangle cleared and scrolled
inline constexpr int LIST_WIDTH = 72;

inline constexpr screen::ItemColour WINDOW = screen::ItemColour::of(0x1F);
inline constexpr screen::ItemColour LIST_AREA = screen::ItemColour::of(0x70);
inline constexpr screen::ItemColour LEGEND = screen::ItemColour::of(0x1B);

// The items after the box; REPEAT is the index of the list's repeat among
// all the items.
inline constexpr int BOX_ITEMS = 25;
inline constexpr int REPEAT = BOX_ITEMS + 6;

constexpr std::array<screen::Item, 19> browse_fields(const BrowseVariant& v, BrowseState& s) {
  using namespace screen;
  const auto columns = v.columns();
  auto row_field = [&](std::size_t k) {
    return display_item(LIST_ROW, columns[k].column, columns[k].picture,
                        shared::bind_card_field(s.ROW.fields, *columns[k].field))
        .repeated(REPEAT);
  };
  return {
      paint_item(LIST_ROW, 3, LIST_HEIGHT, 74, LIST_AREA),
      text_item(2, v.title_column(), v.title),
      text_item(4, v.locate_column(), LOCATE_TEXT, LEGEND),
      display_item(4, v.locator_column(), Picture::string(v.LOCATOR_LIMIT()), bind_text(s.LOCATOR), LEGEND),
      pass_through_item(4, v.gate_column()),  // START_FIELD
      pass_through_item(4, v.gate_column()),  // GATE_FIELD
      repeat_item({.down = PAGE_ROWS, .across = 1, .row_step = 1, .column_step = 0, .index = &s.BAR_ROW}),
      point_item(LIST_ROW, LIST_COLUMN,
                 {.row_index = &s.BAR_ROW, .bar_rows = 1, .bar_columns = LIST_WIDTH, .way_back = GATE_FIELD})
          .repeated(REPEAT),  // LIST_FIELD
      row_field(0),
      row_field(1),
      row_field(2),
      row_field(3),
      row_field(4),
      row_field(5),
      row_field(6),
      text_item(23, 13, "Ins to Add", LEGEND),
      text_item(23, 52, "Enter to Change", LEGEND),
      text_item(24, 13, "Del to Delete", LEGEND),
      text_item(24, 51, "Ctrl-Esc to Exit", LEGEND),
  };
}

template <std::size_t V>
inline constexpr auto BROWSE_ITEMS = screen::join(screen::double_box<25, WINDOW_COLUMNS>(WINDOW),
                                                  browse_fields(VARIANTS[V], STATES[V]));

template <std::size_t V>
inline constexpr screen::ScreenDef BROWSE_SCREEN{25, WINDOW_COLUMNS, 0x1F, VARIANTS[V].help_topic, BROWSE_ITEMS<V>};

}  // namespace gs::browse
