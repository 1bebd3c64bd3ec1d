# Ctrl-N, the key for Ins on keyboards without an Insert key: in a list
# that holds cards it opens the add form and the card typed is added; in the
# form's text fields it switches between overwrite and insert, as Ins does.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
"$MAKE_CARDS" "$WORK" 3 || fail "could not make the card file"

# Ctrl-N as the terminal sends it: the one control byte 0x0E.
ctrl_n() { send_bytes 0e; }

browse_shown() { has_at 2 32 "Show Card By Sport"; }
form_gone() { ! shows "Update Card"; }
# The bar (white on black) on display row ROW, over the card whose first
# field begins with TEXT.
bar_on() {  # ROW TEXT
  screen_colours | sed -n "${1}p" | grep -F -q -- "$(printf '\033[37m\033[40m') $2"
}

start_program
wait_main_menu
keys Enter
wait_until "the browse by sport" browse_shown
wait_at 6 6 "S001"

# ---- In the list: the add form, and the card typed goes in.
ctrl_n
wait_for "Record will be Added"
for text in Golf "Amy Alcott" Tour LP 1980 Brand 12.50; do
  keys -l "$text"
  keys Enter
done
wait_until "the form to close" form_gone
wait_at 6 6 "Golf"
expect_at 6 17 "Amy Alcott"
expect_at 7 6 "S001"
pass "Ctrl-N in a list that holds cards adds a card"

# ---- In the form: Ctrl-N switches to insert and back to overwrite.
keys Down
wait_until "the bar on S001 at row 7" bar_on 7 S001
keys Enter
wait_for "Record will be Changed"
wait_at 12 35 "S001"
keys Home
ctrl_n
keys -l X
wait_at 12 35 "XS001"
ctrl_n
keys -l Y
wait_at 12 35 "XY001"
expect_at 12 40 " "
pass "Ctrl-N in the form switches insert and overwrite"

# Nothing of that is kept: Ctrl-Esc closes the form without saving.
keys C-Escape
wait_until "the form to close" form_gone
wait_at 7 6 "S001"
keys C-Escape
wait_main_menu
keys Escape
wait_exit 0
expect_terminal_given_back
