// UPD_CARD: the card update form (add, change or delete one card).
#pragma once

namespace gs::form {
void UPD_CARD();
}  // namespace gs::form
