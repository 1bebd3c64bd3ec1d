# An 80 x 24 terminal, one row short of the display: the program runs,
# showing display rows 1-24 (the bottom line of a window's frame out of
# view) exactly as the 25-row display shows them, and rows 2-25 while the
# bottom row holds something to see: the rebuilding line at start-up, and
# the last screen at the end, with the cursor on the bottom line.  Growing to
# 25 rows shows the whole display; 80 x 23 and 79 x 25 show the notice.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
"$MAKE_CARDS" "$WORK" 300 || fail "could not make the card file"

notice_shown() { shows "GRANDSTAND FILER needs a terminal of 80 x 25."; }
# The bar (white on black) on pane row ROW, over the card whose first field
# begins with TEXT.
bar_on() {  # ROW TEXT
  screen_colours | sed -n "${1}p" | grep -F -q -- "$(printf '\033[37m\033[40m') $2"
}
pane_rows() { [ "$(pane_format '#{pane_height}')" = "$1" ]; }
# The cursor's place when it is shown (a hidden one has no place to see).
cursor_now() {
  if [ "$(pane_format '#{cursor_flag}')" = 1 ]; then pane_format '#{cursor_x} #{cursor_y}'; else echo hidden; fi
}

# The pane with its colours, and the cursor, into FILE.
snapshot() { screen_colours > "$1" && cursor_now >> "$1"; }

# At 25 rows: the pane's rows 1-24, in their colours, and the cursor are
# those of the 24-row snapshot FILE, and row 25 holds the frame's bottom
# line (at COLUMN).
whole_display_shown() {  # FILE COLUMN
  { screen_colours | head -n 24 && cursor_now; } > "$WORK/at25" &&
    { head -n 24 "$1" && tail -n 1 "$1"; } > "$WORK/at24" &&
    cmp -s "$WORK/at24" "$WORK/at25" && [ "$(at 25 "$2" "##")" = "##" ]
}
snapshot_again() { snapshot "$WORK/now" && cmp -s "$1" "$WORK/now"; }

# The pane resized to 80 x ROWS, and the program's clear of the screen for
# the whole display drawn anew (ED 2) recorded since: tmux shows its pane at
# the new size at once, but may tell the program of a resize that follows
# another closely only a moment later, so what the pane shows right after a
# resize can still be the last draw for the old size.
resize_recorded() {  # ROWS WHAT
  rm -f "$WORK/resize.out"
  T pipe-pane -t "$SESSION" -o "cat >> $WORK/resize.out" || fail "tmux would not pipe the pane"
  resize_pane 80 "$1"
  wait_until "$2: the whole display drawn anew for 80 x $1" grep -q "$(printf '\033')\[2J" "$WORK/resize.out"
  T pipe-pane -t "$SESSION"
}

# What a 24-row pane shows now is rows 1-24 of the 25-row display, cell by
# cell in their colours, the cursor where it is on the display: the pane
# grown to 25 rows shows the same rows, now with the frame's bottom line
# (at COLUMN) under them, and shrunk to 24 rows again the same as at first.
expect_rows_of_the_display() {  # WHAT COLUMN
  snapshot "$WORK/view"
  [ "$(wc -l < "$WORK/view")" = 25 ] || fail "$1: the 24-row pane did not show 24 rows"
  notice_shown && fail "$1: the notice on an 80 x 24 terminal"
  resize_recorded 25 "$1"
  wait_until "$1: the whole display at 25 rows" whole_display_shown "$WORK/view" "$2"
  resize_recorded 24 "$1"
  wait_until "$1: rows 1-24 again at 24 rows" snapshot_again "$WORK/view"
}

# ---- The menus and the browse at 80 x 24.
PANE_ROWS=24
start_program
unset PANE_ROWS
wait_main_menu
expect_at 1 26 "#############################"
expect_at 24 32 "PRESS F1 FOR HELP"
expect_rows_of_the_display "the main menu" 26
expect_running
pass "the main menu on 80 x 24: rows 1-24 of the display, and all 25 once the terminal grows"

keys Enter
wait_at 2 32 "Show Card By Sport"
expect_at 4 33 "LOCATE:"
expect_at 6 6 "S001"
expect_at 22 6 "S017"
expect_at 23 14 "Ins to Add"
expect_at 24 14 "Del to Delete"
expect_at 24 52 "Ctrl-Esc to Exit"
expect_rows_of_the_display "the browse" 2
# The bar down to the bottom row, the output recorded only from there; the
# recording closed once the scrolled page shows with the bar on it, and
# read once the recorder has written all it was given.
i=0
while [ "$i" -lt 16 ]; do keys Down; i=$((i + 1)); done
wait_until "the bar on S017 at row 22" bar_on 22 S017
T pipe-pane -t "$SESSION" -o "cat >> $WORK/scroll.out; touch $WORK/scroll.done"
keys Down
wait_at 22 6 "S018"
wait_until "the bar on S018 at row 22" bar_on 22 S018
expect_at 6 6 "S002"
T pipe-pane -t "$SESSION"
wait_until "the recorded output written" test -e "$WORK/scroll.done"
grep -q "$(printf '\033')\[6;21r" "$WORK/scroll.out" || fail "a one-card scroll at 24 rows sent no scroll region"
grep -q "$(printf '\033')\[2J" "$WORK/scroll.out" && fail "a one-card scroll at 24 rows drew everything again"
bytes=$(wc -c < "$WORK/scroll.out")
[ "$bytes" -lt 700 ] || fail "a one-card scroll at 24 rows sent $bytes bytes"
keys NPage
wait_at 6 6 "S019"
expect_at 22 6 "S035"
expect_rows_of_the_display "the browse paged" 2
pass "the browse on 80 x 24: opened, scrolled by one scroll of $bytes bytes, paged"

# ---- The form, its help and the stop box.
keys Enter
wait_for "Update Card"
expect_rows_of_the_display "the form" 2
[ "$(pane_format '#{cursor_flag}')" = 1 ] || fail "no cursor in the form"
keys F1
wait_for "Esc, Enter, q or F1: close"
expect_rows_of_the_display "the form's help" 2
keys Escape
wait_until "the help to close" eval '! shows "Esc, Enter, q or F1: close"'
send_bytes 03
wait_for "Press Esc to quit program, Enter to continue"
expect_rows_of_the_display "the stop box" 2
keys Enter
wait_until "the stop box to close" eval '! shows "Press Esc to quit program"'
wait_for "Update Card"
expect_running
pass "the form, its help and the stop box on 80 x 24 as on 80 x 25"

# ---- The end from the stop box: the last screen as at 80 x 25, its rows
# 2-25 with the bottom line last, the cursor at the start of it.
send_bytes 03
wait_for "Press Esc to quit program, Enter to continue"
resize_recorded 25 "the stop box"
wait_until "the stop box at 25 rows" eval '[ "$(at 25 2 "##")" = "##" ]'
screen_text | tail -n 24 > "$WORK/end25"
resize_recorded 24 "the stop box"
wait_until "the stop box at 24 rows again" eval '[ "$(at 24 14 "Del to Delete")" = "Del to Delete" ]'
keys Escape
wait_exit 0
wait_until "the last screen as rows 2-25 of the display" eval 'screen_text | cmp -s - "$WORK/end25"'
expect_at 1 32 "Show Card By Sport"
expect_at 24 2 "##############################################################################"
expect_terminal_given_back
pass "at the end on 80 x 24: display rows 2-25 as at 80 x 25, the cursor at the start of the bottom line"

# ---- The rebuilding line at start-up, on the terminal's last row while
# the key indexes are made anew (300,000 cards put in with the sqlite3
# shell, one index missing); then the menu in rows 1-24.
command -v sqlite3 >/dev/null 2>&1 || fail "sqlite3 is not installed"
sqlite3 "$WORK/CARD.DAT" "WITH RECURSIVE n(i) AS (SELECT 301 UNION ALL SELECT i + 1 FROM n WHERE i < 300000)
  INSERT INTO card(recno, rec) SELECT i, CAST('Golf      ' || printf('%-20s', 'Player ' || i) || 'Team       P  '
    || X'002000' || 'Topps     ' || X'000100' AS BLOB) FROM n;
  DROP INDEX card_by_name;" || fail "could not fill the card file"
# The line black on light grey (SGR 30 + 47) from its first column.
rebuilding_at_bottom() {
  has_at 24 27 "REBUILDING KEY FILES FOR CARD" &&
    screen_colours | sed -n 24p | grep -F -q "$(printf '\033[30m\033[47m%26s' '')REBUILDING KEY FILES FOR CARD"
}
PANE_ROWS=24
start_program
unset PANE_ROWS
wait_until "the rebuilding line on row 24" rebuilding_at_bottom
# Making 300,000 keys anew takes a while, most of all in a sanitizer build:
# up to a minute for the menu.
WAIT_TRIES=1200
wait_main_menu
unset WAIT_TRIES
expect_at 1 26 "#############################"
expect_at 24 32 "PRESS F1 FOR HELP"
shows "REBUILDING" && fail "the rebuilding line was left on the pane"
keys Escape
wait_exit 0
expect_terminal_given_back
pass "the rebuilding line on the last row of an 80 x 24 terminal while it shows, then the menu in rows 1-24"

# ---- One row fewer, or one column fewer: the notice, with its keys.
for size in "80 23" "79 25"; do
  PANE_COLUMNS=${size% *}
  PANE_ROWS=${size#* }
  start_program
  unset PANE_COLUMNS PANE_ROWS
  wait_until "the notice on $size" notice_shown
  shows "This one is ${size% *} x ${size#* }: please make it larger." || fail "the notice does not name $size"
  shows "Esc or Ctrl-C ends the program." || fail "the notice does not name the way out"
  keys Escape
  wait_exit 0
  expect_terminal_given_back
  pass "on ${size% *} x ${size#* } the notice; Esc ends the program"
done

# Shrunk from 80 x 24 to 80 x 23 the notice; back to 80 x 24 the menu.
PANE_ROWS=24
start_program
unset PANE_ROWS
wait_main_menu
resize_pane 80 23
wait_until "the notice on 80 x 23" notice_shown
shows "Show Card By" && fail "the menu is still on the pane at 80 x 23"
resize_pane 80 24
wait_main_menu
notice_shown && fail "the notice was left on the pane"
expect_at 24 32 "PRESS F1 FOR HELP"
keys Escape
wait_exit 0
expect_terminal_given_back
pass "shrunk to 80 x 23 the notice, back at 80 x 24 the menu"
