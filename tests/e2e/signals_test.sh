# Signals that end the program give the terminal back first: SIGTERM,
# SIGHUP, SIGINT and SIGQUIT sent by kill (in raw mode no key sends them),
# and the crash signals.  The program then ends by that very signal.  But
# a Ctrl-C or Ctrl-\ that comes once the program is ending, the terminal
# given back, leaves it the exit status it was ending with.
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

# ---- A Ctrl-C or Ctrl-\ that comes as the program ends, just after it gave
# the terminal back (sent then by a preloaded library, which notes that it
# sent it): the program ends with the exit code it was ending with, by the
# main menu's Esc (0) or by a halt (255), never by the signal.
MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS FAIL_SYNC_LIBRARY SIGNAL_LIBRARY FAIL_READ_LIBRARY}
SIGNAL_LIBRARY=${5:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS FAIL_SYNC_LIBRARY SIGNAL_LIBRARY FAIL_READ_LIBRARY}
case $SIGNAL_LIBRARY in /*) ;; *) SIGNAL_LIBRARY=$(pwd)/$SIGNAL_LIBRARY ;; esac
# A sanitizer build's runtime must come first among the preloaded libraries.
ASAN_RUNTIME=$(ldd "$PROGRAM" 2>/dev/null | awk '/libasan/ { print $3 }')
SIGNAL_LIBRARY="${ASAN_RUNTIME:+$ASAN_RUNTIME:}$SIGNAL_LIBRARY"

next_page_until_ended() { program_ended || { keys Enter; false; }; }

# SIGNAL (INT or QUIT) as the program ends by WAY (esc or halt), which gives
# exit status STATUS.
signal_at_the_end() {  # SIGNAL WAY STATUS
  rm -f "$WORK/CARD.DAT" "$WORK/CARD.ERR" "$WORK/sent"
  "$MAKE_CARDS" "$WORK" 3 || fail "could not make the card file"
  if [ "$2" = halt ]; then
    sqlite3 "$WORK/CARD.DAT" "UPDATE card SET rec = zeroblob(60) WHERE recno = 1" || fail "could not damage the card file"
  fi
  PROGRAM_ENV="LD_PRELOAD=$SIGNAL_LIBRARY GS_SIGNAL_AT_GIVE_BACK=$1 GS_SIGNAL_SENT_NOTE=$WORK/sent"
  start_program
  PROGRAM_ENV=
  wait_main_menu
  if [ "$2" = halt ]; then
    keys Enter  # the browse by sport meets the damaged card: the halt
    wait_for "Program Halt"
    wait_until "the halt to end the program" next_page_until_ended
  else
    keys Escape
  fi
  wait_until "the program to end" program_ended
  [ -e "$WORK/sent" ] || fail "SIG$1 at the $2 end: the preloaded library sent no signal"
  rc=$(cat "$WORK/rc")
  [ "$rc" = "$3" ] || fail "SIG$1 just after the terminal was given back at the $2 end: exit status $rc, expected $3"
  expect_terminal_given_back
  pass "SIG$1 just after the terminal was given back at the $2 end: exit status $3"
}

signal_at_the_end INT esc 0
signal_at_the_end QUIT esc 0
signal_at_the_end INT halt 255
signal_at_the_end QUIT halt 255
