# Find in the name list, the window checked row by row and cell by cell:
# the accented capitals of code page 437 and their small letters found
# either way (Hank Müller, Éric Lindros); the bar lit on its card while the
# FIND: prompt is open; and after NOT FOUND, a table of keys and what the
# window then shows: a key of the list closes the prompt and does its job
# there, a character or Backspace edits the text, Ctrl-F starts a new one.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/cells.sh"

# The name browse's locator: "LOCATE:" at window column 27, 20 wide.
LOCATE_COLUMN=27
LOCATOR_WIDTH=20

# 41 cards, imported as a spreadsheet writes them (UTF-8), and $WORK/order:
# each card's list row in the name order, as the name browse shows it.
name_row() {  # NAME SPORT TEAM POSITION YEAR BRAND VALUE
  printf ' #   %s %-10s %-11s %-3s %4s %-10s %6s   #\n' "$(pad "$1" 20)" "$2" "$3" "$4" "$5" "$6" "$7"
}
printf 'SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\r\n' > "$WORK/cards.csv"
: > "$WORK/order"
card() {  # NAME SPORT TEAM POSITION YEAR BRAND VALUE
  printf '%s,%s,%s,%s,%s,%s,%s\r\n' "$2" "$1" "$3" "$4" "$5" "$6" "$7" >> "$WORK/cards.csv"
  name_row "$@" >> "$WORK/order"
}
card "Ben Hogan" Golf None G 1950 Fleer 30.00
card "Bill Russell" Basketball Celtics C 1957 Topps 90.00
card "Hank Müller" Baseball Braves RF 1954 Topps 50.00
card "Jose Canseco" Baseball Athletics RF 1986 Donruss 8.00
n=1
while [ "$n" -le 36 ]; do
  d=$(printf '%02d' "$n")
  card "Player $d" Baseball "Team $d" P $((1900 + n)) Brand "$n.00"
  n=$((n + 1))
done
# É sorts after every letter A-Z: the last card.
card "Éric Lindros" Hockey Flyers C 1992 Score 12.50
(cd "$WORK" && "$PROGRAM" import cards.csv > /dev/null) || fail "the cards could not be imported"

# The window shows the page from card FIRST of the order with the bar on
# list row BAR, and on the locator row LOCATE: or, given TEXT and WORD, the
# prompt; $mismatch names the first row that differs.
list_shows() {  # FIRST BAR [TEXT WORD]
  if [ $# -ge 3 ]; then
    want=$(prompt_text "$3" "$4")
    colours=$(prompt_colours)
  else
    want=$(locator_row_text)
    colours=$(locator_row_colours)
  fi
  got=$(row 4)
  [ "$got" = "$want" ] || { mismatch="row 4: \"$got\", expected \"$want\""; return 1; }
  got=$(window_colours 4)
  [ "$got" = "$colours" ] || { mismatch="row 4: colours $got, expected $colours"; return 1; }
  k=1
  while [ "$k" -le 17 ]; do
    want=$(sed -n "$(($1 + k - 1))p" "$WORK/order")
    if [ "$k" = "$2" ]; then colours=$(list_colours 1); else colours=$(list_colours 0); fi
    got=$(row $((5 + k)))
    [ "$got" = "$want" ] || { mismatch="row $((5 + k)): \"$got\", expected \"$want\""; return 1; }
    got=$(window_colours $((5 + k)))
    [ "$got" = "$colours" ] || { mismatch="row $((5 + k)): colours $got, expected $colours"; return 1; }
    k=$((k + 1))
  done
}
wait_list() {  # WHAT FIRST BAR [TEXT WORD]
  what=$1
  shift
  i=0
  until list_shows "$@"; do
    i=$((i + 1))
    [ "$i" -ge 200 ] && fail "$what: $mismatch"
    sleep 0.05
  done
}

start_program
wait_main_menu
keys Down
wait_highlighted "Show Card By Name"
keys Enter
wait_at 2 33 "Show Card By Name"
wait_list "the first page" 1 1

# ---- The accented letters either way: TEXT|FIRST|BAR|WORD (FIRST and BAR
# where the card found stands; NOT FOUND leaves the page as it was).
while IFS='|' read -r text first bar word; do
  keys C-PageUp
  wait_list "$text: the first page" 1 1
  keys C-f
  wait_list "$text: the prompt open, the bar on its card" 1 1 "" ""
  keys -l "$text"
  wait_list "$text: typed" 1 1 "$text" ""
  keys Enter
  if [ -n "$word" ]; then
    wait_list "$text: $word" "$first" "$bar" "$text" "$word"
    keys Escape
  fi
  wait_list "$text: found" "$first" "$bar"
done <<'EOF'
MÜLLER|3|1|
müller|3|1|
éric|25|17|
ÉRIC|25|17|
MULLER|1|1|NOT FOUND
EOF
pass "find takes the accented capitals and their small letters alike, either way"

# ---- After NOT FOUND, the next key: KEY|FIRST|BAR|THEN, where THEN is
# "list" (the prompt closed, the locator row back), "prompt TEXT" (the
# prompt open with TEXT, NOT FOUND gone), or "form TEXT" (the form open
# showing TEXT, then left with Ctrl-Esc); a prompt left open is closed
# with Esc.  Each starts on the second page
# (cards 18-34) with the bar on row 3.
while IFS='|' read -r key first bar then; do
  keys C-PageUp
  wait_list "$key: the first page" 1 1
  keys NPage Down Down
  wait_list "$key: the second page, the bar on row 3" 18 3
  keys C-f
  keys -l NOPE
  wait_list "$key: the prompt typed, the bar on its card" 18 3 NOPE ""
  keys Enter
  wait_list "$key: NOT FOUND, the bar on its card" 18 3 NOPE "NOT FOUND"
  keys "$key"
  case $then in
    list) wait_list "$key after NOT FOUND" "$first" "$bar" ;;
    "prompt "*)
      wait_list "$key after NOT FOUND" "$first" "$bar" "${then#prompt }" ""
      keys Escape
      wait_list "$key after NOT FOUND, the prompt closed with Esc" "$first" "$bar"
      ;;
    "form "*)
      wait_for "${then#form }"
      expect_running
      keys C-Escape
      wait_list "$key after NOT FOUND, the form left" "$first" "$bar"
      ;;
  esac
done <<'EOF'
Up|18|2|list
Down|18|4|list
PPage|1|3|list
NPage|25|3|list
Home|18|1|list
End|18|17|list
C-PageUp|1|1|list
C-PageDown|25|17|list
Enter|18|3|form Record will be Changed
IC|18|3|form Record will be Added
DC|18|3|form Press Enter to Delete
x|18|3|prompt NOPEx
BSpace|18|3|prompt NOP
C-f|18|3|prompt 
EOF
pass "after NOT FOUND the next key does its own job: the list's keys in the list, the others in the prompt"

keys C-]
wait_highlighted "Show Card By Name"
keys Escape
wait_exit 0
cleanup
