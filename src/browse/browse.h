// The browse procedure shows the card file as a scrolling list, one card per
// line, in the order of one key, with a locator that jumps to the first
// card not less than the typed text, find (Ctrl-F, F3, Ctrl-G: the next
// card after the bar with a text in any field, find.h), and the update form
// for adding, changing and deleting cards.  The seven browses browse_by_sport ... browse_by_value
// each run it over their row of kVariants (browse_variants.h).
#pragma once

#include <cstddef>

namespace gs::browse {

// Runs browse `variant` (SPORT ... VALUE) until the user leaves it.
void run_browse(std::size_t variant);

// A browse calls this procedure to add, change or delete a card: update_card,
// unless another one is put in its place.  Gives back the one it replaces.
using FormProcedure = void (*)();
FormProcedure set_form_procedure(FormProcedure form);

}  // namespace gs::browse
