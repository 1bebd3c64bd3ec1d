# A CARD.DAT that cannot be read: the stop box names the error, Enter shows
# it again, Esc ends the program with exit status 0 and leaves the box on
# the terminal.
. "$(dirname "$0")/lib.sh"

: > "$WORK/CARD.DAT"
chmod 000 "$WORK/CARD.DAT"
start_program
wait_for "CARD: ACCESS DENIED"
row 13 | grep -F -q "'CARD: ACCESS DENIED'" || fail "the message is not on row 13"
row 15 | grep -F -q "Press Esc to quit program, Enter to continue" || fail "no prompt on row 15"
shows "GRANDSTAND FILER" && fail "the main menu came up behind the stop box"
pass "stop box with the access error"

# The box goes and comes back at once; the program waits in it again.  That
# the Enter was taken shows in the bytes the program has read from the
# terminal (it reads nothing else while it waits).
PID=$(cat "$WORK/pid")
bytes_read() { awk '/^rchar:/ { print $2 }' "/proc/$PID/io"; }
before=$(bytes_read)
keys Enter
wait_until "the program took the Enter key" sh -c "[ \$(awk '/^rchar:/ { print \$2 }' /proc/$PID/io) -gt $before ]"
row 13 | grep -F -q "'CARD: ACCESS DENIED'" || fail "the message did not come back after Enter"
expect_running
shows "GRANDSTAND FILER" && fail "Enter went on to the main menu"
pass "Enter shows the stop box again"

keys Escape
wait_exit 0
row 13 | grep -F -q "'CARD: ACCESS DENIED'" || fail "the last screen was not left on the terminal"
expect_terminal_given_back
pass "Esc ends with exit status 0, the box stays on the terminal"
