// The device-error prompt opens a window over whatever the display shows, naming
// a printing error (on three rows, broken at blanks, or up to six for a long
// one, the window growing downwards) and asking
// Abort, Retry, Ignore or Fail; Esc (or Ctrl-Esc) gives up the report.  A
// click on one of those words answers as its key.  The display under it
// comes back.
#pragma once

#include "base/outcome.h"
#include "reports/report_model.h"

namespace gs::reports {

DeviceAnswer device_error_prompt(const base::Outcome& fault);

}  // namespace gs::reports
