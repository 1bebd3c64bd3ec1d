# The collection's backups: the daily backup at the program's start-up,
# `grandstand backup` and `grandstand restore` from the command line, a
# backup on a full disk (the file-size limit) and a damaged file refused.
. "$(dirname "$0")/lib.sh"
MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
case $MAKE_CARDS in /*) ;; *) MAKE_CARDS=$(pwd)/$MAKE_CARDS ;; esac

# Runs the program's command line in $WORK, with a deadline; sets $rc.
command_line() {
  (cd "$WORK" && exec timeout 60 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err" < /dev/null)
  rc=$?
}
backups() { (cd "$WORK/backups" 2> /dev/null && ls -A); }
backup_count() { backups | wc -l; }

"$MAKE_CARDS" "$WORK" 2000 > /dev/null || fail "could not make the card file"

# ---- The daily backup at start-up: a collection without a backup gets one
# before the main menu, and a second start the same day makes none.
start_program
wait_main_menu
keys Escape
wait_exit 0
[ "$(backup_count)" = 1 ] || fail "the start-up made no single backup: $(backups)"
first=$(backups)
case $first in CARD-[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].DAT) ;;
  *) fail "the backup's name does not say when: $first" ;; esac
command_line check "backups/$first"
[ "$rc" = 0 ] || fail "the backup does not check clean: $(cat "$WORK/out" "$WORK/err")"
start_program
wait_main_menu
keys Escape
wait_exit 0
[ "$(backups)" = "$first" ] || fail "a second start the same day changed the backups: $(backups)"
pass "the start-up makes the daily backup, checked, once a day"

# ---- A backup restored gives exactly the cards it held.
command_line export before.csv
[ "$rc" = 0 ] || fail "export: $(cat "$WORK/err")"
printf 'SPORT,NAME,YEAR,VALUE\nGolf,"Woods, Tiger",1997,12.50\n' > "$WORK/more.csv"
command_line import more.csv
[ "$rc" = 0 ] || fail "import: $(cat "$WORK/err")"
cp "$WORK/CARD.DAT" "$WORK/changed.dat"
command_line export changed.csv
cmp -s "$WORK/before.csv" "$WORK/changed.csv" && fail "the import changed nothing"
# What a restore killed half-way left beside the collection (a copy under
# its temporary name, no program's any more) goes at the next restore.
printf 'half a copy' > "$WORK/.CARD.DAT.AbCdEf123456.partial"
command_line restore "backups/$first"
[ "$rc" = 0 ] || fail "restore: exit $rc: $(cat "$WORK/out" "$WORK/err")"
[ -e "$WORK/.CARD.DAT.AbCdEf123456.partial" ] && fail "the restore left the half copy beside the collection"
grep -F -q "backups/$first: no damage found" "$WORK/out" || fail "restore did not check the file: $(cat "$WORK/out")"
grep -F -q "the collection before it is kept as $WORK/CARD.DAT.bak" "$WORK/out" ||
  fail "restore does not name the kept collection: $(cat "$WORK/out")"
cmp "$WORK/changed.dat" "$WORK/CARD.DAT.bak" || fail "the kept collection is not the collection as it was"
command_line export after.csv
cmp "$WORK/before.csv" "$WORK/after.csv" || fail "the restored collection does not hold the backup's cards"
command_line check "backups/$first"
[ "$rc" = 0 ] || fail "the backup restored is no longer whole"
command_line restore "backups/$first"
[ "$rc" = 0 ] || fail "a second restore: $(cat "$WORK/err")"
[ -f "$WORK/CARD.DAT.bak" ] && ls "$WORK"/CARD.DAT.*.bak > /dev/null 2>&1 ||
  fail "a second restore replaced the first .bak: $(ls "$WORK")"
cmp "$WORK/changed.dat" "$WORK/CARD.DAT.bak" || fail "the first .bak changed"
pass "a backup restored gives exactly its cards; the collection before it is kept as CARD.DAT.bak, then a dated .bak"

# ---- A damaged file is refused with the words check uses.
cp "$WORK/backups/$first" "$WORK/damaged.dat"
"$MAKE_CARDS" --sql "$WORK/damaged.dat" "UPDATE card SET ck = ck + 1 WHERE recno = 3" ||
  fail "could not damage the copy"
cp "$WORK/CARD.DAT" "$WORK/collection.dat"
command_line check damaged.dat
[ "$rc" = 1 ] || fail "check finds no damage in the damaged file"
cp "$WORK/out" "$WORK/check.out"
command_line restore damaged.dat
[ "$rc" = 1 ] || fail "restore of a damaged file: exit $rc"
cmp "$WORK/check.out" "$WORK/out" || fail "restore does not tell the damage as check does: $(cat "$WORK/out")"
[ "$(cat "$WORK/err")" = "grandstand restore: damaged.dat: nothing restored: it does not check clean; CARD.DAT is as it was" ] ||
  fail "restore's refusal: $(cat "$WORK/err")"
cmp "$WORK/collection.dat" "$WORK/CARD.DAT" || fail "the refused restore changed the collection"
pass "a damaged file is refused in check's words, the collection as it was"

# ---- grandstand backup on a full disk: the collection and every earlier
# backup as they were, nothing left beside them.
command_line backup
[ "$rc" = 0 ] || fail "backup: $(cat "$WORK/err")"
made=$(sed -n 's/^CARD.DAT: backed up as backups\/\(.*\), checked: no damage found$/\1/p' "$WORK/out")
[ -n "$made" ] && [ -f "$WORK/backups/$made" ] || fail "backup names no backup: $(cat "$WORK/out")"
mkdir "$WORK/earlier" && cp -p "$WORK"/backups/* "$WORK/earlier/" && cp "$WORK/CARD.DAT" "$WORK/collection.dat"
listed=$(backups)
(cd "$WORK" && ulimit -f 200 && exec timeout 60 "$PROGRAM" backup > "$WORK/out" 2> "$WORK/err" < /dev/null)
rc=$?
[ "$rc" = 1 ] || fail "a backup on a full disk: exit $rc: $(cat "$WORK/err")"
grep -F -q "grandstand backup: CARD.DAT: no backup made: DISK FULL" "$WORK/err" ||
  fail "the full disk is not told: $(cat "$WORK/err")"
[ "$(backups)" = "$listed" ] || fail "the full disk left the backups changed: $(backups)"
for b in $listed; do cmp "$WORK/earlier/$b" "$WORK/backups/$b" || fail "the full disk changed $b"; done
cmp "$WORK/collection.dat" "$WORK/CARD.DAT" || fail "the full disk changed the collection"
pass "a backup on a full disk leaves the collection and every earlier backup, and nothing else"

# ---- The daily backup on a full disk at start-up: told until a key is
# pressed, then the program goes on; nothing changed.
rm -f "$WORK"/backups/* && cp "$WORK/collection.dat" "$WORK/backups/CARD-2026-12-01-090000.DAT"
start_program_with_file_limit 200
wait_for "NO BACKUP MADE: SEE CARD.ERR (PRESS A KEY)"
expect_at 25 20 "NO BACKUP MADE: SEE CARD.ERR (PRESS A KEY)"
keys Enter
wait_main_menu
keys Escape
wait_exit 0
[ "$(backups)" = "CARD-2026-12-01-090000.DAT" ] || fail "the failed daily backup left the backups changed: $(backups)"
cmp "$WORK/collection.dat" "$WORK/backups/CARD-2026-12-01-090000.DAT" || fail "the earlier backup changed"
cmp "$WORK/collection.dat" "$WORK/CARD.DAT" || fail "the failed daily backup changed the collection"
grep -F -q "NO BACKUP MADE" "$WORK/CARD.ERR" || fail "the error log does not tell the failed backup"
pass "a daily backup on a full disk is told, and the program goes on with nothing changed"

# ---- A backup never lands on the collection or its journal.
for own in CARD.DAT CARD.DAT-journal; do
  command_line backup "$own"
  [ "$rc" = 1 ] || fail "backup $own: exit $rc"
  grep -F -q "no backup made" "$WORK/err" || fail "backup $own: $(cat "$WORK/err")"
done
cmp "$WORK/collection.dat" "$WORK/CARD.DAT" || fail "a backup onto the collection changed it"
[ -e "$WORK/CARD.DAT-journal" ] && fail "a backup onto the journal made one"
pass "a backup never lands on the collection or its journal"

# ---- A collection the program has open is never restored over.
command_line backup
[ "$rc" = 0 ] || fail "backup: $(cat "$WORK/err")"
made=$(sed -n 's/^CARD.DAT: backed up as backups\/\(.*\), checked: no damage found$/\1/p' "$WORK/out")
cp "$WORK/CARD.DAT" "$WORK/collection.dat"
start_program
wait_main_menu
command_line restore "backups/$made"
[ "$rc" = 1 ] || fail "a restore while the program runs: exit $rc"
[ "$(cat "$WORK/err")" = "grandstand restore: backups/$made: nothing restored: CARD.DAT: FILE IS ALREADY LOCKED" ] ||
  fail "a restore while the program runs: $(cat "$WORK/err")"
keys Escape
wait_exit 0
cmp "$WORK/collection.dat" "$WORK/CARD.DAT" || fail "a restore while the program ran changed the collection"
pass "a collection the program has open is never restored over"

# ---- An import from the command line makes the daily backup first, into
# the folder GRANDSTAND_BACKUPS names, before it adds a card.
mkdir "$WORK/other" && "$MAKE_CARDS" "$WORK/other" 10 > /dev/null || fail "could not make the other card file"
(cd "$WORK" && GRANDSTAND_BACKUPS="$WORK/elsewhere" exec timeout 60 "$PROGRAM" -C other export > "$WORK/ten.csv")
(cd "$WORK" && GRANDSTAND_BACKUPS="$WORK/elsewhere" exec timeout 60 "$PROGRAM" -C other import more.csv > "$WORK/out" 2> "$WORK/err")
[ "$?" = 0 ] || fail "import: $(cat "$WORK/err")"
[ -e "$WORK/other/backups" ] && fail "the backup went beside the card file, not where GRANDSTAND_BACKUPS names"
[ "$(ls "$WORK/elsewhere" | wc -l)" = 1 ] || fail "the import made no single backup: $(ls -A "$WORK/elsewhere")"
(cd "$WORK" && exec timeout 60 "$PROGRAM" -C other restore "$WORK/elsewhere/$(ls "$WORK/elsewhere")" > "$WORK/out" 2> "$WORK/err") ||
  fail "restore: $(cat "$WORK/err")"
(cd "$WORK" && exec timeout 60 "$PROGRAM" -C other export > "$WORK/restored.csv")
cmp "$WORK/ten.csv" "$WORK/restored.csv" || fail "the import's backup does not hold the cards from before it"
pass "an import makes the daily backup first, in the folder GRANDSTAND_BACKUPS names"
