# An import that stops in order adds nothing and leaves nothing to finish:
# under a file-size limit (a full disk) and when interrupted (Ctrl-C on its
# terminal, SIGTERM) it rolls its batch back before it says so, says what is
# true, and leaves the card file byte for byte as it was, with no journal
# beside it: `check` then finds no damage and no change awaiting recovery.
. "$(dirname "$0")/lib.sh"

HEADER='SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE'

# A subcommand in $WORK, its output in $WORK/out and $WORK/err; sets $rc.
sub() {
  (cd "$WORK" && "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err")
  rc=$?
}

# The collection is as it was before the import: the same bytes, no
# journal, and `check` content with it.
expect_as_before() {
  [ -e "$WORK/CARD.DAT-journal" ] && fail "$1: a journal is left beside the card file"
  cmp -s "$WORK/CARD.DAT" "$WORK/before.dat" || fail "$1: the card file changed"
  sub check
  [ "$rc" = 0 ] || fail "$1: check exits $rc: $(cat "$WORK/err")"
  [ "$(cat "$WORK/out")" = "CARD.DAT: no damage found" ] || fail "$1: check says $(cat "$WORK/out")"
}

printf '%s\r\nBaseball,"Ruth, Babe",Yankees,OF,1933,Goudey,12.50\r\nGolf,Amy,,,,,-1.25\r\n' "$HEADER" > "$WORK/small.csv"
sub import small.csv
[ "$rc" = 0 ] || fail "first import: exit status $rc: $(cat "$WORK/err")"
cp "$WORK/CARD.DAT" "$WORK/before.dat"

# ---- A file-size limit (in blocks of 512 bytes), met at several points of
# the import.
awk -v header="$HEADER" 'BEGIN { print header
  for (i = 0; i < 20000; i++) printf "Golf,Player %d,Team %d,P,1990,B%d,1.00\n", i, i, i }' > "$WORK/big.csv"
# The import under a limit of $1 blocks; sets $rc.
import_limited() {
  (cd "$WORK" && ulimit -f "$1" && exec "$PROGRAM" import big.csv > "$WORK/out" 2> "$WORK/err")
  rc=$?
  [ "$rc" = 255 ] || fail "ulimit -f $1: exit status $rc: $(cat "$WORK/err")"
  grep -F -q "39 DISK FULL" "$WORK/err" || fail "ulimit -f $1: not a full disk: $(cat "$WORK/err")"
}
file_blocks=$(($(wc -c < "$WORK/CARD.DAT") / 512))
for more in 16 200 700 1500; do
  import_limited $((file_blocks + more))
  [ "$(tail -n 1 "$WORK/err")" = "grandstand: big.csv: no card added; the collection is as it was" ] ||
    fail "ulimit -f $((file_blocks + more)): the import said $(cat "$WORK/err")"
  expect_as_before "ulimit -f $((file_blocks + more))"
done
pass "an import under ulimit -f: no card added, said after the rollback; check finds nothing to recover"

# Below the card file's own size the rollback cannot write the file's last
# pages back: the import says so, and what to do; check finds the change
# awaiting recovery, and the next opening of the collection finishes it.
import_limited $((file_blocks - 4))
[ "$(tail -n 2 "$WORK/err")" = "grandstand: big.csv: no card added
grandstand: CARD: DISK FULL: the change awaits recovery in its journal; keep a copy of both files, then start grandstand or run grandstand rebuild to finish it, and check again" ] ||
  fail "a limit below the file's size: the import said $(cat "$WORK/err")"
[ -s "$WORK/CARD.DAT-journal" ] || fail "the import said a change awaits recovery, but no journal holds it"
sub check
[ "$rc" = 1 ] || fail "check beside the journal: exit status $rc"
grep -F -q "an interrupted change awaits recovery in its journal" "$WORK/err" || fail "check said: $(cat "$WORK/err")"
sub export
[ "$rc" = 0 ] || fail "export after the import: exit status $rc: $(cat "$WORK/err")"
expect_as_before "the next opening after the import"
pass "an import whose rollback the limit keeps from finishing: said so, with what to do; the next opening finishes it"

# ---- Interrupted on its terminal, once its progress shows: by Ctrl-C, and
# by SIGTERM.  The shell around it outlives the Ctrl-C, to note the status.
awk -v header="$HEADER" 'BEGIN { print header
  for (i = 1; i <= 300000; i++)
    printf "Baseball,Player %d,Team %d,P%d,%d,Brand %d,%d.%02d\r\n", i, i % 97, i % 9, 1900 + i % 120, i % 13, i % 999, i % 100
}' > "$WORK/huge.csv"
cat > "$WORK/import.sh" <<SCRIPT
cd "$WORK" || exit 1
trap ':' INT
sh -c 'echo \$\$ > pid; exec "\$0" import huge.csv' "$PROGRAM"
echo \$? > rc
exec sleep 600
SCRIPT
for way in Ctrl-C SIGTERM; do
  rm -f "$WORK/rc" "$WORK/pid"
  start_session "sh $WORK/import.sh"
  wait_for "importing ["
  wait_until "the import's pid" test -s "$WORK/pid"
  case $way in
    Ctrl-C) keys C-c; status=130 ;;
    SIGTERM) kill -TERM "$(cat "$WORK/pid")"; status=143 ;;
  esac
  wait_until "the import to end" program_ended
  [ "$(cat "$WORK/rc")" = "$status" ] || fail "$way: exit status $(cat "$WORK/rc"), expected $status"
  wait_for "grandstand: huge.csv: interrupted; no card added"
  shows "importing [" && fail "$way: the progress bar was left on the terminal"
  expect_as_before "$way"
done
pass "an import interrupted by Ctrl-C or SIGTERM: no card added, nothing to recover, ended by the signal"
