#include "screen/pause_field.h"

#include "terminal/key_codes.h"
#include "screen/terminal_vocabulary.h"
#include "screen/runtime.h"

namespace gs::screen {

FieldResult PauseFieldHandler::visit(const FieldVisit& visit) {
  const Item& it = visit.item();
  if (!it.pause.prompt.empty()) put_text(visit.row(), visit.column(), it.pause.prompt, visit.normal());
  const FieldKey key = visit.read_key();
  if (!key.alerted && (key.code == KEY_ESC || key.code == KEY_UP)) return FieldResult::backward();
  return FieldResult::forward();
}

}  // namespace gs::screen
