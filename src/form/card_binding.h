// Binds a field of a card record to a screen field: a STRING field as its
// text (all of its width), a DECIMAL field as its value in units.  Every
// form field and every browse row field binds this way.
#pragma once

#include "screen/binding.h"
#include "storage/card_record.h"

namespace gs::form {

extern const screen::BindingOps kCardFieldBinding;

constexpr screen::Binding bind_card_field(data::CardRecord& record, const data::Field& field) {
  return {field.type == data::FieldType::Decimal ? screen::Binding::Kind::Number : screen::Binding::Kind::Text,
          &kCardFieldBinding,
          &record,
          &field,
          field.type == data::FieldType::Decimal ? 0 : field.width,
          field.decimals};
}

}  // namespace gs::form
