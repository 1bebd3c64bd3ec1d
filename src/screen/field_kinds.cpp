// Every kind of input field and its handler, installed in one place.
#include "screen/field_kind.h"
#include "screen/menu_field.h"
#include "screen/point_field.h"

namespace gs::screen {

void install_field_kinds() {
  static MenuFieldHandler menu_field;
  set_field_handler(ItemKind::Menu, &menu_field);
  static PointFieldHandler point_field;
  set_field_handler(ItemKind::Point, &point_field);
}

}  // namespace gs::screen
