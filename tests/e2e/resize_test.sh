# Size: on a terminal of fewer than 80 columns or 24 rows the program shows
# a notice naming the size it needs and the way out; once the terminal is
# large enough it draws the whole display again.  Keys typed at the notice
# are answered there: Esc and Ctrl-C end the program, Ctrl-Z stops it,
# others are dropped.
. "$(dirname "$0")/lib.sh"

notice_shown() { shows "GRANDSTAND FILER needs a terminal of 80 x 25."; }

# ---- Made smaller while the menu is shown.
start_program
wait_main_menu
resize_pane 70 20
wait_until "the notice" notice_shown
shows "This one is 70 x 20: please make it larger." || fail "the notice does not name the size now"
shows "Show Card By" && fail "the menu is still on the pane"
resize_pane 75 24
wait_until "the notice for 75 x 24" shows "This one is 75 x 24"
shows "Show Card By" && fail "the menu came back on a terminal still too small"
expect_running
resize_pane 80 25
wait_main_menu
expect_at 1 26 "#############################"
expect_at 25 26 "#############################"
notice_shown && fail "the notice was left on the pane"
keys Down
wait_highlighted "Show Card By Name"
pass "too small: the notice; large enough: the whole menu, which reads keys again"

# From too small to larger than needed: the display at the top-left
# corner, nothing around it.
resize_pane 70 20
wait_until "the notice" notice_shown
resize_pane 100 30
wait_highlighted "Show Card By Name"
expect_at 2 33 "GRANDSTAND FILER"
expect_at 25 26 "#############################"
notice_shown && fail "the notice was left on the pane"
[ "$(screen_text | grep -c .)" = 25 ] || fail "on 100 x 30 lines other than the display's 25 show something"
keys Escape
wait_exit 0
state=$(pane_format '#{cursor_x} #{cursor_y} #{cursor_flag} #{keypad_flag} #{wrap_flag}')
[ "$state" = "0 24 1 0 1" ] || fail "on 100 x 30: terminal state \"$state\", expected the cursor on display row 25"
pass "on a larger terminal the display stands at the top-left"

# ---- Started too small.
PANE_COLUMNS=60
PANE_ROWS=20
start_program
unset PANE_COLUMNS PANE_ROWS
wait_until "the notice" notice_shown
shows "This one is 60 x 20" || fail "the notice does not name the size now"
resize_pane 80 25
wait_main_menu
keys Escape
wait_exit 0
expect_terminal_given_back
pass "started too small: the notice, then the menu once the terminal is large enough"

# ---- An 80 x 23 terminal, two rows short (one short is room enough: see
# small_terminal_test.sh).  tmux does not grow on request, so the notice
# stays; it names the way out.
notice_23() { shows "This one is 80 x 23: please make it larger." && shows "Esc or Ctrl-C ends the program."; }

# Esc and Ctrl-C (03) end the program cleanly.
for key in Escape 03; do
  PANE_ROWS=23
  start_program
  unset PANE_ROWS
  wait_until "the notice for 80 x 23" notice_23
  if [ "$key" = Escape ]; then keys Escape; else send_bytes 03; fi
  wait_exit 0
  expect_terminal_given_back
  pass "at the notice, $key ends the program with exit status 0 and the terminal given back"
done

# Any other key is dropped with a beep (BEL), not kept for the menu: after
# the resize the menu starts at its first item, and Esc then q are not Alt-Q.
PANE_ROWS=23
start_program
unset PANE_ROWS
wait_until "the notice for 80 x 23" notice_23
record_output
keys Down
wait_until "the beep for the dropped key" grep -q "$(printf '\a')" "$WORK/output"
resize_pane 80 25
wait_main_menu
expect_not_highlighted "Show Card By Name"
expect_running
keys Escape
wait_exit 0
pass "at the notice another key is dropped with a beep; after the resize the menu reads only new keys"

prompt_on_23() { [ "$(row 23)" = '$' ] || [ "$(row 23)" = '$ ' ]; }

# Ctrl-Z (1a) at the notice stops the program, run from a shell; fg brings
# the notice back.  The exit status is the one the shell writes after the
# program: the file of the runs before goes first.
rm -f "$WORK/rc"
PANE_ROWS=23
start_shell
unset PANE_ROWS
wait_until "the shell's prompt" eval '[ "$(row 1)" = "\$" ]'
keys "'$PROGRAM' 2> stderr" Enter
wait_until "the notice for 80 x 23" notice_23
send_bytes 1a
wait_until "the job to stop" shows "Stopped"
keys "clear; fg" Enter
# The notice stayed on the pane through the stop: it counts once the shell
# has cleared the pane (the stop's line gone) and fg has drawn it anew.
wait_until "the notice again, on the cleared pane" eval '! shows "Stopped" && notice_23'
send_bytes 03
wait_until "the prompt after the program" prompt_on_23
keys "echo \$? > rc" Enter
wait_exit 0
pass "at the notice Ctrl-Z stops the program and fg shows the notice again"
