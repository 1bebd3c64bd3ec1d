/*
 * Wraps fixed sequences of screen calls: the alert table is emptied before keys enter it,
 * variables updated before completion.
 */
#include "shared/procedure_loop.h"

#include "terminal/key_codes.h"
#include "screen/runtime.h"

namespace gs::shared {

void ACCEPT_PASS() {
  screen::ALERT();
  screen::ALERT(screen::KEY_CTRL_ESC);
  screen::ALERT(screen::KEY_CTRL_ENTER);
  screen::ACCEPT();
}

void COMPLETE_THE_SCREEN() {
  screen::UPDATE();
  screen::SELECT(screen::THIS_FIELD);
  screen::SELECT();
}

}  // namespace gs::shared
