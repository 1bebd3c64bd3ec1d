// The alert table holds keys that complete any field they are pressed in.
#include "screen/runtime.h"

namespace gs::screen {

void alert_key(int key) { alert_key(key, key); }

void alert_key(int low, int high) { runtime().add_alert(low, high); }

void clear_alerts() { runtime().clear_alerts(); }

bool is_alerted(int code) { return runtime().alerted(code); }

}  // namespace gs::screen
