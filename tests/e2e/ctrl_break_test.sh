# Ctrl-Break (Ctrl-C, byte 03) at the main menu: its stop box; Enter goes on
# with the menu; Esc at the menu ends with exit status 0.  In raw mode the
# other signal and flow-control keys are bytes too: Ctrl-\ (1c) and Ctrl-S
# (13) neither end nor freeze the program.
. "$(dirname "$0")/lib.sh"

start_program
wait_main_menu
send_bytes 03
wait_for "Ctrl-Break"
row 13 | grep -F -q "Ctrl-Break" || fail "\"Ctrl-Break\" is not on row 13"
row 15 | grep -F -q "Press Esc to quit program, Enter to continue" || fail "no prompt on row 15"
expect_running
pass "Ctrl-C shows the Ctrl-Break box"

keys Enter
wait_until "the box to go" eval '! shows "Ctrl-Break"'
wait_main_menu
expect_at 12 30 "Show Card By Position"
pass "Enter goes on with the menu"

send_bytes 1c 13
keys Q
wait_highlighted "Quit"
expect_running
pass "Ctrl-\\ and Ctrl-S are keys: the menu still answers"

send_bytes 03
wait_for "Ctrl-Break"
keys Escape
wait_exit 0
row 13 | grep -F -q "Ctrl-Break" || fail "the last screen was not left on the terminal"
expect_terminal_given_back
pass "Esc in the Ctrl-Break box ends with exit status 0"

start_program
wait_main_menu
send_bytes 03
wait_for "Ctrl-Break"
keys Enter
wait_until "the box to go" eval '! shows "Ctrl-Break"'
keys Escape
wait_exit 0
pass "Esc at the menu after the box ends with exit status 0"

# In the help window Ctrl-C reaches its box too; Enter goes back to the
# help, and q closes it.
start_program
wait_main_menu
keys F1
wait_for "Esc, Enter, q or F1: close"
send_bytes 03
wait_for "Ctrl-Break"
keys Enter
wait_until "the box to go" eval '! shows "Ctrl-Break"'
shows "Esc, Enter, q or F1: close" || fail "the help window did not come back after the box"
keys q
wait_until "the help to close" eval '! shows "Esc, Enter, q or F1: close"'
wait_main_menu
send_bytes 03
wait_for "Ctrl-Break"
keys Escape
wait_exit 0
pass "Ctrl-C in the help window shows the Ctrl-Break box; Enter goes back to the help"
