# What the Printer Error window says where a report cannot be printed: with
# no print service to reach (CUPS_SERVER where nothing listens, as when
# cupsd is not running), the default printer and a raw: queue both say that
# the print service cannot be reached, where it was looked for, and how to
# print without it; a long error breaks its rows at blanks, the window
# growing for more than three rows.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
"$MAKE_CARDS" "$WORK" 3 || fail "could not make the card file"
CUPS_SERVER=$WORK/none.sock
export CUPS_SERVER
unset LPDEST PRINTER


# The sport report printed to DEST (none: the default printer), up to the
# Printer Error window.
open_prompt() {  # DEST
  rm -f "$WORK/rc"
  if [ -n "$1" ]; then GRANDSTAND_PRINTER=$1; export GRANDSTAND_PRINTER; else unset GRANDSTAND_PRINTER; fi
  open_reports_menu
  keys Enter
  wait_for "Printer Error"
}

# Error row N (1 to 6) of the window, without its trailing blanks.
error_row() { at $((10 + $1)) 18 "$(printf '%46s' '')" | sed 's/ *$//'; }

# The error rows read as one line: the non-empty rows down to the question,
# joined by a blank.
error_text() {
  text=
  for n in 1 2 3 4 5 6; do
    r=$(error_row "$n")
    case $r in *"Abort, Retry, Ignore, Fail?"*) break ;; esac
    [ -z "$r" ] || text=${text:+$text }$r
  done
  printf '%s' "$text"
}
WITHOUT_CUPS="; to print without CUPS: --printer pdf:FILE"

expect_error() {  # TEXT
  [ "$(error_text)" = "$1" ] || fail "the Printer Error says \"$(error_text)\", expected \"$1\""
}

# Esc gives the report up, the reports menu comes back, the program ends.
prompt_gone() { ! shows "Printer Error"; }
close_prompt() {
  keys Escape
  wait_until "the Printer Error window to close" prompt_gone
  reports_menu_shown || fail "the reports menu is not back"
  keys C-Escape
  wait_highlighted "Print Reports"
  keys C-Escape
  wait_exit 0
}

open_prompt ""
expect_error "PRINT SERVICE CANNOT BE REACHED: no answer from CUPS at $CUPS_SERVER$WITHOUT_CUPS"
close_prompt
pass "the default printer: PRINT SERVICE CANNOT BE REACHED, where, and how to print without it"

open_prompt "raw:q"
expect_error "PRINT SERVICE CANNOT BE REACHED (printer q): no answer from CUPS at $CUPS_SERVER$WITHOUT_CUPS"
close_prompt
pass "raw:q: PRINT SERVICE CANNOT BE REACHED, where, and how to print without it"

open_prompt "file:/nonexistent/the printed jobs of the collection/report.txt"
for expected in "1=/nonexistent/the printed jobs of the" "2=collection/report.txt: NO SUCH FILE OR" "3=DIRECTORY"; do
  [ "$(error_row "${expected%%=*}")" = "${expected#*=}" ] ||
    fail "error row ${expected%%=*}: \"$(error_row "${expected%%=*}")\", expected \"${expected#*=}\""
done
close_prompt
pass "a long error breaks its rows at blanks"
