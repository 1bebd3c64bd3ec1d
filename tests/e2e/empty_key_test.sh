# A list whose key holds none of the file's cards, in a file that holds
# cards, behaves as a list of an empty file: the update form opens to add a
# card at once, and leaving it closes the list, back to the main menu on its
# item.  Three collections: every team blank, every value 0, and the only
# card with a team, deleted from the list by team.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}

# A fresh program over the collection FIXTURE, the main menu on the browse
# DOWNS items below the first, and that browse opened.
open_over() {  # FIXTURE DOWNS TITLE
  rm -f "$WORK/CARD.DAT" "$WORK/rc"
  "$MAKE_CARDS" "$WORK" "$1" || fail "could not make the card file $1"
  start_program
  wait_main_menu
  i=0
  while [ "$i" -lt "$2" ]; do keys Down; i=$((i + 1)); done
  wait_highlighted "$3"
  keys Enter
}

menu_on() { has_at 2 33 "GRANDSTAND FILER" && highlighted "$1"; }

# The add form, left with Ctrl-Esc; the list closes with it, and the
# program ends from the menu.
add_offered_then_closed() {  # TITLE WHAT
  wait_for "Record will be Added"
  keys C-Escape
  wait_until "the main menu on \"$1\"" menu_on "$1"
  keys C-Escape
  wait_exit 0
  pass "$1, $2: the add at once, and the list closed when it was left"
}

open_over blank-teams 2 "Show Card By Team"
add_offered_then_closed "Show Card By Team" "every team blank"

open_over zero-values 6 "Show Card By Value"
add_offered_then_closed "Show Card By Value" "every value 0"

open_over one-team 2 "Show Card By Team"
wait_at 6 6 "Cubs"
expect_at 7 6 "           "
keys DC
wait_for "Press Enter to Delete"
keys Enter
add_offered_then_closed "Show Card By Team" "the only card with a team deleted"
