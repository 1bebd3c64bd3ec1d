# Import and export beside the program: while the program runs on the
# collection both meet the lock; an import killed half-way leaves the
# collection as it was; on a terminal the import shows its progress.
. "$(dirname "$0")/lib.sh"

HEADER='SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE'

# A subcommand in $WORK, its output in $WORK/out and $WORK/err; sets $rc.
sub() {
  (cd "$WORK" && "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err")
  rc=$?
}

printf '%s\r\nBaseball,"Ruth, Babe",Yankees,OF,1933,Goudey,12.50\r\nGolf,Amy,,,,,-1.25\r\n' "$HEADER" > "$WORK/small.csv"
sub import small.csv
[ "$rc" = 0 ] || fail "first import: exit status $rc: $(cat "$WORK/err")"
sub export before.csv
[ "$rc" = 0 ] || fail "export: exit status $rc"
cmp -s "$WORK/small.csv" "$WORK/before.csv" || fail "the export differs from the file imported"
pass "import, then export, gives the same bytes"

# The program on the same directory holds the card file.
start_program
wait_main_menu
sub import small.csv
[ "$rc" = 1 ] || fail "import beside the program: exit status $rc, expected 1"
[ "$(cat "$WORK/err")" = "grandstand: CARD: FILE IS ALREADY LOCKED" ] || fail "import beside the program said: $(cat "$WORK/err")"
sub export
[ "$rc" = 1 ] || fail "export beside the program: exit status $rc, expected 1"
[ "$(cat "$WORK/err")" = "grandstand: CARD: FILE IS ALREADY LOCKED" ] || fail "export beside the program said: $(cat "$WORK/err")"
[ -s "$WORK/out" ] && fail "export beside the program wrote: $(cat "$WORK/out")"
expect_running
keys Escape
wait_exit 0
sub export after.csv
cmp -s "$WORK/before.csv" "$WORK/after.csv" || fail "the collection changed under the lock"
pass "import and export meet FILE IS ALREADY LOCKED while the program runs"

# A large import on a terminal, killed once its progress shows.
awk -v header="$HEADER" 'BEGIN {
  print header
  for (i = 1; i <= 300000; i++)
    printf "Baseball,Player %d,Team %d,P%d,%d,Brand %d,%d.%02d\r\n", i, i % 97, i % 9, 1900 + i % 120, i % 13, i % 999, i % 100
}' > "$WORK/big.csv"
cat > "$WORK/import.sh" <<EOF
cd "$WORK" || exit 1
sh -c 'echo \$\$ > pid; exec "\$0" import big.csv' "$PROGRAM"
echo \$? > rc
exec sleep 600
EOF
rm -f "$WORK/rc" "$WORK/pid"
start_session "sh $WORK/import.sh"
wait_for "importing ["
wait_until "the import's pid" test -s "$WORK/pid"
kill -9 "$(cat "$WORK/pid")"
wait_until "the import to end" program_ended
[ "$(cat "$WORK/rc")" = 137 ] || fail "the import was not killed (status $(cat "$WORK/rc"))"
sub export after.csv
[ "$rc" = 0 ] || fail "export after the kill: exit status $rc: $(cat "$WORK/err")"
cmp -s "$WORK/before.csv" "$WORK/after.csv" || fail "the collection changed after an import killed half-way"
pass "an import killed half-way leaves the collection as it was"

# Let run to its end, an import (of fewer rows, for the slower builds) adds
# every row; the bar is gone.
head -n 20001 "$WORK/big.csv" > "$WORK/medium.csv"
sed -i 's/import big.csv/import medium.csv/' "$WORK/import.sh"
rm -f "$WORK/rc" "$WORK/pid"
start_session "sh $WORK/import.sh"
wait_until "the import to end" program_ended
[ "$(cat "$WORK/rc")" = 0 ] || fail "the whole import: exit status $(cat "$WORK/rc")"
wait_for "20000 cards added"
shows "importing [" && fail "the progress bar was left on the terminal"
sub export
[ "$(wc -l < "$WORK/out")" -eq 20003 ] || fail "after the whole import: $(wc -l < "$WORK/out") lines exported"
pass "a whole import adds every row and clears its progress bar"
