#include "screen/pause_field.h"

#include "screen/runtime.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

// Gives the key that a click on a word of the window answers with: Enter or
// Esc, as the word says; 0 for any other report.
int answer_clicked(const FieldVisit& visit) {
  const OpenScreen& s = visit.screen();
  const std::string word = clicked_word(s.top, s.left, s.rows, s.columns);
  if (word == "Enter") return terminal::kKeyEnter;
  if (word == "Esc") return terminal::kKeyEsc;
  return 0;
}

}  // namespace

FieldResult PauseFieldHandler::visit(const FieldVisit& visit) {
  const Item& it = visit.item();
  if (!it.pause.prompt.empty()) put_text(visit.row(), visit.column(), it.pause.prompt, visit.normal());
  FieldKey key = visit.read_key();
  while (key.code == terminal::kKeyMouse) {
    key.code = answer_clicked(visit);
    if (key.code != 0) {
      take_as_key(key.code);
    } else {
      key = visit.read_key();
    }
  }
  if (!key.alerted && (key.code == terminal::kKeyEsc || key.code == terminal::kKeyUp)) return FieldResult::backward();
  return FieldResult::forward();
}

}  // namespace gs::screen
