# Find in a list over a file of 200,000 cards: Ctrl-F opens the FIND: prompt
# over the locator row; a text found makes its card the top row with the
# bar and puts the locator row back; F3 finds the next; a text that no card
# after the bar holds says NOT FOUND until the next key; Esc while the
# search runs stops it with the list where it was.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
# Card n: sport "S" and n mod 1000 in three digits, team "Team" and the
# same digits, year 1700 + n; the last card is "ZZ NEEDLE", the last in the
# sport order.
"$MAKE_CARDS" "$WORK" 200000 needle || fail "could not make the card file"

# The bar (white on black) on display row ROW, over the card whose first
# field begins with TEXT.
bar_on() {  # ROW TEXT
  screen_colours | sed -n "${1}p" | grep -F -q -- "$(printf '\033[37m\033[40m') $2"
}
prompt_shown() { has_at 4 22 "FIND:"; }
locator_back() { has_at 4 33 "LOCATE:" && ! shows "FIND:"; }

# Ctrl-F, TEXT and Enter.
find_text() {  # TEXT
  keys C-f
  wait_until "the FIND: prompt" prompt_shown
  expect_at 4 33 "      "
  keys -l "$1"
  wait_at 4 28 "$1"
  keys Enter
}

start_program
wait_main_menu
keys Enter
wait_at 2 32 "Show Card By Sport"
wait_at 6 6 "S000"
first_row=$(row 6)

# Found: the first card after the bar with "team 123" anywhere, letter case
# aside: card 123, the first of sport S123, some 24,600 cards on.
find_text "team 123"
wait_at 6 6 "S123"
WAIT_TRIES=40 wait_until "the bar on S123 at row 6" bar_on 6 S123
wait_until "the locator row back" locator_back
expect_at 6 17 "Player 123"
expect_at 6 54 "1823"
pass "found: the card is the top row with the bar, the locator row back"

# F3: the next card with the same text, card 1123.
keys F3
wait_at 6 54 "2823"
expect_at 6 6 "S123"
wait_until "the bar on S123 at row 6" bar_on 6 S123
wait_until "the locator row back" locator_back
pass "F3 finds the next card with the last text"

# Not found: every card after the bar looked at, the list as it was.
keys C-PageUp
wait_at 6 6 "S000"
find_text "NO SUCH CARD"
wait_at 4 49 "NOT FOUND"
[ "$(row 6)" = "$first_row" ] || fail "the list moved: $(row 6)"
keys Escape
wait_until "the locator row back" locator_back
wait_until "the bar on S000 at row 6" bar_on 6 S000
[ "$(row 6)" = "$first_row" ] || fail "the list moved: $(row 6)"
pass "not found: NOT FOUND until the next key, Esc puts the locator row back"

# Esc while the search runs: the needle is the last card, so a search that
# went on would show the last page; stopped, the first page stays.  Enter
# and Esc go to the terminal in one write, Esc in the unambiguous form
# kitty's keyboard protocol sends (CSI 27 u), so that the Esc is waiting
# when the search first looks at the keyboard, however fast the search is;
# the bytes the program sends show it said SEARCHING.  Down, sent after
# the search, moves the bar only once the program has done all it did
# for the search: with the bar one row down the list is where the search
# left it.
record_output
keys C-f
wait_until "the FIND: prompt" prompt_shown
keys -l "needle"
wait_at 4 28 "needle"
send_bytes 0d 1b 5b 32 37 75
wait_until "the locator row back" locator_back
wait_until "the bar on S000 at row 6" bar_on 6 S000
keys Down
wait_until "the bar on S000 at row 7 after the search" bar_on 7 S000
[ "$(row 6)" = "$first_row" ] || fail "the search went on after Esc: $(row 6)"
shows "ZZ NEEDLE" && fail "the search went on after Esc"
grep -q "SEARCHING" "$WORK/output" || fail "the prompt never said SEARCHING"
keys Up
wait_until "the bar back on S000 at row 6" bar_on 6 S000
pass "Esc stops a search, the list where it was"

# The search that is not stopped finds the needle on the last page.
find_text "needle"
wait_at 22 6 "ZZ NEEDLE"
wait_until "the bar on ZZ NEEDLE at row 22" bar_on 22 "ZZ NEEDLE"
wait_until "the locator row back" locator_back
pass "the same search not stopped finds the last card"

keys C-]
wait_main_menu
keys Escape
wait_exit 0
cleanup
