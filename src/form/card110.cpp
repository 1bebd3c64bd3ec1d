// UPD_CARD: the card update form.
#include "form/card110.h"

namespace gs::form {

// The form comes with the browses that call it; until then it leaves the
// record buffer and ACTION_CODE as they are, as an abandoned form does.
void UPD_CARD() {}

}  // namespace gs::form
