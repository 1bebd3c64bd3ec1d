# Signals that end the program give the terminal back first: SIGTERM,
# SIGHUP, SIGINT and SIGQUIT sent by kill (in raw mode no key sends them),
# and the crash signals.  The program then ends by that very signal.
. "$(dirname "$0")/lib.sh"

# end_by SIGNAL STATUS: the program at its menu, killed by SIGNAL, ends with
# exit status STATUS (128 + the signal's number, as the shell reports it).
end_by() {
  start_program
  wait_main_menu
  keys Down
  wait_highlighted "Show Card By Name"
  kill -"$1" "$(cat "$WORK/pid")" || fail "could not send SIG$1"
  wait_until "the program to end" program_ended
  rc=$(cat "$WORK/rc")
  if [ "$rc" != "$2" ]; then
    # A sanitizer's own handler for the crash signal reports and exits.
    grep -q "Sanitizer" "$WORK/stderr" 2>/dev/null && [ "$rc" != 0 ] ||
      fail "SIG$1: exit status $rc, expected $2"
  fi
  expect_terminal_given_back
  row 8 | grep -F -q "Show Card By Name" || fail "SIG$1: the last screen was not left on the terminal"
  pass "SIG$1 gives the terminal back and ends the program (status $rc)"
}

end_by TERM 143
end_by HUP 129
end_by INT 130
end_by QUIT 131
end_by SEGV 139
end_by ABRT 134
