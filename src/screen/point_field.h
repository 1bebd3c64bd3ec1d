// The point field puts a highlight bar over the rows of a repeated list.  The
// cursor keys move the bar; any key that the bar does not use itself ends
// the field forward and leaves the highlighted row in the field's row index
// variable.  The bar never changes characters, only colours, and which rows
// are blank is decided by what the display shows under the bar.
#pragma once

#include "screen/field_kind.h"

namespace gs::screen {

class PointFieldHandler final : public FieldHandler {
 public:
  FieldResult visit(const FieldVisit& visit) override;
};

}  // namespace gs::screen
