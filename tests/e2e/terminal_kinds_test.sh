# Terminals that cannot do everything, and slow links: a locale that is not
# UTF-8 gets ASCII in place of the box lines, a terminal without colours
# reverse video for highlights, one that cannot move its cursor (TERM=dumb)
# is refused with exit status 1, and ESCDELAY lengthens the Esc wait.
. "$(dirname "$0")/lib.sh"

# ---- LANG=C: every byte written is ASCII; the box is drawn with + - |.
PROGRAM_ENV="LANG=C"
start_program
unset PROGRAM_ENV
wait_until "the menu in ASCII" has_at 1 26 "+---------------------------+"
record_output
# A resize draws everything again, into the recording.
resize_pane 81 25
# The redraw recorded down to its next-to-last row, and on the pane down to
# its last (the pane held the old draw, cleared at the redraw's start).
redrawn() {
  grep -q "PRESS F1 FOR HELP" "$WORK/output" && has_at 25 26 "+---------------------------+"
}
wait_until "the redraw" redrawn
expect_at 2 26 "|      GRANDSTAND FILER     |"
others=$(LC_ALL=C tr -d '\000-\177' < "$WORK/output" | wc -c)
[ "$others" -eq 0 ] || fail "LANG=C: $others bytes outside ASCII were written"
keys Escape
wait_exit 0
pass "LANG=C: only ASCII is written, the box as + - |"

# ---- TERM=vt100 (no colours in terminfo): the highlight is reverse video.
PROGRAM_ENV="TERM=vt100"
start_program
unset PROGRAM_ENV
wait_until "the menu" has_at 2 33 "GRANDSTAND FILER"
# Reverse video (SGR 7, maybe after a reset), then only other SGRs, then the text.
reversed() {
  e=$(printf '\033')
  screen_colours | grep -E -q -- "$e\[(0;)?7m($e\[[0-9;]*m)*$1"
}
wait_until "the highlight in reverse video" reversed "Show Card By Sport"
reversed "Show Card By Name" && fail "TERM=vt100: an item not highlighted is in reverse video"
screen_colours | grep -q "$(printf '\033')\[[0-9;]*[34][0-7]m" && fail "TERM=vt100: colours were sent"
keys Down
wait_until "the highlight moved" reversed "Show Card By Name"
keys Escape
wait_exit 0
pass "TERM=vt100: no colours, the highlight in reverse video"

# ---- TERM=dumb: refused, the terminal untouched.
PROGRAM_ENV="TERM=dumb"
start_program
unset PROGRAM_ENV
wait_exit 1
grep -q "TERM=dumb) cannot move its cursor" "$WORK/stderr" || fail "TERM=dumb: no word of why on stderr"
wait_until "the terminal settings after the program" test -s "$WORK/after.stty"
cmp -s "$WORK/before.stty" "$WORK/after.stty" || fail "TERM=dumb: the terminal settings changed"
[ -z "$(screen_text | tr -d ' \n')" ] || fail "TERM=dumb: something was written to the terminal"
pass "TERM=dumb: exit status 1 with the reason"

# ---- ESCDELAY=200: Esc, 100 ms, then the rest of the Down arrow is Down,
# not Esc (which would end the program at the main menu).
PROGRAM_ENV="ESCDELAY=200"
start_program
unset PROGRAM_ENV
wait_main_menu
# The gap is timed by tmux itself, not by two clients started one after the other.
T send-keys -t "$SESSION" Escape \; run-shell -d 0.1 -C "send-keys -t $SESSION -l [B" ||
  fail "tmux would not send the split arrow"
wait_highlighted "Show Card By Name"
expect_running
keys Escape
wait_exit 0
pass "ESCDELAY=200: an arrow split by 100 ms is still the arrow; a lone Esc still ends the menu"
