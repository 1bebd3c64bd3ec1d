# A file per report: GRANDSTAND_PRINTER=pdf:DIR/ and three reports printed
# from the reports menu (sport, name, sport again) make three PDF documents
# in DIR, each named by its report and the minute it was printed, the second
# sport report beside the first, not over it.  A DIR that is not there is
# refused as the program starts: exit 2 for --printer, 1 for the variable.
. "$(dirname "$0")/lib.sh"
MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}

command -v pdfinfo >/dev/null 2>&1 || fail "pdfinfo (poppler-utils) is not installed"
command -v pdftotext >/dev/null 2>&1 || fail "pdftotext (poppler-utils) is not installed"

# ---- A directory that is not there.
missing=$WORK/missing/
"$PROGRAM" --printer "pdf:$missing" --version </dev/null >"$WORK/out" 2>"$WORK/err"
status=$?
[ "$status" -eq 2 ] || fail "--printer pdf:$missing exited with $status, expected 2"
grep -F -q -- "--printer: pdf:$missing names no directory (NO SUCH FILE OR DIRECTORY); no report prints there" \
  "$WORK/err" || fail "--printer pdf:$missing: no message naming it: $(cat "$WORK/err")"
(cd "$WORK" && GRANDSTAND_PRINTER="file:$missing" "$PROGRAM" </dev/null >"$WORK/out" 2>"$WORK/err")
status=$?
[ "$status" -eq 1 ] || fail "GRANDSTAND_PRINTER=file:$missing exited with $status, expected 1"
grep -F -q -- "GRANDSTAND_PRINTER: file:$missing names no directory (NO SUCH FILE OR DIRECTORY); no report prints there" \
  "$WORK/err" || fail "GRANDSTAND_PRINTER=file:$missing: no message naming it: $(cat "$WORK/err")"
[ ! -e "$WORK/CARD.DAT" ] || fail "the program went on to open the card file"
pass "a directory that is not there is refused: exit 2 for --printer, 1 for GRANDSTAND_PRINTER"

# ---- Three reports of three cards into the directory.
"$MAKE_CARDS" "$WORK" blank-teams || fail "could not make the card file"
DIR=$WORK/reports
mkdir "$DIR" || fail "could not make $DIR"
GRANDSTAND_PRINTER=pdf:$DIR/
export GRANDSTAND_PRINTER

# How many whole PDF documents of `report` DIR holds.
documents() {
  n=0
  for f in "$DIR/$1"-*.pdf; do
    [ -f "$f" ] && pdfinfo "$f" >/dev/null 2>&1 && n=$((n + 1))
  done
  [ "$n" -ge "$2" ]
}

before=$(date +%Y-%m-%d-%H%M)
open_reports_menu
keys Enter
wait_until "the sport report's document" documents sport 1
wait_reports_menu
keys Down
wait_highlighted "Print Card By Name"
keys Enter
wait_until "the name report's document" documents name 1
wait_reports_menu
keys Up
wait_highlighted "Print Card By Sport"
keys Enter
wait_until "the second sport report's document" documents sport 2
wait_reports_menu
after=$(date +%Y-%m-%d-%H%M)
expect_running

# The names: the report, then a minute from the start to the end of the run.
stamp='[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]'
names=$(cd "$DIR" && ls)
[ "$(printf '%s\n' "$names" | wc -l)" -eq 3 ] || fail "DIR holds other than three files: $names"
for name in $names; do
  case $name in
    sport-$stamp.pdf | sport-$stamp-2.pdf | name-$stamp.pdf) ;;
    *) fail "$name is not named by its report and the time" ;;
  esac
  minute=$(printf '%s' "$name" | sed 's/^[a-z]*-\([0-9-]\{15\}\).*/\1/')
  { [ "$minute" \> "$before" ] || [ "$minute" = "$before" ]; } && { [ "$minute" \< "$after" ] || [ "$minute" = "$after" ]; } ||
    fail "$name: its time is not between $before and $after"
  pages=$(pdfinfo "$DIR/$name" | sed -n 's/^Pages: *//p')
  [ "${pages:-0}" -ge 1 ] || fail "$name: pdfinfo finds no pages"
  # The report the name says, with the cards.
  title="Print Card By $(printf '%s' "$name" | sed 's/^\(.\).*/\1/' | tr a-z A-Z)$(printf '%s' "$name" | sed 's/^.\([a-z]*\)-.*/\1/')"
  pdftotext -layout "$DIR/$name" "$WORK/text" || fail "$name: pdftotext cannot read it"
  grep -F -q "$title" "$WORK/text" || fail "$name does not hold the report \"$title\""
  grep -F -q "Woods, Tiger" "$WORK/text" || fail "$name does not list the cards"
done
# The two sport reports: a number for the second when both are of one minute.
set -- $(cd "$DIR" && ls sport-*.pdf)
[ $# -eq 2 ] || fail "two sport documents expected, found: $*"
first=$(printf '%s' "$1" | cut -c7-21)
second=$(printf '%s' "$2" | cut -c7-21)
if [ "$1" = "sport-$first-2.pdf" ] || [ "$2" = "sport-$second-2.pdf" ]; then
  [ "$2" = "sport-$first-2.pdf" ] || [ "$1" = "sport-$second-2.pdf" ] ||
    fail "a numbered sport document without its first of the same minute: $1 $2"
else
  [ "$first" != "$second" ] || fail "two sport documents of one name: $1 $2"
fi
# Two sport reports of the same collection: the same bytes.
cmp -s "$DIR/$1" "$DIR/$2" || fail "the two sport documents differ"
pass "three reports made three PDF documents in DIR, named by report and time: $(echo $names)"

keys Escape
wait_highlighted "Print Reports"
keys Q
wait_highlighted "Quit"
keys Enter
wait_exit 0
expect_terminal_given_back
[ "$(cd "$DIR" && ls | wc -l)" -eq 3 ] || fail "DIR changed as the program ended: $(cd "$DIR" && ls)"
pass "the program ends as usual and leaves the documents as they are"
