# Names with control bytes in them, as the program's messages repeat them:
# a collection's directory (-C, GRANDSTAND_DIR), a printer destination, an
# import's or an export's file, a file to check, a column and a value of an
# import, on standard error and in the Printer Error window.  Each such
# byte is shown as \xHH (ESC as \x1b), never as itself, so that no name can
# act on the user's terminal.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
"$MAKE_CARDS" "$WORK" 2 || fail "could not make the card file"
ESC=$(printf '\033')
CSI="${ESC}[2J"  # would clear the screen

# The program in $WORK with VARIABLE=VALUE (none: "-") and the arguments
# after; its output in $WORK/out and $WORK/err, its exit status in $rc.
run() {  # VARIABLE=VALUE ARGUMENT...
  assignment=$1
  shift
  if [ "$assignment" = - ]; then
    (cd "$WORK" && "$PROGRAM" "$@" < /dev/null > "$WORK/out" 2> "$WORK/err")
  else
    (cd "$WORK" && env "$assignment" "$PROGRAM" "$@" < /dev/null > "$WORK/out" 2> "$WORK/err")
  fi
  rc=$?
}

# Neither output holds an ESC byte.
no_escape_byte() {
  [ "$(cat "$WORK/out" "$WORK/err" | LC_ALL=C tr -d -c '\033' | wc -c)" = 0 ]
}

# LINE is the first line of standard error, STATUS the exit status.
expect_said() {  # WHAT STATUS LINE
  [ "$rc" = "$2" ] || fail "$1: exit status $rc, expected $2"
  [ "$(sed -n 1p "$WORK/err")" = "$3" ] || fail "$1 said: $(sed -n 1p "$WORK/err" | od -c | head -n 4)"
  no_escape_byte || fail "$1: an ESC byte reached the output"
}

run - -C "$WORK/no${CSI}where"
expect_said "-C for the program" 2 "grandstand: -C $WORK/no\\x1b[2Jwhere: no such directory"
run - -C "$WORK/no${CSI}where" totals
expect_said "-C for totals" 2 "grandstand: -C $WORK/no\\x1b[2Jwhere: no such directory"
run "GRANDSTAND_DIR=$WORK/no${CSI}where"
expect_said "GRANDSTAND_DIR" 2 "grandstand: GRANDSTAND_DIR=$WORK/no\\x1b[2Jwhere: no such directory"
pass "a collection's directory that is none: its name escaped"

run - --printer "pdf:$WORK/no${CSI}where/" --version
expect_said "--printer pdf:DIR/" 2 \
  "grandstand: --printer: pdf:$WORK/no\\x1b[2Jwhere/ names no directory (NO SUCH FILE OR DIRECTORY); no report prints there"
run "GRANDSTAND_PRINTER=raw:q${ESC}"
expect_said "GRANDSTAND_PRINTER=raw:QUEUE" 1 \
  "grandstand: GRANDSTAND_PRINTER: \"q\\x1b\" is not a printer queue name (use file:PATH or pdf:PATH for a file)"
pass "a printer destination refused: its name escaped"

run - import "in${CSI}.csv"
expect_said "import of a file that is not there" 1 "grandstand: in\\x1b[2J.csv: No such file or directory"
run - export "out${CSI}/cards.csv"
expect_said "export into a directory that is not there" 1 "grandstand: out\\x1b[2J/cards.csv: No such file or directory"
run - export "a${ESC}.csv" "b${ESC}.csv"
expect_said "export of two files" 2 "grandstand export: two files named, a\\x1b.csv and b\\x1b.csv; export writes one"
run - check "gone${CSI}.dat"
expect_said "check of a file that is not there" 1 \
  "grandstand check: gone\\x1b[2J.dat: FILE NOT FOUND (No such file or directory)"
pass "an import's, an export's and a checked file's name: escaped"

printf 'SPORT,NAME,YEAR,NOTE%s\r\nGolf,One,19%s\r\n' "$CSI" "$CSI" > "$WORK/bytes.csv"
run - import --ignore-unknown-columns bytes.csv
[ "$rc" = 1 ] || fail "import of a value with an ESC: exit status $rc, expected 1"
[ "$(cat "$WORK/err")" = "grandstand: bytes.csv: column 4 \"NOTE\\x1b[2J\" is not a card field; it is ignored
grandstand: bytes.csv, line 2: 3 fields, the first row has 4
grandstand: bytes.csv: 1 bad row; no card added" ] || fail "import of a column name with an ESC said: $(od -c "$WORK/err" | head)"
no_escape_byte || fail "import: an ESC byte reached the output"
printf 'SPORT,NAME,YEAR\r\nGolf,One,19%s\r\n' "$CSI" > "$WORK/bytes.csv"
run - import bytes.csv
[ "$(cat "$WORK/err")" = "grandstand: bytes.csv, line 2, column 3 (YEAR): \"19\\x1b[2J\" is not a number
grandstand: bytes.csv: 1 bad row; no card added" ] || fail "import of a value with an ESC said: $(od -c "$WORK/err" | head)"
no_escape_byte || fail "import: an ESC byte reached the output"
pass "an import's column and value: escaped"

# The Printer Error window: the file's name on the screen, escaped.
PROGRAM_ENV="GRANDSTAND_PRINTER=file:no${ESC}where/r.txt"
open_reports_menu
PROGRAM_ENV=
keys Enter
wait_for "Printer Error"
expect_at 11 18 "no\\x1bwhere/r.txt: NO SUCH FILE OR DIRECTORY"
prompt_gone() { ! shows "Printer Error"; }
keys Escape
wait_until "the Printer Error window to close" prompt_gone
keys C-Escape
wait_highlighted "Print Reports"
keys C-Escape
wait_exit 0
pass "the Printer Error window shows the file's name escaped"
