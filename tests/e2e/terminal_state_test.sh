# The terminal after the program, in an interactive shell: the settings as
# before, the prompt on the bottom line and usable; Ctrl-Z (1a) and SIGTSTP
# stop the program with the terminal given back, and `fg` draws it in full.
. "$(dirname "$0")/lib.sh"

prompt_at_bottom() { [ "$(row 25)" = '$' ] || [ "$(row 25)" = '$ ' ]; }
stopped() { shows "Stopped"; }
# After fg: the menu drawn anew, with the bar on ITEM, down to its bottom
# line, on a pane the shell cleared (nothing of the stop's lines left).
drawn_again() {  # ITEM
  ! stopped && highlighted "$1" && has_at 25 26 "#############################"
}
# Runs the program from the shell: its pid in $WORK/pid, its status in
# $WORK/rc when `after` is given, the settings around it.
run_from_shell() {
  rm -f "$WORK/rc" "$WORK/pid" "$WORK/after.stty"
  keys "stty -g > before.stty; sh -c 'echo \$\$ > pid; exec \"\$0\" 2> stderr' '$PROGRAM'$1" Enter
}

start_shell
wait_until "the shell's prompt" eval '[ "$(row 1)" = "\$" ]'
run_from_shell "; echo \$? > rc; stty -g > after.stty"
wait_main_menu
keys Escape
wait_exit 0
wait_until "the terminal settings after the program" test -s "$WORK/after.stty"
cmp -s "$WORK/before.stty" "$WORK/after.stty" || fail "terminal settings changed"
wait_until "the prompt on the bottom line" prompt_at_bottom
state=$(pane_format '#{cursor_x} #{cursor_y} #{cursor_flag} #{keypad_flag} #{wrap_flag} #{alternate_on}')
[ "$state" = "2 24 1 0 1 0" ] || fail "after the prompt: state \"$state\", expected \"2 24 1 0 1 0\""
keys "echo done" Enter
wait_until "the output of echo" eval '[ "$(row 24)" = "done" ]'
wait_until "the next prompt" prompt_at_bottom
pass "the shell's prompt follows on the bottom line; typing, echo and output work"

# ---- Ctrl-Z.
run_from_shell ""
wait_main_menu
keys Down
wait_highlighted "Show Card By Name"
send_bytes 1a
wait_until "the job to stop" stopped
wait_until "the prompt" prompt_at_bottom
state=$(pane_format '#{cursor_flag} #{keypad_flag} #{wrap_flag}')
[ "$state" = "1 0 1" ] || fail "while stopped: cursor/keypad/wrap \"$state\", expected \"1 0 1\""
keys "stty -g > stopped.stty" Enter
wait_until "the settings while stopped" test -s "$WORK/stopped.stty"
cmp -s "$WORK/before.stty" "$WORK/stopped.stty" || fail "terminal settings not given back at Ctrl-Z"
keys "clear" Enter
wait_until "the screen to clear" eval '! shows "Stopped"'
keys fg Enter
wait_until "the menu drawn again after fg" drawn_again "Show Card By Name"
expect_at 1 26 "#############################"
expect_at 2 33 "GRANDSTAND FILER"
expect_at 22 39 "Quit"
state=$(pane_format '#{keypad_flag} #{wrap_flag}')
[ "$state" = "1 0" ] || fail "after fg: keypad/wrap \"$state\", expected the program's \"1 0\""
keys Down
wait_highlighted "Show Card By Team"
pass "Ctrl-Z stops with the terminal given back; fg draws the whole screen again and keys work"

# ---- SIGTSTP from outside.
kill -TSTP "$(cat "$WORK/pid")"
wait_until "the job to stop" stopped
state=$(pane_format '#{cursor_flag} #{keypad_flag} #{wrap_flag}')
[ "$state" = "1 0 1" ] || fail "stopped by SIGTSTP: cursor/keypad/wrap \"$state\", expected \"1 0 1\""
keys "clear; fg" Enter
wait_until "the menu drawn again after fg" drawn_again "Show Card By Team"
expect_at 2 33 "GRANDSTAND FILER"
keys Escape
wait_until "the prompt after the program" prompt_at_bottom
keys "echo \$? > rc" Enter
wait_exit 0
pass "SIGTSTP stops the same way; Esc after fg ends with exit status 0"
