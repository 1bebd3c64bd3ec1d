// Entry fields with a picture: the string field and the number field, as
// the entry loop hands them a visit.
//
// A string field edits its variable's text (as wide as the variable; a
// variable wider than the picture scrolls sideways within it) in insert or
// overwrite mode, the program-wide setting that Ins toggles and the
// cursor's shape shows (runtime_state.h: the program starts in overwrite
// mode).  A number field edits the value as its picture shows it, in entry
// mode (digits come in at the units position) or overwrite mode (a digit
// replaces the one under the cursor), chosen afresh at each visit; the
// cursor shows entry mode in the insert shape.
//
// A field is shown in its highlight colour while it is edited and in its
// normal colour when it is left.  Completed forward it stores its text or
// value into its variable; left backward (Esc on an unchanged field, Up) it
// stores nothing and shows again what it held on entry.  A required field
// that would be completed forward while blank (string) or zero (number) is
// filled with solid blocks in its highlight colour and sounds the beep; the
// next key ends the signal, ends complete-the-screen mode and is taken as
// the first key of further editing.  An alerted key completes the field
// forward without that check: the procedure decides what the key means.
//
// The mouse: a click on another entry field of the screen goes to it as far
// as the keys could: to an earlier one as Up would (this field is left as
// it was on entry), to a later one as Enter would, field after field, each
// under the required rule, so that a required field left blank stops the
// way there with its signal.  A click anywhere else does nothing.
//
// Negative values: the minus key makes the value negative, and the picture
// shows the minus sign in the blank before the first digit (picture.h); a
// value that leaves no blank for it does not fit and shows as asterisks, so
// zzz9 shows -987 as "-987" and -1987 as "****", zz9.99 shows -12.50 as
// "-12.50" and -123.45 as "******".  A value that does not fit starts its
// editing from 0.  While a negative value is edited its integer part is
// full one digit early, so that the digits typed always show: a digit that
// would turn the field into asterisks goes to the decimals or beeps.
#pragma once

#include "screen/field_kind.h"

namespace gs::screen {

class EntryFieldHandler final : public FieldHandler {
 public:
  // Edits the visited field until it is completed forward or left
  // backward; stores into its variable only when completed forward.
  FieldResult visit(const FieldVisit& visit) override;
};

}  // namespace gs::screen
