/*
 * Lets the screen code read and write one field of a card record, as text or in units, through a
 * binding's two untyped pointers.
 */
#include "form/card_binding.h"

namespace gs::form {

namespace {

// The cast is unchecked, so object must point to a live, writable CardRecord, as bind_card_field
// sets it.
data::CardRecord& record_of(const screen::Binding& b) { return *static_cast<data::CardRecord*>(b.object); }
const data::Field& field_of(const screen::Binding& b) { return *static_cast<const data::Field*>(b.part); }

}  // namespace

const screen::BindingOps kCardFieldBinding{
    [](const screen::Binding& b) { return record_of(b).text(field_of(b)); },
    [](const screen::Binding& b, std::string_view v) { record_of(b).set_text(field_of(b), v); },
    [](const screen::Binding& b) { return record_of(b).units(field_of(b)); },
    [](const screen::Binding& b, std::int64_t v) { record_of(b).set_units(field_of(b), v); },
};

}  // namespace gs::form
