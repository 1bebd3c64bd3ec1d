// Every kind of input field has its handler installed here, in one place.
#include "screen/entry_field.h"
#include "screen/field_kind.h"
#include "screen/menu_field.h"
#include "screen/pause_field.h"
#include "screen/point_field.h"

namespace gs::screen {

void install_field_kinds() {
  static MenuFieldHandler menu_field;
  static EntryFieldHandler entry_field;
  static PauseFieldHandler pause_field;
  static PointFieldHandler point_field;
  set_field_handler(ItemKind::Menu, &menu_field);
  set_field_handler(ItemKind::Entry, &entry_field);
  set_field_handler(ItemKind::Pause, &pause_field);
  set_field_handler(ItemKind::Point, &point_field);
}

}  // namespace gs::screen
