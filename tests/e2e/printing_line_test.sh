# The printing line on display row 24, cell by cell, at 80 x 25 and 80 x 24:
# while a report prints, the report and its page with the key that stops
# it, held at a page by a FIFO that nobody reads; Esc answered there with
# the stop key; at the end where the report went (the file's name), or that
# it was given up; the next key takes the line down and acts as always.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
# More than a pipe holds, so that the report stops at a page past the first.
"$MAKE_CARDS" "$WORK" 2000 || fail "could not make the card file"
PIPE=$WORK/pipe
MEASURE=$WORK/measure
mkfifo "$PIPE" "$MEASURE" || fail "could not make the FIFOs"

# Whether process PID has FIFO open.
holds() { ls -l "/proc/$1/fd" 2>/dev/null | grep -F -q -- "-> $2"; }
# A process that holds FIFO open and never reads it; its pid in $held.
hold() {  # FIFO
  sh -c 'exec sleep 600 <> "$1"' sh "$1" &
  held=$!
  wait_until "a holder of $1" holds "$held" "$1"
}
# A holder that still holds its FIFO when the script ends is ended with it.
holders=
end_holders() {
  for pid in $holders; do
    if holds "$pid" "$PIPE" || holds "$pid" "$MEASURE"; then kill "$pid" 2>/dev/null; fi
  done
  cleanup
}
# The holder HELD let go of FIFO, so that what the FIFO held is gone.
let_go() {  # FIFO
  kill "$held"
  wait_until "the holder of $1 to let it go" not_holding "$1"
}
not_holding() { ! holds "$held" "$1"; }
trap end_holders EXIT

# Pane row ROW as the pane draws it, with its colours and every cell to its
# end, blanks included.
whole_row() { T capture-pane -p -e -N -t "$SESSION" | sed -n "${1}p"; }
# The cells of pane row ROW by colour: "COUNT foreground;background" (SGR
# numbers) for each colour.
colours_of_row() {  # ROW
  whole_row "$1" | cell_colours | tr ' ' '\n' | sort | uniq -c | awk '{ print $1, $2 }' | sort
}

# The line's 80 cells: LEFT from column 2, RIGHT ending at column 79.
line_text() {  # LEFT RIGHT
  printf ' %-*s%s ' $((78 - ${#2})) "$1" "$2"
}
# Pane row 24 is the printing line: its 80 cells' text, and all of them white on blue.
line_is() {  # LEFT RIGHT
  [ "$(T capture-pane -p -N -t "$SESSION" | sed -n 24p)" = "$(line_text "$1" "$2")" ] &&
    [ "$(colours_of_row 24)" = "80 97;44" ]
}
wait_line() {  # LEFT RIGHT
  wait_until "the printing line \"$1\" \"$2\"" line_is "$1" "$2"
}

# The reports menu open with the printer DEST, at 80 x ROWS, the bar on the
# sport report; row 24 as the menus show it in $WORK/below.
open_menu() {  # DEST ROWS
  PANE_ROWS=$2
  PROGRAM_ENV="GRANDSTAND_PRINTER=$1"
  open_reports_menu
  PROGRAM_ENV=
  wait_highlighted "Print Card By Sport"
  screen_colours | sed -n 24p > "$WORK/below"
}
row_as_below() { screen_colours | sed -n 24p | cmp -s - "$WORK/below"; }
# The next key takes the line down and acts: Down moves the bar.
next_key_takes_it_down() {  # WHAT
  keys Down
  wait_highlighted "Print Card By Name"
  row_as_below || fail "$1: row 24 is not as it was before the report"
}
end_program() {
  keys C-Escape
  wait_highlighted "Print Reports"
  keys C-Escape
  wait_exit 0
}

# ---- The whole report to a file: at the end the line names it.
open_menu file:whole.txt 25
keys Enter
wait_for "printed to whole.txt"
pages=$(tr -cd '\f' < "$WORK/whole.txt" | wc -c)
[ "$pages" -gt 20 ] || fail "the report has $pages pages"
wait_line "Print Card By Sport: $pages pages printed to whole.txt" ""
next_key_takes_it_down "the end"
end_program
pass "at the end the line names the file, and the next key takes it down and acts"

# What a pipe holds: a FIFO held and filled to the brim without blocking.
hold "$MEASURE"
holders="$holders $held"
capacity=$(dd if=/dev/zero of="$MEASURE" bs=512 oflag=nonblock 2>&1 | sed -n 's/^\([0-9]*\) bytes.*/\1/p')
[ -n "$capacity" ] && [ "$capacity" -gt 0 ] || fail "the FIFO's capacity is not known"
# The page a report stands at when the pipe has taken its first CAPACITY
# bytes: each page is ended by FF CR, and the next one begins after them.
ends=$(head -c "$capacity" "$WORK/whole.txt" | LC_ALL=C tr '\f\r' '\001\002' |
  LC_ALL=C grep -a -o "$(printf '\001\002')" | wc -l)
page=$((ends + 1))
[ "$page" -gt 1 ] && [ "$page" -lt "$pages" ] || fail "a pipe holds page $page of $pages"

# ---- Held at a page, at 80 x 25 and 80 x 24: the page, Esc, Ctrl-Esc.
for rows in 25 24; do
  hold "$PIPE"
  holders="$holders $held"
  open_menu file:pipe "$rows"
  [ "$(pane_format '#{pane_height}')" = "$rows" ] || fail "the pane is not $rows rows"
  keys Enter
  wait_line "Print Card By Sport: printing page $page" "Ctrl-Esc stops printing"
  expect_running
  keys Escape
  wait_line "Print Card By Sport: printing page $page" "Esc does not stop: Ctrl-Esc does"
  expect_running
  keys C-Escape
  wait_line "Print Card By Sport: printing given up, the job cancelled" ""
  next_key_takes_it_down "80 x $rows"
  end_program
  let_go "$PIPE"
  pass "80 x $rows: held at page $page, the line shows it; Esc is told the stop key; Ctrl-Esc gives the report up"
done
