# Damage that would hide cards, met where the user meets it: a key index that
# holds half the cards is rebuilt at the start of a small file, and stops the
# browse that walks it in a large one, whose next start makes the key files
# anew; start-up's rebuild tells the stored keys it made
# anew from their cards; an export that cannot read a card fails and leaves
# no file; `rebuild` makes a fresh file from the card table alone.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
case $MAKE_CARDS in /*) ;; *) MAKE_CARDS=$(pwd)/$MAKE_CARDS ;; esac

fresh() {
  rm -rf "$WORK"/CARD.* "$WORK/out.csv"
  "$MAKE_CARDS" "$WORK" "$1" || fail "could not make the card file"
}
sql() { "$MAKE_CARDS" --sql "$WORK/CARD.DAT" "$1" || fail "could not change the file: $1"; }
command_line() { (cd "$WORK" && exec timeout 20 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err"); }
rows_of() { tail -n +2 "$1" | wc -l | tr -d ' '; }

# ---- The name index built over half the cards, its SQL text made the
# standard one.  In a small file OPEN counts the keys: the start rebuilds at
# once and every card is there.
half_the_names() {
  sql "DROP INDEX card_by_name; CREATE INDEX card_by_name ON card(k2, rn) WHERE k2 IS NOT NULL AND recno % 2 = 0"
  sql "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX card_by_name ON card(k2, rn) WHERE k2 IS NOT NULL' WHERE name = 'card_by_name'"
}

# Starts the program and leaves it at once; the start's rebuild must leave a
# file that check passes and whose export by name holds $1 cards.
started_and_rebuilt() {
  start_program
  wait_main_menu
  keys Escape
  wait_exit 0
  command_line check || fail "after the start's rebuild, check finds: $(cat "$WORK/out")"
  command_line export --by NAME out.csv || fail "export after the rebuild failed: $(cat "$WORK/err")"
  [ "$(rows_of "$WORK/out.csv")" = "$1" ] || fail "the export after the rebuild holds $(rows_of "$WORK/out.csv") cards"
}

fresh 58
half_the_names
started_and_rebuilt 58
pass "a small file with an index of half the cards: the start rebuilds it, 58 cards by name"

# In a file too large to count at OPEN, paging the browse by name to the end
# stops the program and names the key; the next start rebuilds and every
# card is there again.
fresh 999
half_the_names
start_program
wait_main_menu
keys Down
wait_highlighted "Show Card By Name"
keys Enter
wait_at 2 33 "Show Card By Name"
# One page at a time, each waited for: the list's top row changes, or the
# stop shows.
pages=0
while ! shows "ERROR IN"; do
  [ "$pages" -lt 80 ] || fail "80 pages down without the stop"
  top=$(row 6)
  keys PageDown
  wait_until "the page after \"$top\", or the stop" eval '[ "$(row 6)" != "$top" ] || shows "ERROR IN"'
  pages=$((pages + 1))
done
wait_until "the stop to say INVALID DATA FILE" shows "INVALID DATA FILE"
keys Enter
wait_exit 255
grep -F -q "the index of BY_NAME holds 499 entries, the file counts 999" "$WORK/CARD.ERR" ||
  fail "the error log does not name the key: $(cat "$WORK/CARD.ERR")"
pass "an index of half the cards: the browse stops and names BY_NAME"

started_and_rebuilt 999
pass "the next start made the key files anew: 999 cards by name"

# ---- Start-up's rebuild (an index missing) over a stored key that differs
# from its card: the card is kept, the key made anew, the card listed in
# CARD.ERR, and the bottom line says so.
fresh 58
sql "UPDATE card SET k3 = CAST('TEAM 007X  ' AS BLOB) WHERE recno = 7; DROP INDEX card_by_year"
start_program
wait_for "1 KEY MADE ANEW FROM THE CARDS: SEE CARD.ERR (PRESS A KEY)"
row 25 | grep -F -q "1 KEY MADE ANEW FROM THE CARDS: SEE CARD.ERR (PRESS A KEY)" || fail "not on the bottom line"
grep -F -q "BUILD: 46 KEY FILE MUST BE REBUILT (card 7: TEAM: the record holds 'Team 007', the stored BY_TEAM 'TEAM 007X'" \
  "$WORK/CARD.ERR" || fail "CARD.ERR does not list card 7: $(cat "$WORK/CARD.ERR")"
keys Enter
wait_main_menu
keys Escape
wait_exit 0
command_line check || fail "after the start's rebuild, check finds: $(cat "$WORK/out")"
pass "start-up's rebuild: the stored key made anew, listed in CARD.ERR, told on the bottom line"

# ---- A card at record number 0: export, plain and by a key, fails, names
# the card and leaves no file.
fresh 58
sql "UPDATE card SET recno = 0 WHERE recno = 5"
for by in "" "--by TEAM"; do
  # shellcheck disable=SC2086
  command_line export $by out.csv && fail "export $by of a card at number 0 succeeded"
  grep -F -q "the file holds 58 cards, 57 could be read; card 0 could not be read" "$WORK/err" ||
    fail "export $by does not name card 0: $(cat "$WORK/err")"
  [ -e "$WORK/out.csv" ] && fail "export $by left a file"
done
pass "a card at number 0: export fails, names it, leaves no file"

# ---- The name index's root page zeroed: rebuild makes a fresh file from
# the card table, keeps the old one as CARD.DAT.bak.
fresh 58
root=$("$MAKE_CARDS" --sql "$WORK/CARD.DAT" "SELECT rootpage FROM sqlite_schema WHERE name = 'card_by_name'") ||
  fail "no root page"
dd if=/dev/zero of="$WORK/CARD.DAT" bs=4096 seek=$((root - 1)) count=1 conv=notrunc 2> /dev/null
command_line check && fail "check found no damage in a zeroed index"
command_line rebuild || fail "rebuild failed: $(cat "$WORK/err")"
grep -F -q "CARD.DAT: key files rebuilt from the card table: 58 cards kept; the old file is kept as" "$WORK/out" ||
  fail "rebuild said: $(cat "$WORK/out")"
[ -f "$WORK/CARD.DAT.bak" ] || fail "no CARD.DAT.bak"
command_line check || fail "check after rebuild: $(cat "$WORK/out")"
command_line export --by NAME out.csv || fail "export after the rebuild failed: $(cat "$WORK/err")"
[ "$(rows_of "$WORK/out.csv")" = 58 ] || fail "the export after the rebuild holds $(rows_of "$WORK/out.csv") cards"
pass "a zeroed index root: rebuild from the card table, 58 cards, the old file kept"
