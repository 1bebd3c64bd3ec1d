# A FIFO as the printer (file:PIPE and pdf:PIPE) whose reader goes away:
# after it read 100 bytes, or before it read any byte of the report.  The
# program lives; the Printer Error window says the pipe is broken and asks;
# Retry, once another reader is there, sends the rest of the report, Esc
# gives the report up, and the program goes on to its normal end.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
# More than a pipe holds (64 KiB), so that the report cannot all be written
# before its reader has gone.
"$MAKE_CARDS" "$WORK" 2000 || fail "could not make the card file"
PIPE=$WORK/pipe
mkfifo "$PIPE" || fail "could not make the FIFO"

# Whether process PID has the FIFO open.
holds_pipe() { ls -l "/proc/$1/fd" 2>/dev/null | grep -F -q -- "-> $PIPE"; }

# A reader that still holds the FIFO when the script ends (a test that
# failed) is ended with it.
reader=
holder=
end_readers() {
  for pid in $reader $holder; do
    if holds_pipe "$pid"; then kill "$pid" 2>/dev/null; fi
  done
  cleanup
}
trap end_readers EXIT

# A reader of the FIFO in the background: the shell SCRIPT, with $1 the
# FIFO and $2 the directory $WORK; its pid in $reader once it holds the
# FIFO.  A FIFO opened for reading and writing (<>) is there at once,
# without waiting for a writer.
start_reader() {  # SCRIPT
  sh -c "$1" sh "$PIPE" "$WORK" &
  reader=$!
  wait_until "the reader to open the FIFO" holds_pipe "$reader"
}
HEAD_100='exec head -c 100 <> "$1" > "$2/head.out"'
CAT_ALL='exec cat "$1" > "$2/rest.out"'
HOLD='exec sleep 600 <> "$1"'

# The reader has let the FIFO go (it ended, or waits to be reaped).
reader_gone() { ! holds_pipe "$reader"; }

# The sport report printed to DEST from a program started for the purpose.
print_sport() {  # DEST
  PROGRAM_ENV="GRANDSTAND_PRINTER=$1"
  open_reports_menu
  PROGRAM_ENV=
  wait_highlighted "Print Card By Sport"
  keys Enter
}

# The whole report as it prints to a regular file, in $WORK/KIND.whole.  A
# file: report is in its file in part while it prints: its end is the
# menu's (report_ended).
for kind in file pdf; do
  print_sport "$kind:$kind.whole"
  wait_until "the $kind report to end" report_ended
  [ -s "$WORK/$kind.whole" ] || fail "$kind: the report printed nothing"
  keys C-Escape
  wait_highlighted "Print Reports"
  keys C-Escape
  wait_exit 0
done
[ "$(wc -c < "$WORK/file.whole")" -gt 70000 ] || fail "the report is too short to fill a pipe"

# Error row N (1 to 3) of the Printer Error window, without its trailing blanks.
error_row() { at $((10 + $1)) 18 "$(printf '%46s' '')" | sed 's/ *$//'; }
prompt_or_end() { shows "Printer Error" || program_ended; }
expect_broken_pipe() {  # KIND
  wait_until "the Printer Error window" prompt_or_end
  expect_running
  [ "$(error_row 1)" = "pipe: BROKEN PIPE" ] || fail "$1: the Printer Error says \"$(error_row 1)\""
  [ -z "$(error_row 2)" ] || fail "$1: a second error row \"$(error_row 2)\""
  row 14 | grep -F -q "Abort, Retry, Ignore, Fail?" || fail "$1: the window does not ask"
}

prompt_gone() { ! shows "Printer Error"; }
# Esc at the window: the report given up, the menus left, the normal end.
give_up_and_end() {  # KIND
  keys Escape
  wait_until "the Printer Error window to close" prompt_gone
  wait_reports_menu
  keys C-Escape
  wait_highlighted "Print Reports"
  keys C-Escape
  wait_exit 0
  expect_terminal_given_back
}

# ---- The reader leaves after 100 bytes.
for kind in file pdf; do
  rm -f "$WORK/head.out" "$WORK/rest.out"
  start_reader "$HEAD_100"
  print_sport "$kind:pipe"
  wait_until "the reader to leave" reader_gone
  expect_broken_pipe "$kind"
  head -c 100 "$WORK/$kind.whole" | cmp -s - "$WORK/head.out" ||
    fail "$kind: the reader did not get the report's first 100 bytes"
  if [ "$kind" = file ]; then
    # Another reader, and Retry: the rest of the report goes to it, and the
    # two readers have the whole report between them.
    start_reader "$CAT_ALL"
    keys r
    wait_until "the Printer Error window to close" prompt_gone
    wait_reports_menu
    wait_until "the second reader to end" reader_gone
    cat "$WORK/head.out" "$WORK/rest.out" | cmp -s - "$WORK/file.whole" ||
      fail "file: the two readers did not get the whole report"
    expect_running
    keys C-Escape
    wait_highlighted "Print Reports"
    keys C-Escape
    wait_exit 0
    expect_terminal_given_back
    pass "file: a reader gone after 100 bytes: the window asks, Retry sends the rest to the next reader"
  else
    give_up_and_end "$kind"
    pass "pdf: a reader gone after 100 bytes: the window asks, Esc gives the report up, the program ends normally"
  fi
done

# ---- The reader leaves before the first band: the FIFO is full of another
# writer's bytes, so the report's first write waits, and its reader goes.
for kind in file pdf; do
  rm -f "$WORK/rest.out"
  start_reader "$HOLD"
  holder=$reader
  dd if=/dev/zero of="$PIPE" bs=4096 oflag=nonblock 2>/dev/null  # to the brim: it stops where the FIFO is full
  print_sport "$kind:pipe"
  wait_until "the program to open the FIFO" holds_pipe "$(cat "$WORK/pid")"
  kill "$holder"
  reader=$holder
  holder=
  wait_until "the reader to leave" reader_gone
  expect_broken_pipe "$kind"
  if [ "$kind" = pdf ]; then
    # The document was not begun: Retry, with another reader there, sends it
    # whole, after the other writer's bytes that the FIFO still held.
    start_reader "$CAT_ALL"
    keys r
    wait_until "the Printer Error window to close" prompt_gone
    wait_reports_menu
    wait_until "the second reader to end" reader_gone
    size=$(wc -c < "$WORK/pdf.whole")
    tail -c "$size" "$WORK/rest.out" | cmp -s - "$WORK/pdf.whole" ||
      fail "pdf: the next reader did not get the whole document"
    [ "$(head -c $(($(wc -c < "$WORK/rest.out") - size)) "$WORK/rest.out" | tr -d '\0' | wc -c)" = 0 ] ||
      fail "pdf: the next reader got more than the other writer's bytes and the document"
    keys C-Escape
    wait_highlighted "Print Reports"
    keys C-Escape
    wait_exit 0
    expect_terminal_given_back
    pass "pdf: a reader gone before the first band: the window asks, Retry sends the whole document to the next reader"
  else
    give_up_and_end "$kind"
    pass "file: a reader gone before the first band: the window asks, Esc gives the report up, the program ends normally"
  fi
done
