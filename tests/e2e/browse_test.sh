# The seven browses from the main menu over a file of 300 cards: each opens
# in its order and layout, its locator seeks as typed and again after
# Backspace, and Esc or Ctrl-Esc goes back to the menu; in the browse by
# sport scrolling and paging, and a one-card scroll sent to the terminal as a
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
# starts at screen column 2): FIELDS is COLUMN=TEXT;COLUMN=TEXT...
expect_row() {  # ROW FIELDS
  rest=$2
  while [ -n "$rest" ]; do
    field=${rest%%;*}
    case $rest in *\;*) rest=${rest#*;} ;; *) rest= ;; esac
    expect_at "$1" "$((${field%%=*} + 1))" "${field#*=}"
  done
}

# The bar (white on black) on display row ROW, over the card whose first
# field begins with TEXT.
bar_on() {  # ROW TEXT
  screen_colours | sed -n "${1}p" | grep -F -q -- "$(printf '\033[37m\033[40m') $2"
}

# The browse by sport: its legends, the scroll, the pages.
sport_moves() {
  expect_at 4 33 "LOCATE:"
  expect_at 23 14 "Ins to Add"
  expect_at 23 53 "Enter to Change"
  expect_at 24 14 "Del to Delete"
  expect_at 24 52 "Ctrl-Esc to Exit"
  expect_row 22 "5=S017;16=Player 017"
  expect_at 2 2 "#"
  expect_at 25 79 "#"
  pass "Show Card By Sport: its first page and legends"

  # The bar down to the bottom row, the output recorded only from there;
  # the recording closed once the scrolled page shows with the bar on it,
  # and read once the recorder has written all it was given.
  i=0
  while [ "$i" -lt 16 ]; do keys Down; i=$((i + 1)); done
  wait_until "the bar on S017 at row 22" bar_on 22 S017
  T pipe-pane -t "$SESSION" -o "cat >> $WORK/scroll.out; touch $WORK/scroll.done"
  keys Down
  wait_at 22 6 "S018"
  wait_until "the bar on S018 at row 22" bar_on 22 S018
  expect_at 6 6 "S002"
  expect_at 21 6 "S017"
  T pipe-pane -t "$SESSION"
  wait_until "the recorded output written" test -e "$WORK/scroll.done"
  grep -q "$(printf '\033')\[6;21r" "$WORK/scroll.out" || fail "a one-card scroll sent no scroll region"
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
}

name_moves() {
  keys NPage
  wait_at 6 6 "Player 018"
  pass "Show Card By Name: PgDn"
}

# Each browse from the main menu, whose highlight stays on the item a browse
# was left for: its title, the first card's fields at their columns, its own
# moves (MOVES, or - for none), then the locator: KEYS typed show as TYPED
# at LOC_COLUMN with FIRST on display row 6, and after Backspace the typed
# text less its last character with BACK on row 6; EXIT leaves for the menu.
start_program
wait_main_menu
downs=0
while IFS='|' read -r title title_column fields moves locate_keys loc_column typed first back exit_key <&3; do
  open_browse "$downs" "$title" "$title_column"
  downs=1
  expect_row 6 "$fields"
  [ "$moves" = - ] || "$moves"
  # shellcheck disable=SC2086 # the keys are words
  keys $locate_keys
  wait_at 4 "$loc_column" "$typed"
  wait_at 6 6 "$first"
  keys BSpace
  wait_at 4 "$loc_column" "${typed%?} "
  wait_at 6 6 "$back"
  keys "$exit_key"
  wait_until "the main menu on \"$title\"" highlighted "$title"
  pass "$title: its layout, its locator, $exit_key back to the menu"
done 3<<'EOF'
Show Card By Sport|32|5=S001      ;16=Player 001          ;37=Team 001   ;49=001;53=1701;58=Brand 001 ;69=  1.05|sport_moves|s 1 5 0|40|s150|S150|S150|Escape
Show Card By Name|33|5=Player 001          ;26=S001      ;37=Team 001   ;49=001;53=1701;58=Brand 001 ;69=  1.05|name_moves|p l a y e r Space 1 5|35|player 15|Player 150|Player 100|C-Escape
Show Card By Team|33|5=Team 001   ;17=S001      ;28=Player 001          ;49=001;53=1701;58=Brand 001 ;69=  1.05|-|t e a m Space 2|39|team 2|Team 200|Team 001|Escape
Show Card By Position|31|5=001;9=S001      ;20=Player 001          ;41=Team 001   ;53=1701;58=Brand 001 ;69=  1.05|-|2 9 9 8|43|299|284|284|Escape
Show Card By Year|33|5=1701;10=S001      ;21=Player 001          ;42=Team 001   ;54=001;58=Brand 001 ;69=  1.05|-|1 9 0 0|43|1900|1900|1701|C-Escape
Show Card By Brand|32|5=Brand 001 ;16=S001      ;27=Player 001          ;48=Team 001   ;60=001;64=1701;69=  1.05|-|b r a n d Space 2|40|brand 2|Brand 200|Brand 001|Escape
Show Card By Value|32|5=  1.05;12=S001      ;23=Player 001          ;44=Team 001   ;56=001;60=1701;65=Brand 001 |-|2 . 5|42|2.5|  3.05|  2.05|C-Escape
EOF

keys C-Escape
wait_exit 0
expect_terminal_given_back
pass "Ctrl-Esc ends the program with the terminal given back"
