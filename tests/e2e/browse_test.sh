# The seven browses from the main menu over a file of 300 cards: each opens
# in its order and layout; scrolling, paging and the locator; Esc and
# Ctrl-Esc back to the menu; and a one-card scroll sent to the terminal as a
# scroll and the rows that still differ, not the whole list.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
"$MAKE_CARDS" "$WORK" 300 || fail "could not make the card file"

# Down DOWNS times in the main menu to the item TITLE, Enter, and the
# browse's title at its column.
open_browse() {  # DOWNS TITLE TITLE_COLUMN
  i=0
  while [ "$i" -lt "$1" ]; do keys Down; i=$((i + 1)); done
  wait_highlighted "$2"
  keys Enter
  wait_at 2 "$3" "$2"
}

# Row fields on a display row, each at its window column (the window
# starts at screen column 2).
expect_row() {  # ROW then pairs COLUMN TEXT
  r=$1
  shift
  while [ $# -ge 2 ]; do
    expect_at "$r" "$(($1 + 1))" "$2"
    shift 2
  done
}

start_program
wait_main_menu

# ---- Show Card By Sport: layout, scroll, page, locate, Esc.
open_browse 0 "Show Card By Sport" 32
expect_at 4 33 "LOCATE:"
expect_at 23 14 "Ins to Add"
expect_at 23 53 "Enter to Change"
expect_at 24 14 "Del to Delete"
expect_at 24 52 "Ctrl-Esc to Exit"
expect_row 6 5 "S001      " 16 "Player 001          " 37 "Team 001   " 49 "001" 53 "1701" 58 "Brand 001 " 69 "  1.05"
expect_row 22 5 "S017" 16 "Player 017"
expect_at 2 2 "#"
expect_at 25 79 "#"
pass "Show Card By Sport: its first page in its layout"

i=0
while [ "$i" -lt 16 ]; do keys Down; i=$((i + 1)); done
sleep 0.3
T pipe-pane -t "$SESSION" -o "cat >> $WORK/scroll.out"
sleep 0.2
keys Down
wait_at 22 6 "S018"
expect_at 6 6 "S002"
expect_at 21 6 "S017"
scrolled() { grep -q "$(printf '\033')\[6;21r" "$WORK/scroll.out"; }
wait_until "the scroll sent" scrolled
T pipe-pane -t "$SESSION"
bytes=$(wc -c < "$WORK/scroll.out")
[ "$bytes" -lt 700 ] || fail "a one-card scroll sent $bytes bytes"
for n in 002 005 010 016; do
  ! grep -q "Player $n" "$WORK/scroll.out" || fail "card $n was sent again in a one-card scroll"
done
pass "Down on the bottom row scrolls one line: a scroll region and $bytes bytes"

keys PPage
wait_at 6 6 "S001"
keys NPage
wait_at 6 6 "S018"
keys C-NPage
wait_at 22 6 "S300"
expect_at 6 6 "S284"
keys C-PPage
wait_at 6 6 "S001"
pass "PgUp, PgDn, Ctrl-PgDn and Ctrl-PgUp"

keys s 1 5 0
wait_at 4 40 "s150"
wait_at 6 6 "S150"
keys BSpace
wait_at 4 40 "s15 "
wait_at 6 6 "S150"
keys Escape
wait_main_menu
pass "the locator seeks as typed; Esc leaves for the main menu"

# ---- Every other browse opens in its own order and layout.
open_browse 1 "Show Card By Name" 33
expect_row 6 5 "Player 001          " 26 "S001      " 37 "Team 001   " 49 "001" 53 "1701" 58 "Brand 001 " 69 "  1.05"
keys NPage
wait_at 6 6 "Player 018"
keys C-Escape
wait_until "the main menu on Name" highlighted "Show Card By Name"
pass "Show Card By Name: its layout, PgDn, Ctrl-Esc back to the menu"

open_browse 1 "Show Card By Team" 33
expect_row 6 5 "Team 001   " 17 "S001      " 28 "Player 001          " 49 "001" 53 "1701" 58 "Brand 001 " 69 "  1.05"
keys Escape
wait_until "the main menu on Team" highlighted "Show Card By Team"

open_browse 1 "Show Card By Position" 31
expect_row 6 5 "001" 9 "S001      " 20 "Player 001          " 41 "Team 001   " 53 "1701" 58 "Brand 001 " 69 "  1.05"
keys 2 9 9 8
wait_at 4 43 "299"
wait_at 6 6 "284"
keys Escape
wait_until "the main menu on Position" highlighted "Show Card By Position"
pass "Show Card By Team and Position: their layouts; the position locator holds 3 characters"

open_browse 1 "Show Card By Year" 33
expect_row 6 5 "1701" 10 "S001      " 21 "Player 001          " 42 "Team 001   " 54 "001" 58 "Brand 001 " 69 "  1.05"
keys 1 9 0 0
wait_at 4 43 "1900"
wait_at 6 6 "1900"
keys C-Escape
wait_until "the main menu on Year" highlighted "Show Card By Year"

open_browse 1 "Show Card By Brand" 32
expect_row 6 5 "Brand 001 " 16 "S001      " 27 "Player 001          " 48 "Team 001   " 60 "001" 64 "1701" 69 "  1.05"
keys Escape
wait_until "the main menu on Brand" highlighted "Show Card By Brand"

open_browse 1 "Show Card By Value" 32
expect_row 6 5 "  1.05" 12 "S001      " 23 "Player 001          " 44 "Team 001   " 56 "001" 60 "1701" 65 "Brand 001 "
keys 2 . 5
wait_at 4 42 "2.5"
wait_at 6 6 "  3.05"
keys C-Escape
wait_until "the main menu on Value" highlighted "Show Card By Value"
pass "Show Card By Year, Brand and Value: their layouts; the number locators"

keys C-Escape
wait_exit 0
expect_terminal_given_back
pass "Ctrl-Esc ends the program with the terminal given back"
