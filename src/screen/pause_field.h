// The pause field shows its prompt and waits for one key.
#pragma once

#include "screen/field_kind.h"

namespace gs::screen {

class PauseFieldHandler final : public FieldHandler {
 public:
  // Shows the prompt at the field's place in its colour and reads one key
  // (help and the alert table as every key read): Esc and Up leave the
  // field backward, any other key completes it forward and last_key_code gives
  // it.  In complete-the-screen mode it is completed at once, last_key_code 0.
  // A click on the word Enter or Esc in the field's window answers as that
  // key would; any other mouse report does nothing.
  FieldResult visit(const FieldVisit& visit) override;
};

}  // namespace gs::screen
