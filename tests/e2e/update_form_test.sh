# The update form from the main menu: an empty collection opens the add
# form at once; the card added is on the disk as soon as the form closes
# (kill -9 then, and a restart shows it); a change that moves a card in the
# order, and a delete, each seen in the list.
. "$(dirname "$0")/lib.sh"

browse_shown() { has_at 2 32 "Show Card By Sport"; }
form_shown() { shows "Update Card"; }
form_gone() { ! shows "Update Card"; }
mantle_gone() { ! shows "Mickey Mantle"; }

# The browse by sport, from the main menu: Enter on its item, then its title.
open_browse() {
  keys Enter
  wait_until "the browse by sport (its title at row 2, column 32) after Enter on the menu" browse_shown
}

# Types a card into the add form, field by field, VALUE completing it.
type_card() {
  for text in "$1" "$2" "$3" "$4" "$5" "$6" "$7"; do
    keys -l "$text"
    keys Enter
  done
}

# ---- An empty collection: the add form at once; kill -9 as it closes.
start_program
wait_main_menu
open_browse
wait_until "the add form" form_shown
wait_for "Record will be Added"
expect_running
type_card Baseball "Mickey Mantle" Yankees CF 1952 Topps 125.50
wait_until "the form to close" form_gone
kill -9 "$(cat "$WORK/pid")"
wait_exit 137
pass "an empty collection opens the add form"

start_program
wait_main_menu
open_browse
wait_at 6 6 "Baseball"
expect_at 6 17 "Mickey Mantle"
expect_at 6 38 "Yankees"
expect_at 6 50 "CF"
expect_at 6 54 "1952"
expect_at 6 59 "Topps"
expect_at 6 70 "125.50"
pass "killed right after the form closed, the restart shows the card"

# ---- A second card with Ins; the first changed so that it moves after it.
keys IC
wait_for "Record will be Added"
type_card Football "Joe Montana" 49ers QB 1981 Topps 50
wait_until "the form to close" form_gone
wait_at 7 17 "Joe Montana"
expect_at 6 17 "Mickey Mantle"
# The bar is on the new card: Up takes it to the first, which the form shows.
keys Up Enter
wait_for "Record will be Changed"
# The bar on row 6: the form lies below it, in columns 23-58.
expect_at 7 23 "#"
expect_at 7 58 "#"
expect_at 8 36 "Update Card"
expect_at 11 26 "SPORT   :"
expect_at 11 35 "Baseball"
keys C-Home
keys -l Tennis
keys C-Enter
wait_until "the form to close" form_gone
wait_at 7 6 "Tennis"
expect_at 7 17 "Mickey Mantle"
expect_at 6 6 "Football"
expect_at 6 17 "Joe Montana"
pass "a change of sport moves the card after the other one"

# ---- Delete the changed card (the bar is on it): another key at the
# prompt keeps it waiting, so the Enter after it deletes.
keys DC
wait_for "Press Enter to Delete"
expect_at 12 35 "Tennis"
keys a Enter
wait_until "the form to close" form_gone
wait_until "the card to go" mantle_gone
expect_at 6 17 "Joe Montana"
pass "Del and Enter delete the card"

keys C-Escape
wait_main_menu
keys Q
wait_highlighted "Quit"
keys Enter
wait_exit 0
expect_terminal_given_back
pass "Ctrl-Esc leaves the browse; Quit ends with exit status 0"
