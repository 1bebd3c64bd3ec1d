# The count of its cards that a collection keeps with every change, believed
# where the user meets it.  Cards gone from the card table behind the
# program's back (a row deleted with another program, a leaf's cell count
# lowered, the table's root page swapped with a leaf) are refused by export,
# totals, check and the start, each saying how many cards are missing; none
# of them writes the file, so none lowers the count.  rebuild makes the file
# anew from what is left, but lists the missing cards, sets aside those the
# key indexes know and exits 3.  In a
# file too large for the start to count, the whole reads (export, totals,
# a find through every card, a report) fail the same way, and the next start
# after the report refuses the file.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
case $MAKE_CARDS in /*) ;; *) MAKE_CARDS=$(pwd)/$MAKE_CARDS ;; esac

fresh() {
  rm -rf "$WORK"/CARD.* "$WORK/out.csv" "$WORK/printed.txt"
  "$MAKE_CARDS" "$WORK" "$1" || fail "could not make the card file"
}
sql() { "$MAKE_CARDS" --sql "$WORK/CARD.DAT" "$1" || fail "could not run on the file: $1"; }
command_line() { (cd "$WORK" && exec timeout 20 "$PROGRAM" "$@" < /dev/null > "$WORK/out" 2> "$WORK/err"); }
root_of() { sql "SELECT rootpage FROM sqlite_schema WHERE name = '$1'"; }

# Page N of the file (4096 bytes each) copied to FILE, and FILE written
# over page N.
page_out() { dd if="$WORK/CARD.DAT" of="$2" bs=4096 skip=$(($1 - 1)) count=1 2> /dev/null; }
page_in() { dd if="$2" of="$WORK/CARD.DAT" bs=4096 seek=$(($1 - 1)) conv=notrunc 2> /dev/null; }

# The kinds of damage, each on a file of ten cards, whose card table lies in
# one page (a leaf that is its root).
delete_row() { sql "DELETE FROM card WHERE recno = 3"; }
lower_cell_count() {
  # The cell count, bytes 3-4 of the page, from 10 to 9: the last card is
  # no longer in the table, its key entries stay.
  at=$((($(root_of card) - 1) * 4096 + 3))
  printf '\000\011' | dd of="$WORK/CARD.DAT" bs=1 seek="$at" conv=notrunc 2> /dev/null
}
swap_root_with_leaf() {
  # The card table's root with the freed numbers' leaf, which holds none.
  card=$(root_of card)
  freed=$(root_of freed)
  page_out "$card" "$WORK/card.page"
  page_out "$freed" "$WORK/freed.page"
  page_in "$card" "$WORK/freed.page"
  page_in "$freed" "$WORK/card.page"
}

# The file as it was before a command, byte for byte, and the count it keeps.
keep_copy() { cp "$WORK/CARD.DAT" "$WORK/damaged.copy"; }
expect_kept() {
  cmp -s "$WORK/CARD.DAT" "$WORK/damaged.copy" || fail "$1 changed the file"
  [ ! -e "$WORK/CARD.DAT.bak" ] || fail "$1 left CARD.DAT.bak"
  counted=$(sql "SELECT n FROM counts WHERE what = 0")
  [ "$counted" = "$2" ] || fail "after $1 the file counts $counted cards"
}
expect_fails() {  # COMMAND STATUS
  [ "$2" = 1 ] || fail "$1 exited with $2: $(cat "$WORK/out" "$WORK/err")"
}

# The line that check and rebuild give for missing card N (its key entries
# as make_cards made them), or for one that the key indexes know nothing of.
missing_line() {
  case $1 in
    unknown) echo "1 of the missing cards has no entry left in the key indexes" ;;
    *) n=$(printf %03d "$1")
       echo "card $1 is missing from the card table; its key entries hold SPORT 'S$n', NAME 'PLAYER $n'," \
         "TEAM 'TEAM $n', POSITION '$n', YEAR $((1700 + $1)), BRAND 'BRAND $n', VALUE $1.05" ;;
  esac
}

# NAME|DAMAGE|CARDS LEFT|WORDS OF THE START|A MISSING CARD THAT CHECK AND REBUILD LIST
while IFS='|' read -r name damage left shown listed <&3; do
  listed_line=$(missing_line "$listed")
  fresh 10
  $damage
  keep_copy
  gone=$((10 - left))
  if [ "$gone" = 1 ]; then cards_are="1 card is"; else cards_are="$gone cards are"; fi
  words="the card table holds $left cards, the file counts 10: $cards_are missing"

  command_line export out.csv
  expect_fails "export ($name)" $?
  grep -F -x -q "grandstand: CARD: INVALID DATA FILE: $shown" "$WORK/err" || fail "export ($name) said: $(cat "$WORK/err")"
  [ -e "$WORK/out.csv" ] && fail "export ($name) left a file"
  expect_kept "export ($name)" 10

  command_line totals
  expect_fails "totals ($name)" $?
  grep -F -x -q "grandstand: CARD: INVALID DATA FILE: $shown" "$WORK/err" || fail "totals ($name) said: $(cat "$WORK/err")"
  [ -s "$WORK/out" ] && fail "totals ($name) gave totals: $(cat "$WORK/out")"
  expect_kept "totals ($name)" 10

  command_line check
  expect_fails "check ($name)" $?
  grep -F -x -q "CARD.DAT: counts: $words" "$WORK/out" || fail "check ($name) said: $(cat "$WORK/out")"
  grep -F -x -q "CARD.DAT: $listed_line" "$WORK/out" ||
    fail "check ($name) does not list the missing: $(cat "$WORK/out")"
  expect_kept "check ($name)" 10

  start_program
  wait_for "'CARD: INVALID DATA FILE: $shown'"
  row 13 | grep -F -q "'CARD: INVALID DATA FILE: $shown'" || fail "the stop box ($name) is not on row 13"
  shows "REBUILDING KEY FILES" && fail "the start ($name) rebuilt the key files"
  shows "GRANDSTAND FILER" && fail "the main menu ($name) came up behind the stop box"
  keys Escape
  wait_exit 0
  expect_kept "the start ($name)" 10
  # rebuild makes the file anew from the cards that are left, lists the
  # missing ones and sets aside those the key indexes know, the old file
  # kept as it was: exit 3, never 0.
  command_line rebuild
  status=$?
  [ "$status" = 3 ] || fail "rebuild ($name) exited with $status: $(cat "$WORK/out" "$WORK/err")"
  grep -F -x -q "grandstand rebuild: CARD.DAT: $listed_line" "$WORK/err" ||
    fail "rebuild ($name) does not list the missing: $(cat "$WORK/err")"
  grep -F -q "REBUILD: 36 INVALID DATA FILE ($listed_line)" "$WORK/CARD.ERR" ||
    fail "CARD.ERR does not list the missing ($name): $(cat "$WORK/CARD.ERR")"
  grep -F -x -q "CARD.DAT: rebuilt; some cards set aside or missing" "$WORK/out" ||
    fail "rebuild ($name) said: $(cat "$WORK/out")"
  cmp -s "$WORK/CARD.DAT.bak" "$WORK/damaged.copy" || fail "rebuild ($name) did not keep the old file as it was"
  [ -z "$(find "$WORK" -name '.CARD.DAT.rebuilding.*')" ] || fail "rebuild ($name) left its directory"
  rescue=$(find "$WORK" -name 'CARD.DAT.rescue.*.csv')
  if [ "$listed" = unknown ]; then
    [ -z "$rescue" ] || fail "rebuild ($name) made a rescue file of nothing"
  else
    [ -n "$rescue" ] || fail "rebuild ($name) made no rescue file"
    n=$(printf %03d "$listed")
    grep -F -q "S$n,PLAYER $n,TEAM $n,$n,$((1700 + listed)),BRAND $n,$listed.05,$listed,missing from the card table" \
      "$rescue" || fail "the rescue file ($name) does not hold card $listed: $(cat "$rescue")"
  fi
  [ "$(sql "SELECT n FROM counts WHERE what = 0")" = "$left" ] || fail "the rebuilt file ($name) miscounts"
  command_line check
  [ $? = 0 ] || fail "check after the rebuild ($name) said: $(cat "$WORK/out")"
  pass "$name: export, totals, check and the start refuse it: $cards_are missing, the file as it was; rebuild sets the missing aside and exits 3"
done 3<<'EOF'
a row deleted by another program|delete_row|9|1 CARD MISSING|unknown
the card table's cell count lowered|lower_cell_count|9|1 CARD MISSING|10
the card table's root swapped with a leaf|swap_root_with_leaf|0|10 CARDS MISSING|7
EOF

# ---- A file too large for the start to count its cards (more than a
# search reads in a key's order, too): the start opens it, and every read
# of the whole table stops at the loss.
fresh 2100
sql "DELETE FROM card WHERE recno = 3"
keep_copy
words="the card table holds 2099 cards, the file counts 2100: 1 card is missing"
for command in "export out.csv" "export --by NAME out.csv" "totals" "totals --by SPORT"; do
  # shellcheck disable=SC2086
  command_line $command
  expect_fails "$command" $?
  grep -F -x -q "grandstand: CARD.DAT: $words; run grandstand check" "$WORK/err" ||
    fail "$command said: $(cat "$WORK/err")"
  [ -e "$WORK/out.csv" ] && fail "$command left a file"
  case $command in totals*) [ -s "$WORK/out" ] && fail "$command gave totals: $(cat "$WORK/out")" ;; esac
  expect_kept "$command" 2100
done
pass "a large file: export and totals, plain and by a key, fail with the missing card told"

# A find for a text no card holds reads every card: the program stops.
start_program
wait_main_menu
keys Down
wait_highlighted "Show Card By Name"
keys Enter
wait_at 2 33 "Show Card By Name"
keys C-f
wait_at 4 22 "FIND:"
keys -l "no such card"
wait_at 4 28 "no such card"
keys Enter
wait_for "ERROR FROM GET"
shows "INVALID DATA FILE" || fail "the stop of the find does not say INVALID DATA FILE"
keys Enter
wait_exit 255
grep -F -q "ERROR FROM GET: 36 INVALID DATA FILE ($words; run grandstand check)" "$WORK/CARD.ERR" ||
  fail "the error log does not tell the missing card: $(cat "$WORK/CARD.ERR")"
expect_kept "the find" 2100
pass "a large file: a find through every card stops the program, the missing card told"

# A report walks its key to the end: the program stops and marks the file,
# and the next start refuses it instead of making the key files anew.
rm -f "$WORK/CARD.ERR"
GRANDSTAND_PRINTER=file:$WORK/printed.txt
export GRANDSTAND_PRINTER
open_reports_menu
keys Enter
wait_for "ERROR IN NEXT"
keys Enter
wait_exit 255
grep -F -q "the index of BY_SPORT holds 2099 entries, the file counts 2100; $words; run grandstand check" \
  "$WORK/CARD.ERR" || fail "the error log does not tell the missing card: $(cat "$WORK/CARD.ERR")"
[ "$(sql "SELECT n FROM counts WHERE what = 0")" = 2100 ] || fail "the report lowered the count"
start_program
wait_for "'CARD: INVALID DATA FILE: 1 CARD MISSING'"
shows "REBUILDING KEY FILES" && fail "the start after the report rebuilt the key files"
keys Escape
wait_exit 0
[ "$(sql "SELECT n FROM counts WHERE what = 0")" = 2100 ] || fail "the start lowered the count"
command_line rebuild
status=$?
[ "$status" = 3 ] || fail "rebuild of the large file exited with $status: $(cat "$WORK/out" "$WORK/err")"
grep -F -x -q "CARD.DAT: 1 card was missing from the card table (listed in CARD.ERR)" "$WORK/out" ||
  fail "rebuild of the large file said: $(cat "$WORK/out")"
pass "a large file: a report stops at the missing card, the next start refuses the file, rebuild says it is missing"
