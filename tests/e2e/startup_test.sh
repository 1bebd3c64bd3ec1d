# Start-up in an empty directory: the main menu, with its first item
# highlighted, and a new CARD.DAT.  Without a terminal: one line of error
# and exit status 1.
. "$(dirname "$0")/lib.sh"

if command -v setsid >/dev/null 2>&1; then
  # A new session has no controlling terminal: /dev/tty cannot be opened.
  (cd "$WORK" && exec setsid -w "$PROGRAM" < /dev/null > "$WORK/out" 2> "$WORK/err")
  rc=$?
  [ "$rc" = 1 ] || fail "without a terminal: exit status $rc, expected 1"
  [ "$(wc -l < "$WORK/err")" -eq 1 ] && grep -q "^grandstand: .*/dev/tty" "$WORK/err" ||
    fail "without a terminal: expected one line naming /dev/tty, got: $(cat "$WORK/err")"
  [ -s "$WORK/out" ] && fail "without a terminal: output on stdout"
  [ -e "$WORK/CARD.DAT" ] && fail "without a terminal: CARD.DAT was made"
  rm -f "$WORK/out" "$WORK/err"
  pass "without a terminal: one line of error, exit status 1"
else
  echo "note: no setsid here, the start without a terminal is not tried"
fi

start_program
wait_main_menu
expect_at 1 26 "#############################"
expect_at 2 33 "GRANDSTAND FILER"
expect_at 6 32 "Show Card By Sport"
expect_at 22 39 "Quit"
expect_at 25 26 "#############################"
# The other items are blue (SGR 34) on the frame's cyan.
screen_colours | grep -F -q "$(printf '\033[34mShow Card By Name')" ||
  fail "\"Show Card By Name\" is not blue"
expect_not_highlighted "Show Card By Name"
[ -f "$WORK/CARD.DAT" ] || fail "CARD.DAT was not created"
expect_running
pass "main menu on start-up, CARD.DAT created"

keys Escape
wait_exit 0
expect_terminal_given_back
pass "Esc ends with exit status 0"
