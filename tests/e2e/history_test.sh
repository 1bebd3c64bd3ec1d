# The history from the shell: a delete, a change and an add made in the
# program, each undone and redone by `grandstand undo` and `grandstand redo`
# after the program ended, the collection exported and compared byte for
# byte; an import undone; undo past the oldest change kept refused with
# nothing changed; `history --csv`; kill -9 at each write of an undo; check
# finds a damaged change; rebuild keeps the history.
. "$(dirname "$0")/lib.sh"
MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS FAIL_SYNC SIGNAL READ KILL_AT_WRITE}
case $MAKE_CARDS in /*) ;; *) MAKE_CARDS=$(pwd)/$MAKE_CARDS ;; esac
KILL_AT_WRITE=${7:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS FAIL_SYNC SIGNAL READ KILL_AT_WRITE}
case $KILL_AT_WRITE in /*) ;; *) KILL_AT_WRITE=$(pwd)/$KILL_AT_WRITE ;; esac
# Under the sanitizers their runtime must come first among the preloads.
ASAN_RUNTIME=$(ldd "$PROGRAM" 2>/dev/null | awk '/libasan/ { print $3 }')
KILL_AT_WRITE="${ASAN_RUNTIME:+$ASAN_RUNTIME:}$KILL_AT_WRITE"

command_line() { (cd "$WORK" && exec timeout 20 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err"); }
sql() { "$MAKE_CARDS" --sql "$WORK/CARD.DAT" "$1" || fail "could not read the file: $1"; }
# The collection exported to $WORK/$1.
export_as() { command_line export "$WORK/$1" || fail "export: $(cat "$WORK/err")"; }
expect_same() { cmp -s "$WORK/$1" "$WORK/$2" || fail "$3: $1 and $2 differ: $(diff "$WORK/$1" "$WORK/$2")"; }
expect_out() { [ "$(cat "$WORK/out")" = "$1" ] || fail "told \"$(cat "$WORK/out")\" for \"$1\" ($(cat "$WORK/err"))"; }

browse_shown() { has_at 2 32 "Show Card By Sport"; }
form_gone() { ! shows "Update Card"; }
first_gone() { ! shows "Player 001"; }
open_browse() {
  start_program
  wait_main_menu
  keys Enter
  wait_until "the browse by sport" browse_shown
  wait_at 6 17 "Player 001"
}
leave_program() {
  keys C-Escape
  wait_main_menu
  keys Q
  wait_highlighted "Quit"
  keys Enter
  wait_exit 0
}
# Undone, the collection is $1 again; redone, $2; undone once more, $1.
undo_and_redo() {
  command_line undo || fail "undo: $(cat "$WORK/err")"
  expect_out "undid $3"
  export_as undone.csv
  expect_same "$1" undone.csv "undone"
  command_line redo || fail "redo: $(cat "$WORK/err")"
  expect_out "redid $3"
  export_as redone.csv
  expect_same "$2" redone.csv "redone"
  command_line undo || fail "undo again: $(cat "$WORK/err")"
  export_as undone.csv
  expect_same "$1" undone.csv "undone again"
}

"$MAKE_CARDS" "$WORK" 10 || fail "could not make the card file"
export_as base.csv

# ---- A delete in the list: Del and Enter on the first card.
open_browse
keys DC
wait_for "Press Enter to Delete"
keys Enter
wait_until "the card to go" first_gone
leave_program
export_as deleted.csv
undo_and_redo base.csv deleted.csv "the delete of Player 001 (card 1)"
pass "a delete made in the program is undone and redone from the shell"

# ---- A change: the first card's sport.
open_browse
keys Enter
wait_for "Record will be Changed"
keys C-Home
keys -l Tennis
keys C-Enter
wait_until "the form to close" form_gone
leave_program
export_as changed.csv
undo_and_redo base.csv changed.csv "the change of Player 001 (card 1)"
pass "a change made in the program is undone and redone from the shell"

# ---- history --csv: one row for each change kept, the undone ones told
# (the undone delete went when the change was made).
command_line history --csv || fail "history: $(cat "$WORK/err")"
[ "$(sed -n 1p "$WORK/out")" = "$(printf 'WHEN,WHAT,CARD,UNDONE,BEFORE SPORT,BEFORE NAME,BEFORE TEAM,BEFORE POSITION,BEFORE YEAR,BEFORE BRAND,BEFORE VALUE,AFTER SPORT,AFTER NAME,AFTER TEAM,AFTER POSITION,AFTER YEAR,AFTER BRAND,AFTER VALUE\r')" ] ||
  fail "the history's header: $(sed -n 1p "$WORK/out")"
cut -d, -f2- "$WORK/out" | sed 1d > "$WORK/rows"
printf '%s\r\n' \
  'import,10,,,,,,,,,,,,,,,' \
  'change,1,yes,S001,Player 001,Team 001,001,1701,Brand 001,1.05,Tennis,Player 001,Team 001,001,1701,Brand 001,1.05' \
  > "$WORK/expected_rows"
expect_same expected_rows rows "the history's rows"
pass "history --csv lists every change kept, the undone ones told"

# ---- An add: Ins and the form.
open_browse
add_a_card
wait_until "the form to close" form_gone
leave_program
export_as added.csv
undo_and_redo base.csv added.csv "the add of Mickey Mantle (card 11)"
pass "an add made in the program is undone and redone from the shell"

# ---- An import undone takes out exactly its cards.
printf 'SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\r\nBaseball,"Ruth, Babe",Yankees,RF,1933,Goudey,100.00\r\nBaseball,"Cobb, Ty",Tigers,CF,1911,T206,90.00\r\n' > "$WORK/two.csv"
command_line import "$WORK/two.csv" || fail "import: $(cat "$WORK/err")"
export_as imported.csv
undo_and_redo base.csv imported.csv "the import of 2 cards"
pass "an import is undone and redone whole"

# ---- kill -9 at each write of an undo: the collection is as before the
# undo or as after it, whole, and what was acknowledged is kept.
command_line redo || fail "redo: $(cat "$WORK/err")"
export_as before_undo.csv
cp "$WORK/CARD.DAT" "$WORK/before_undo.DAT"
command_line undo || fail "undo: $(cat "$WORK/err")"
export_as after_undo.csv
n=1
while :; do
  cp "$WORK/before_undo.DAT" "$WORK/CARD.DAT"
  rm -f "$WORK/CARD.DAT-journal"
  # (The shell's word for the kill is not wanted among the test's lines.)
  rc=$( (cd "$WORK" && LD_PRELOAD="$KILL_AT_WRITE" GS_KILL_AT_WRITE=$n timeout 20 "$PROGRAM" undo > "$WORK/out" 2> "$WORK/err"
    echo $?) 2> /dev/null)
  export_as killed.csv
  command_line check || fail "kill -9 at write $n: check: $(cat "$WORK/out")"
  if [ $rc = 0 ]; then
    expect_same after_undo.csv killed.csv "an undo that ended"
    break
  fi
  [ $rc = 137 ] || fail "the undo stopped at write $n with status $rc: $(cat "$WORK/err")"
  cmp -s "$WORK/before_undo.csv" "$WORK/killed.csv" || cmp -s "$WORK/after_undo.csv" "$WORK/killed.csv" ||
    fail "kill -9 at write $n left neither the collection before the undo nor after it"
  n=$((n + 1))
  [ $n -lt 100 ] || fail "the undo was never let through"
done
[ $n -gt 2 ] || fail "the undo was killed at only $n writes"
pass "kill -9 at each of the undo's $((n - 1)) writes leaves the collection whole, before or after it"

# ---- Undo past the oldest change kept: every change undone, then one
# more undo is refused in words and changes nothing.
command_line undo 100 && fail "undo 100 of fewer changes told no shortfall"
grep -F -q "grandstand undo: nothing is left to undo" "$WORK/err" || fail "the shortfall: $(cat "$WORK/err")"
[ "$(sql "SELECT count(*) FROM card")" = 0 ] || fail "every change undone leaves $(sql "SELECT count(*) FROM card") cards"
cp "$WORK/CARD.DAT" "$WORK/all_undone.DAT"
command_line undo && fail "an undo with nothing left went through"
[ "$(cat "$WORK/err")" = "grandstand undo: nothing is left to undo: every change the history keeps is undone, or there is none" ] ||
  fail "the refusal: $(cat "$WORK/err")"
cmp -s "$WORK/CARD.DAT" "$WORK/all_undone.DAT" || fail "the refused undo changed the file"
pass "undo past the oldest change kept is refused in words, and changes nothing"
command_line redo 100
export_as redone_all.csv
expect_same before_undo.csv redone_all.csv "every change redone"

# ---- rebuild keeps the history; check finds a damaged change.
sql "SELECT seq, what, recno, undone FROM history ORDER BY seq" > "$WORK/history_before"
command_line rebuild || fail "rebuild: $(cat "$WORK/err")"
sql "SELECT seq, what, recno, undone FROM history ORDER BY seq" > "$WORK/history_after"
expect_same history_before history_after "the history through rebuild"
command_line check || fail "check after rebuild: $(cat "$WORK/out")"
pass "rebuild carries the history into the new file"
sql "UPDATE history SET after = x'00' || substr(after, 2) WHERE seq = 1"
command_line check && fail "check passed a damaged change"
grep -F -q "history: change 1: the change differs from its checksums" "$WORK/out" ||
  fail "check does not name the damaged change: $(cat "$WORK/out")"
pass "check finds a change that differs from its checksums"


# ---- The setting: with GRANDSTAND_HISTORY_KEEP=1 the next change leaves
# only itself in the history.
(cd "$WORK" && GRANDSTAND_HISTORY_KEEP=1 exec timeout 20 "$PROGRAM" import "$WORK/two.csv" > "$WORK/out" 2> "$WORK/err") ||
  fail "import: $(cat "$WORK/err")"
[ "$(sql "SELECT count(*) FROM history")" = 1 ] || fail "the history keeps $(sql "SELECT count(*) FROM history") changes"
command_line undo || fail "undo: $(cat "$WORK/err")"
expect_out "undid the import of 2 cards"
pass "GRANDSTAND_HISTORY_KEEP bounds the history"
