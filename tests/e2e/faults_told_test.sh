# Faults told under their own names, as the real program meets them: a disk
# that fails a read of the card file (each read of an export in turn, and of
# the program's start-up and a report) is a READ FAULT, never damage or a
# write fault, and changes nothing; a FIFO as the journal is told by every
# subcommand as the program's stop box tells it; the Program Halt says its
# fault once, in the program's words, for a full disk during an add and for
# Abort at the Printer Error window.
. "$(dirname "$0")/lib.sh"
MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS FAIL_SYNC_LIBRARY FAIL_READ_LIBRARY}
FAIL_READ=${6:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS FAIL_SYNC_LIBRARY SIGNAL_LIBRARY FAIL_READ_LIBRARY}
case $FAIL_READ in /*) ;; *) FAIL_READ=$(pwd)/$FAIL_READ ;; esac
# A sanitizer build's runtime must come first among the preloaded libraries.
ASAN_RUNTIME=$(ldd "$PROGRAM" 2>/dev/null | awk '/libasan/ { print $3 }')
FAIL_READ="${ASAN_RUNTIME:+$ASAN_RUNTIME:}$FAIL_READ"

fresh() {
  rm -rf "$WORK/CARD.DAT" "$WORK/CARD.DAT-journal" "$WORK/CARD.ERR" "$WORK/out.csv"
  "$MAKE_CARDS" "$WORK" "$1" > /dev/null || fail "could not make the card file"
  cp "$WORK/CARD.DAT" "$WORK/kept.dat"
}
expect_collection_kept() {
  cmp -s "$WORK/CARD.DAT" "$WORK/kept.dat" || fail "$1: CARD.DAT changed"
  [ -s "$WORK/CARD.DAT-journal" ] && fail "$1: a journal holds a change"
  true
}

# The stop box of start-up, or the Program Halt, on the pane.
stop_box_shown() { row 13 | grep -F -q "'CARD: "; }
halt_shown() { shows "Program Halt"; }

# Runs the program's command line in $WORK, with a deadline: a wait for ever
# is a failure (status 124), not a hang.  Sets $rc.
command_line() {
  (cd "$WORK" && exec timeout 20 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err" < /dev/null)
  rc=$?
}

# The command line with the N-th read of CARD.DAT failing as the disk's EIO;
# $WORK/met is there afterwards when that read came.
with_read_failing() {  # N COMMAND...
  n=$1
  shift
  rm -f "$WORK/met"
  (cd "$WORK" && GS_FAIL_CARD_READ=$n GS_FAIL_CARD_READ_MARK="$WORK/met" LD_PRELOAD="$FAIL_READ" \
    exec timeout 20 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err" < /dev/null)
  rc=$?
}

# ---- A read error of the disk during an export, at every read in turn: the
# opening, the check of the file's schema and counts, the walk.  A file of
# 1,000 cards is larger than the opening reads whole, so the walk reads too.
fresh 1000
for order in "" "--by name"; do
  command_line export expected.csv $order
  [ "$rc" = 0 ] || fail "export $order without a fault: exit status $rc: $(cat "$WORK/err")"
  n=1
  opening=0
  walk=0
  while :; do
    rm -f "$WORK/out.csv"
    # shellcheck disable=SC2086
    with_read_failing "$n" export out.csv $order
    [ -e "$WORK/met" ] || break
    said=$(cat "$WORK/err")
    case $said in
      "grandstand: CARD: READ FAULT") opening=$((opening + 1)) ;;
      "grandstand: ERROR IN OPEN: 30 READ FAULT" | "grandstand: ERROR FROM GET: 30 READ FAULT" | \
        "grandstand: ERROR IN SET: 30 READ FAULT" | "grandstand: ERROR IN NEXT: 30 READ FAULT")
        walk=$((walk + 1)) ;;
      *) fail "export $order, read $n failing: told as \"$said\", not as a READ FAULT" ;;
    esac
    [ "$rc" = 1 ] || [ "$rc" = 255 ] || fail "export $order, read $n failing: exit status $rc"
    expect_collection_kept "export $order, read $n failing"
    [ -e "$WORK/out.csv" ] && fail "export $order, read $n failing: out.csv was written"
    ls "$WORK"/out.csv.* > /dev/null 2>&1 && fail "export $order, read $n failing: a temporary file was left"
    n=$((n + 1))
    [ "$n" -le 400 ] || fail "export $order: still failing after 400 reads"
  done
  [ "$rc" = 0 ] || fail "export $order with no read failing: exit status $rc: $(cat "$WORK/err")"
  cmp -s "$WORK/out.csv" "$WORK/expected.csv" || fail "export $order with no read failing: another file"
  [ "$opening" -gt 0 ] && [ "$walk" -gt 0 ] ||
    fail "export $order: $opening reads failed in the opening and $walk after it; both were to be met"
  pass "export $order: each of its $((n - 1)) reads failing is told as READ FAULT, the collection kept"
done

# ---- The same in the program on the screen: each read of its start-up and
# of the sport report failing in turn shows READ FAULT in the stop box or
# the Program Halt, and nothing else.
fresh 1000
GRANDSTAND_PRINTER=file:$WORK/printed.txt
export GRANDSTAND_PRINTER
printed_size() { wc -c < "$WORK/printed.txt" 2>/dev/null || echo 0; }
printed_at_least() { [ "$(printed_size)" -ge "$1" ]; }
end_after_the_report() {
  wait_until "the report to end" report_ended
  keys Escape
  wait_highlighted "Print Reports"
  send_bytes 1d
  wait_exit 0
}
rm -f "$WORK/printed.txt"
open_reports_menu
keys Enter
end_after_the_report
report_size=$(printed_size)
[ "$report_size" -gt 0 ] || fail "the sport report printed nothing"
mv "$WORK/printed.txt" "$WORK/expected.txt"

started() { stop_box_shown || halt_shown || main_menu_shown; }
printed_or_halted() { halt_shown || printed_at_least "$report_size"; }
n=1
while :; do
  rm -f "$WORK/met" "$WORK/printed.txt" "$WORK/CARD.ERR"
  PROGRAM_ENV="LD_PRELOAD=$FAIL_READ GS_FAIL_CARD_READ=$n GS_FAIL_CARD_READ_MARK=$WORK/met"
  start_program
  PROGRAM_ENV=
  wait_until "the start-up, read $n failing" started
  if main_menu_shown; then
    choose_reports_menu
    keys Enter
    wait_until "the report, read $n failing" printed_or_halted
  fi
  if [ ! -e "$WORK/met" ]; then
    halt_shown && fail "a Program Halt with no read failing"
    end_after_the_report
    cmp -s "$WORK/printed.txt" "$WORK/expected.txt" || fail "the report with no read failing differs"
    break
  fi
  shows "INVALID DATA FILE" && fail "read $n failing: told as INVALID DATA FILE"
  shows "WRITE FAULT" && fail "read $n failing: told as WRITE FAULT"
  if stop_box_shown; then
    row 13 | grep -F -q "'CARD: READ FAULT'" || fail "read $n failing: the stop box says $(row 13)"
    keys Escape
    wait_exit 0
  else
    shows "30 READ FAULT" || fail "read $n failing: the Program Halt does not say 30 READ FAULT"
    next_page_until_ended() { program_ended || { keys Enter; false; }; }
    wait_until "the halt to end the program" next_page_until_ended
    wait_exit 255
    grep -F -q ": 30 READ FAULT" "$WORK/CARD.ERR" || fail "read $n failing: the error log says $(cat "$WORK/CARD.ERR")"
  fi
  expect_collection_kept "the program, read $n failing"
  n=$((n + 1))
  [ "$n" -le 400 ] || fail "the program: still failing after 400 reads"
done
unset GRANDSTAND_PRINTER
pass "the program: each of the $((n - 1)) reads of its start-up and a report failing is told as READ FAULT"

# ---- A FIFO as the journal: every subcommand that opens the collection
# says what the program's stop box says, and none waits on the FIFO.
fresh 3
mkfifo "$WORK/CARD.DAT-journal"
start_program
wait_until "the stop box" stop_box_shown
box=$(row 13 | sed "s/^[^']*'\\([^']*\\)'.*\$/\\1/")
[ "$box" = "CARD: ACCESS DENIED: JOURNAL IS A FIFO" ] || fail "the stop box says \"$box\""
keys Escape
wait_exit 0
printf 'SPORT,NAME\r\nGolf,Amy\r\n' > "$WORK/one.csv"
for command in "import one.csv" "export" "export out.csv" "totals" "totals --by sport --csv"; do
  # shellcheck disable=SC2086
  command_line $command
  [ "$rc" = 1 ] || fail "$command beside a FIFO journal: exit status $rc, expected 1"
  [ "$(cat "$WORK/err")" = "grandstand: $box" ] || fail "$command beside a FIFO journal said: $(cat "$WORK/err")"
  [ -s "$WORK/out" ] && fail "$command beside a FIFO journal wrote: $(cat "$WORK/out")"
  [ -p "$WORK/CARD.DAT-journal" ] || fail "$command: the FIFO journal is gone"
  expect_collection_kept "$command beside a FIFO journal"
done
for command in check rebuild; do
  command_line "$command"
  [ "$rc" = 1 ] || fail "$command beside a FIFO journal: exit status $rc, expected 1"
  said="grandstand $command: CARD.DAT: ACCESS DENIED (CARD.DAT-journal is a FIFO, not a journal;"
  said="$said both files are left as they are)"
  [ "$(cat "$WORK/err")" = "$said" ] || fail "$command beside a FIFO journal said: $(cat "$WORK/err")"
  [ -p "$WORK/CARD.DAT-journal" ] || fail "$command: the FIFO journal is gone"
  expect_collection_kept "$command beside a FIFO journal"
done
[ -e "$WORK/out.csv" ] && fail "an export beside a FIFO journal made out.csv"
rm "$WORK/CARD.DAT-journal"
pass "a FIFO journal: import, export and totals say \"$box\" as the stop box does; check and rebuild name it"

# The colours of the cells FROM to TO of row ROW, as the pane draws them:
# each distinct "foreground;background" (SGR numbers) on a line of its own.
colours_at() {  # ROW FROM TO
  screen_colours | sed -n "${1}p" | cell_colours | tr ' ' '\n' | sed -n "${2},${3}p" | sort -u
}

# ---- The Program Halt window, cell by cell: rows 8 to 16, columns 11 to 70,
# box lines as '#'; the report's lines from column 13.
halt_row() {  # TEXT: a text row of the window
  printf '# %-56s #' "$1"
}
expect_halt_window() {  # LINE1 LINE2 LINE3
  top="$(printf '#%22s' '' | tr ' ' '#') Program Halt $(printf '%22s#' '' | tr ' ' '#')"
  bottom="#$(printf '%58s' '' | tr ' ' '#')#"
  prompt="#                 Press any key to continue                #"
  r=8
  for expected in "$top" "$(halt_row "$1")" "$(halt_row "$2")" "$(halt_row "$3")" "$(halt_row "")" \
    "$(halt_row "")" "$(halt_row "")" "$prompt" "$bottom"; do
    got=$(row "$r" | cut -c 11-70)
    [ "$got" = "$expected" ] || fail "the Program Halt, row $r: \"$got\", expected \"$expected\""
    r=$((r + 1))
  done
  # Every cell of it white on red.
  r=8
  while [ "$r" -le 16 ]; do
    colours=$(colours_at "$r" 11 70)
    [ "$colours" = "97;41" ] ||
      fail "the Program Halt, row $r: cells in colours $colours, expected 97;41 (white on red)"
    r=$((r + 1))
  done
}
# The error log: one line, its time stamp, then LINE byte for byte.
expect_logged() {  # LINE
  [ "$(grep -c . "$WORK/CARD.ERR")" = 1 ] || fail "the error log holds: $(cat "$WORK/CARD.ERR")"
  grep -q '^[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ' "$WORK/CARD.ERR" ||
    fail "the error log line has no time stamp: $(cat "$WORK/CARD.ERR")"
  cut -c 21- "$WORK/CARD.ERR" > "$WORK/logged"
  printf '%s\n' "$1" > "$WORK/expected.log"
  cmp -s "$WORK/logged" "$WORK/expected.log" || fail "the error log says \"$(cat "$WORK/logged")\", expected \"$1\""
}

# A full disk during an add: the largest file the program may write is 512
# bytes (ulimit -f 1), so the journal of the add cannot take its page.
fresh 3
start_program_with_file_limit 1
wait_main_menu
keys Enter
wait_until "the browse by sport" has_at 2 32 "Show Card By Sport"
add_a_card
wait_until "the Program Halt" halt_shown
expect_halt_window "ERROR IN ADD" "39 DISK FULL" ""
keys Enter
wait_exit 255
expect_logged "ERROR IN ADD: 39 DISK FULL"
expect_collection_kept "the add on a full disk"
pass "a full disk during an add: the Program Halt and the error log say 39 DISK FULL once"

# Abort at the Printer Error window, the destination in a missing directory.
[ -e /nonexistent-dir ] && fail "/nonexistent-dir exists on this machine"
fresh 3
GRANDSTAND_PRINTER=file:/nonexistent-dir/x.prn
export GRANDSTAND_PRINTER
open_reports_menu
keys Enter
wait_for "Abort, Retry, Ignore, Fail?"
keys a
wait_until "the Program Halt" halt_shown
expect_halt_window "ERROR IN PRINT" "/nonexistent-dir/x.prn: NO SUCH FILE OR DIRECTORY" \
  "the user chose Abort at the Printer Error window"
keys Enter
wait_exit 255
expect_logged "ERROR IN PRINT: /nonexistent-dir/x.prn: NO SUCH FILE OR DIRECTORY (the user chose Abort at the \
Printer Error window)"
unset GRANDSTAND_PRINTER
pass "Abort at the Printer Error window: the Program Halt and the error log say the fault once, without a code"
