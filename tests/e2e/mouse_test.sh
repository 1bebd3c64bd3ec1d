# The mouse in tmux: SGR reports sent as bytes for every click the program
# answers (an item of the main menu and of the reports menu, a list row and the row with the bar, a double
# click, the update form's fields, the delete prompt, help, the stop box,
# the Printer Error), the wheel in a list scrolling as Down does at the
# bottom row, the bar on its card; and the terminal's mouse modes on while
# the program runs and off after every way out (the end, the stop box, Ctrl-Z, a signal), never
# on with GRANDSTAND_MOUSE=0 or --no-mouse.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
"$MAKE_CARDS" "$WORK" 300 || fail "could not make the card file"

# The pane's mouse modes: button-event tracking (1002) and the SGR encoding (1006).
mouse_modes() { pane_format '#{mouse_button_flag} #{mouse_sgr_flag}'; }
expect_mouse() {  # "1 1" or "0 0", and what the state is
  [ "$(mouse_modes)" = "$1" ] || fail "$2: mouse modes \"$(mouse_modes)\", expected \"$1\""
}

# Where TEXT first stands on the pane: "ROW COLUMN" (box characters count as one).
locate() {
  screen_text | LC_ALL=C sed 's/\xe2[\x80-\xbf][\x80-\xbf]/#/g' |
    awk -v t="$1" '{ i = index($0, t); if (i) { print NR, i; exit } }'
}

# SGR reports: a press and its release of the left button; a wheel notch.
click() {  # ROW COLUMN
  keys -l "$(printf '\033[<0;%d;%dM\033[<0;%d;%dm' "$2" "$1" "$2" "$1")"
}
double_click() {  # ROW COLUMN
  keys -l "$(printf '\033[<0;%d;%dM\033[<0;%d;%dm\033[<0;%d;%dM\033[<0;%d;%dm' "$2" "$1" "$2" "$1" "$2" "$1" "$2" "$1")"
}
wheel() {  # 64 up / 65 down, ROW COLUMN
  keys -l "$(printf '\033[<%d;%d;%dM' "$1" "$3" "$2")"
}
# A click OFFSET characters into the first place that shows TEXT.
click_on() {  # TEXT [OFFSET]
  place=$(locate "$1")
  [ -n "$place" ] || fail "\"$1\" is not on the pane to click"
  click "${place% *}" "$((${place#* } + ${2:-0}))"
}

# The bar (white on black) on display row ROW, over the card whose first
# field begins with TEXT.
bar_on() {  # ROW TEXT
  screen_colours | sed -n "${1}p" | grep -F -q -- "$(printf '\033[37m\033[40m') $2"
}
cursor_row() { echo $(($(pane_format '#{cursor_y}') + 1)); }
form_shown() { shows "Update Card"; }
form_gone() { ! shows "Update Card"; }
prompt_at_bottom() { [ "$(row 25)" = '$' ] || [ "$(row 25)" = '$ ' ]; }

# ---- Menus, the list, the update form, the delete prompt.
start_program
wait_main_menu
expect_mouse "1 1" "running"
click_on "Show Card By Name" 3
wait_at 2 33 "Show Card By Name"
pass "a click on a menu item chooses it"
keys Escape
wait_highlighted "Show Card By Name"
click_on "Show Card By Sport"
wait_at 2 32 "Show Card By Sport"
wait_until "the bar on S001" bar_on 6 S001

click 8 30
wait_until "the bar on S003 after a click on its row" bar_on 8 S003
form_shown && fail "a click on a row without the bar opened the form"
click 8 12
wait_until "the change form after a click on the bar's row" form_shown
wait_for "Record will be Changed"
pass "in a list a click moves the bar, and a click on the bar's row is Enter"

sport_row=$(locate "SPORT   :" | cut -d' ' -f1)
year=$(locate "YEAR    :")
click "${year% *}" "$((${year#* } + 10))"
wait_until "the cursor on YEAR" eval '[ "$(cursor_row)" = "${year% *}" ]'
click "$sport_row" 5  # the label, not the field: nothing
click "$((sport_row - 1))" 70  # outside the form: nothing
# F1 after the clicks: once its help has come and gone, the form has read
# the clicks, and the cursor is where they left it.
keys F1
wait_for "Esc, Enter, q or F1: close"
keys Escape
wait_until "the help to close" eval '! shows "Esc, Enter, q or F1: close"'
wait_until "the cursor on YEAR still, the clicks beside the fields having done nothing" \
  eval '[ "$(pane_format "#{cursor_flag}")" = 1 ] && [ "$(cursor_row)" = "${year% *}" ]'
click "$sport_row" "$((${year#* } + 10))"
wait_until "the cursor on SPORT" eval '[ "$(cursor_row)" = "$sport_row" ]'
keys C-Escape
wait_until "the form to close" form_gone
pass "in the update form a click goes forward and back to a field, beside the fields it does nothing"

double_click 11 30
wait_until "the change form after a double click" form_shown
expect_at "$(locate "SPORT   :" | cut -d' ' -f1)" "$((${year#* } + 9))" "S006"
keys C-Escape
wait_until "the form to close" form_gone
wait_until "the bar on S006" bar_on 11 S006
pass "a double click on a row is Enter on it"

# The wheel scrolls by one card, as Down does at the bottom row, the bar
# staying on its card: a scroll region sent, not the list again.
keys End
wait_until "the bar on S017 at row 22" bar_on 22 S017
T pipe-pane -t "$SESSION" -o "cat >> $WORK/scroll.out; touch $WORK/scroll.done"
wheel 65 12 30
wait_at 22 6 "S018"
wait_until "the bar on S017 at row 21" bar_on 21 S017
expect_at 6 6 "S002"
T pipe-pane -t "$SESSION"
wait_until "the recorded output written" test -e "$WORK/scroll.done"
# The bar moves with its card: the whole list, rows 6-22, scrolls.
grep -q "$(printf '\033')\[6;22r" "$WORK/scroll.out" || fail "a notch of the wheel sent no scroll region"
bytes=$(wc -c < "$WORK/scroll.out")
[ "$bytes" -lt 700 ] || fail "a notch of the wheel sent $bytes bytes"
wheel 64 12 30
wait_at 6 6 "S001"
wait_until "the bar on S017 at row 22" bar_on 22 S017
keys End
wait_until "the bar on S017 at row 22" bar_on 22 S017
pass "the wheel scrolls the list by one card a notch, the bar on its card ($bytes bytes)"

keys DC
wait_for "Press Enter to Delete"
click_on "Press Enter to Delete" 8
wait_until "the delete to happen" eval '! shows "Player 017"'
form_gone || fail "the form stayed after the delete"
pass "a click on Enter of the delete prompt deletes the card"

# The add form: every field blank, so a click on YEAR stops at SPORT,
# which fills with solid blocks as Enter on it would.
keys IC
wait_for "Record will be Added"
sport_row=$(locate "SPORT   :" | cut -d' ' -f1)
year=$(locate "YEAR    :")
click "${year% *}" "$((${year#* } + 10))"
wait_at "$sport_row" "$((${year#* } + 9))" "##########"
[ "$(cursor_row)" = "$sport_row" ] || fail "the cursor left SPORT, a required field left blank"
keys C-Escape
wait_until "the form to close" form_gone
pass "a click forward stops at a required field left blank"

# ---- Help: the wheel scrolls it, a click outside closes it.
keys Escape
wait_main_menu
keys F1
wait_for "Esc, Enter, q or F1: close"
title=$(locate "Main Menu" | cut -d' ' -f1)
text_column=$(locate "Up Down PgUp PgDn Home End: more" | cut -d' ' -f2)
[ -n "$text_column" ] || fail "the main menu's help does not scroll"
help_line() { row "$1" | cut -c "$text_column-$((text_column + 40))"; }
first=$(help_line $((title + 1)))
second=$(help_line $((title + 2)))
[ "$first" != "$second" ] || fail "the help's first two lines are the same"
wheel 65 $((title + 3)) 40
wait_until "help to scroll" eval '[ "$(help_line $((title + 1)))" = "$second" ]'
wheel 64 $((title + 3)) 40
wait_until "help to scroll back" eval '[ "$(help_line $((title + 1)))" = "$first" ]'
click $((title + 3)) 40  # inside: nothing
if [ "$title" -gt 1 ]; then click 1 1; else click 25 1; fi
wait_until "help to close" eval '! shows "Esc, Enter, q or F1: close"'
main_menu_shown || fail "the main menu is not back after help"
pass "the wheel scrolls help; a click outside it closes it"

# ---- The stop box: Enter and Esc clicked.
send_bytes 03
wait_for "Press Esc to quit program, Enter to continue"
click_on "Enter to continue" 1
wait_until "the stop box to go" eval '! shows "Ctrl-Break"'
main_menu_shown || fail "the main menu is not back after the stop box"
send_bytes 03
wait_for "Press Esc to quit program, Enter to continue"
click_on "Esc to quit" 1
wait_exit 0
expect_mouse "0 0" "after the stop box's Esc"
expect_terminal_given_back
pass "a click on Enter or Esc answers the stop box; the mouse is off after"

# ---- The Printer Error: Esc clicked gives the report up.
CUPS_SERVER=$WORK/none.sock
export CUPS_SERVER
unset LPDEST PRINTER GRANDSTAND_PRINTER
start_program
wait_main_menu
click_on "Print Reports" 2
wait_until "the reports menu" has_at 4 55 "Menu of Reports"
click_on "Print Card By Name" 5
wait_for "Printer Error"
pass "a click on an item of the reports menu chooses it"
click_on "stop printing" -4  # on "Esc:"
wait_until "the Printer Error to close" eval '! shows "Printer Error"'
has_at 4 55 "Menu of Reports" || fail "the reports menu is not back"
keys Enter
wait_for "Printer Error"
click_on "Abort, Retry" 8  # Retry: the band fails again and the window asks again
wait_for "Printer Error"
keys Escape
wait_until "the Printer Error to close" eval '! shows "Printer Error"'
keys C-Escape
wait_highlighted "Print Reports"
keys Escape
wait_exit 0
expect_mouse "0 0" "after Esc in the main menu"
pass "a click on an answer of the Printer Error answers it; the mouse is off after the end"
unset CUPS_SERVER

# ---- Ctrl-Z and a signal, from a shell.
start_shell
wait_until "the shell's prompt" eval '[ "$(row 1)" = "\$" ]'
keys "sh -c 'echo \$\$ > pid; exec \"\$0\" 2> stderr' '$PROGRAM'" Enter
wait_main_menu
expect_mouse "1 1" "running from the shell"
send_bytes 1a
wait_for "Stopped"
expect_mouse "0 0" "stopped by Ctrl-Z"
keys "clear; fg" Enter
# The menu stayed on the pane through the stop: it counts once the shell
# has cleared the pane (the stop's line gone) and fg has drawn it anew.
wait_until "the main menu again, on the cleared pane" eval '! shows "Stopped" && main_menu_shown'
expect_mouse "1 1" "after fg"
kill -TERM "$(cat "$WORK/pid")"
wait_until "the shell's prompt after SIGTERM" prompt_at_bottom
expect_mouse "0 0" "after SIGTERM"
pass "Ctrl-Z and SIGTERM turn the mouse off; fg turns it on again"

# ---- Left to the terminal: GRANDSTAND_MOUSE=0 and --no-mouse.
printf '#!/bin/sh\nexec "%s" --no-mouse "$@"\n' "$PROGRAM" > "$WORK/no-mouse"
chmod +x "$WORK/no-mouse"
for way in GRANDSTAND_MOUSE=0 --no-mouse; do
  if [ "$way" = --no-mouse ]; then
    saved=$PROGRAM PROGRAM=$WORK/no-mouse PROGRAM_ENV=
  else
    saved=$PROGRAM PROGRAM_ENV=$way
  fi
  start_program
  PROGRAM=$saved PROGRAM_ENV=
  wait_main_menu
  expect_mouse "0 0" "with $way"
  click_on "Show Card By Name" 3
  # Down after the click: the bar on the next item of the menu says that
  # the menu read the click and went on, the menu still there.
  keys Down
  wait_until "the bar on the next item of the menu, the click with $way having done nothing" \
    eval 'has_at 2 33 "GRANDSTAND FILER" && highlighted "Show Card By Name"'
  keys Escape
  wait_exit 0
  pass "with $way the mouse is left to the terminal"
done
