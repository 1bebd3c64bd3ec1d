# Size: on a terminal smaller than 80 x 25 the program shows a notice naming
# the size it needs and leaves the keys waiting; once the terminal is large
# enough it draws the whole display again and reads them.
. "$(dirname "$0")/lib.sh"

notice_shown() { shows "GRANDSTAND FILER needs a terminal of 80 x 25."; }

# ---- Made smaller while the menu is shown.
start_program
wait_main_menu
resize_pane 70 20
wait_until "the notice" notice_shown
shows "This one is 70 x 20: please make it larger." || fail "the notice does not name the size now"
shows "Show Card By" && fail "the menu is still on the pane"
keys Down
resize_pane 75 24
wait_until "the notice for 75 x 24" shows "This one is 75 x 24"
shows "Show Card By" && fail "the menu came back on a terminal still too small"
expect_running
resize_pane 80 25
wait_highlighted "Show Card By Name"
expect_at 1 26 "#############################"
expect_at 2 33 "GRANDSTAND FILER"
expect_at 25 26 "#############################"
notice_shown && fail "the notice was left on the pane"
pass "too small: the notice; large enough: the whole menu, and the key left waiting read"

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
