// The alert table: keys that complete any field they are pressed in.
#include "screen/runtime.h"

namespace gs::screen {

void ALERT(int key) { ALERT(key, key); }

void ALERT(int low, int high) { RT().add_alert(low, high); }

void CLEAR_ALERTS() { RT().clear_alerts(); }

bool is_alerted(int code) { return RT().alerted(code); }

}  // namespace gs::screen
