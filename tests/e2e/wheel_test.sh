# The mouse's wheel in the sport list, sent as the terminal sends a notch
# (an SGR report, ESC [ < 65 or 64 ; column ; row M), the window checked row
# by row and cell by cell: in a list of 5 cards a notch moves the bar one
# card; in a list of 40 a notch scrolls by one card with the bar on its card
# while the card is on the screen, and at either end of the list, where
# nothing is left to scroll in, moves the bar one card.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/cells.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
mkdir "$WORK/short" "$WORK/full" || fail "could not make the directories"
"$MAKE_CARDS" "$WORK/short" 5 || fail "could not make the short card file"
"$MAKE_CARDS" "$WORK/full" 40 || fail "could not make the full card file"

# Card n as the sport browse shows it.
sport_row() {  # N
  printf ' #   %-10s %-20s %-11s %-3s %4s %-10s %6s   #' "$(printf 'S%03d' "$1")" "$(printf 'Player %03d' "$1")" \
    "$(printf 'Team %03d' "$1")" "$(printf '%03d' "$1")" $((1700 + $1)) "$(printf 'Brand %03d' "$1")" "$1.05"
}

# The list shows cards FIRST to FIRST + 16 (up to the last, CARDS, the
# rows after it blank), the bar on list row BAR; $mismatch names the first
# row that differs.
list_shows() {  # CARDS FIRST BAR
  k=1
  while [ "$k" -le 17 ]; do
    n=$(($2 + k - 1))
    if [ "$n" -le "$1" ]; then want=$(sport_row "$n"); else want=" #$(pad '' 76)#"; fi
    if [ "$k" = "$3" ]; then colours=$(list_colours 1); else colours=$(list_colours 0); fi
    got=$(row $((5 + k)))
    [ "$got" = "$want" ] || { mismatch="row $((5 + k)): \"$got\", expected \"$want\""; return 1; }
    got=$(window_colours $((5 + k)))
    [ "$got" = "$colours" ] || { mismatch="row $((5 + k)): colours $got, expected $colours"; return 1; }
    k=$((k + 1))
  done
}
wait_list() {  # WHAT CARDS FIRST BAR
  what=$1
  shift
  i=0
  until list_shows "$@"; do
    i=$((i + 1))
    [ "$i" -ge 200 ] && fail "$what: $mismatch"
    sleep 0.05
  done
}

notch() {  # down | up, over list row 7 at column 30
  if [ "$1" = down ]; then b=65; else b=64; fi
  keys -l "$(printf '\033[<%d;%d;%dM' "$b" 30 12)"
}

# Each case of the table on the cards in DIR: KEYS|NOTCHES|FIRST|BAR, from
# the first page with the bar on row 1: the keys, then the notches, then
# the list from card FIRST with the bar on row BAR.
run_cases() {  # DIR CARDS
  PROGRAM_ENV="GRANDSTAND_DIR=$1"
  start_program
  unset PROGRAM_ENV
  wait_main_menu
  keys Enter
  wait_at 2 32 "Show Card By Sport"
  while IFS='|' read -r presses notches first bar; do
    [ -n "$presses$notches" ] || continue
    keys C-PageUp
    wait_list "the first page" "$2" 1 1
    for key in $presses; do keys "$key"; done
    for way in $notches; do notch "$way"; done
    wait_list "$presses, then the wheel $notches" "$2" "$first" "$bar"
  done
  keys C-]
  wait_main_menu
  keys Escape
  wait_exit 0
}

run_cases "$WORK/short" 5 <<'EOF'
Down Down|down|1|4
Down Down|up|1|2
Down Down|down down up up up|1|2
End|down|1|5
|up|1|1
EOF
pass "in a list of 5 cards a notch of the wheel moves the bar one card"

run_cases "$WORK/full" 40 <<'EOF'
Down Down|down|2|2
Down Down|down down|3|1
|down down down|4|1
End|down|2|16
End|down up|1|17
NPage|up|17|2
C-PageDown Up Up|down|24|16
C-PageDown|down|24|17
Down Down|up|1|2
EOF
pass "in a list of 40 cards a notch scrolls by one card, the bar on its card; at the ends the bar moves"

cleanup
