# Repairs that say what they changed, where the user meets them.  A
# collection of ten cards is damaged one way at a time (one byte of a
# record, the freed table zeroed, the header's write version, a record
# number of -1); for each, export, totals, check, rebuild and a start-up
# either give every card exactly or fail naming what is wrong, rebuild
# exits 0 only when every card is in the new file unchanged under its own
# number, and the old file is kept byte for byte.  A card that rebuild sets
# aside goes back from its rescue file by import, once mended; a write that
# fails inside OPEN (a file made before the counts were kept, under
# ulimit -f) is the orderly stop.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
case $MAKE_CARDS in /*) ;; *) MAKE_CARDS=$(pwd)/$MAKE_CARDS ;; esac

# A collection of ten cards; whole.csv (by name), whole.plain (by number)
# and whole.totals are what it gives.
fresh() {
  rm -rf "$WORK"/CARD.* "$WORK/out.csv"
  "$MAKE_CARDS" "$WORK" 10 > /dev/null || fail "could not make the card file"
  for kind in csv plain totals; do cp "$WORK/ten.$kind" "$WORK/whole.$kind"; done
}
sql() { "$MAKE_CARDS" --sql "$WORK/CARD.DAT" "$1" || fail "could not change the file: $1"; }
# Runs the program's command line in $WORK, with a deadline; sets $rc.
command_line() {
  (cd "$WORK" && exec timeout 20 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err" < /dev/null)
  rc=$?
}
said() { cat "$WORK/out" "$WORK/err" "$WORK/CARD.ERR" 2> /dev/null; }
# Whether the output, the messages or the error log name the damage (an
# extended regular expression).
names() { grep -E -q -- "$1" "$WORK/out" "$WORK/err" "$WORK/CARD.ERR" 2> /dev/null; }

# What the ten cards give: the export by name and the totals.
"$MAKE_CARDS" "$WORK" 10 > /dev/null || fail "could not make the card file"
command_line export --by NAME ten.csv
[ "$rc" = 0 ] || fail "the export of the ten cards: exit status $rc"
command_line export ten.plain
[ "$rc" = 0 ] || fail "the export of the ten cards: exit status $rc"
command_line totals
[ "$rc" = 0 ] || fail "the totals of the ten cards: exit status $rc"
cp "$WORK/out" "$WORK/ten.totals"

# The damage of each kind.
one_record_byte() {
  at=$(grep -a -b -o "Player 003" "$WORK/CARD.DAT" | cut -d: -f1)
  [ -n "$at" ] || fail "no record of Player 003 in the file"
  printf 'b' | dd of="$WORK/CARD.DAT" bs=1 seek=$((at + 2)) conv=notrunc 2> /dev/null
}
freed_zeroed() {
  # Two cards deleted as the program deletes them, so that the freed table
  # holds their numbers; the collection is then the other eight.
  sql "DELETE FROM card WHERE recno IN (3, 7); INSERT INTO freed(recno) VALUES (7), (3);
       UPDATE counts SET n = n - 2"
  command_line export --by NAME whole.csv
  command_line export whole.plain
  command_line totals
  cp "$WORK/out" "$WORK/whole.totals"
  root=$(sql "SELECT rootpage FROM sqlite_schema WHERE name = 'freed'")
  dd if=/dev/zero of="$WORK/CARD.DAT" bs=4096 seek=$((root - 1)) count=1 conv=notrunc 2> /dev/null
}
write_version() { printf '\003' | dd of="$WORK/CARD.DAT" bs=1 seek=18 conv=notrunc 2> /dev/null; }
number_minus_one() { sql "UPDATE card SET recno = -1 WHERE recno = 4"; }

# A start-up, and the browse by name, which walks every card: the names of
# the export by name on rows 6 on, or a stop naming $1 (the stop box, Esc
# ending with 0; or the Program Halt, ending with 255 and the error log
# naming it).
names_shown() { has_at 2 33 "Show Card By Name" && has_at $((5 + cards)) 6 "$last"; }
menu_or_stop() { shows "GRANDSTAND FILER" || shows "'CARD: "; }
names_or_halt() { names_shown || shows "Program Halt"; }
started_up() {  # NAMED
  start_program
  wait_until "the main menu or a stop box" menu_or_stop
  if shows "'CARD: "; then
    screen_text | grep -E -q -- "$1" || fail "the stop box does not say $1"
    keys Escape
    wait_exit 0
    return
  fi
  wait_main_menu
  keys Down
  wait_highlighted "Show Card By Name"
  keys Enter
  cards=$(($(wc -l < "$WORK/whole.csv") - 1))
  last=$(tail -n 1 "$WORK/whole.csv" | cut -d, -f2)
  wait_until "the names, or a stop" names_or_halt
  if shows "Program Halt"; then
    keys Enter
    wait_exit 255
    grep -E -q -- "$1" "$WORK/CARD.ERR" || fail "the error log does not name $1: $(cat "$WORK/CARD.ERR")"
    return
  fi
  tail -n +2 "$WORK/whole.csv" | cut -d, -f2 > "$WORK/names"
  row=6
  while read -r name; do
    has_at "$row" 6 "$name" || fail "row $row of the browse by name: expected $name"
    row=$((row + 1))
  done < "$WORK/names"
  keys C-Escape
  wait_highlighted "Show Card By Name"
  keys Escape
  wait_exit 0
}

# Each case: its name, its damage, what names it (an extended regular
# expression), rebuild's exit code.
while IFS=';' read -r what damage named rebuilt <&3; do
  fresh
  "$damage"
  cp "$WORK/CARD.DAT" "$WORK/damaged.dat"
  rm -f "$WORK/CARD.ERR"
  # The export and the totals: every card, or a failure naming the damage.
  command_line export --by NAME out.csv
  if [ "$rc" = 0 ]; then
    cmp -s "$WORK/out.csv" "$WORK/whole.csv" || fail "$what: the export is not every card: $(cat "$WORK/out.csv")"
  else
    names "$named" || fail "$what: the export failed (status $rc) without naming $named: $(said)"
    [ -e "$WORK/out.csv" ] && fail "$what: the export that failed left a file"
  fi
  command_line totals
  if [ "$rc" = 0 ]; then
    cmp -s "$WORK/out" "$WORK/whole.totals" || fail "$what: the totals are not those of every card: $(cat "$WORK/out")"
  else
    names "$named" || fail "$what: the totals failed (status $rc) without naming $named: $(said)"
  fi
  # check names the damage.
  command_line check
  [ "$rc" = 1 ] || fail "$what: check exit status $rc: $(said)"
  names "$named" || fail "$what: check does not name $named: $(said)"
  cmp -s "$WORK/CARD.DAT" "$WORK/damaged.dat" || fail "$what: something before rebuild changed the file"
  # A start-up.
  rm -f "$WORK/CARD.ERR"
  started_up "$named"
  cp "$WORK/damaged.dat" "$WORK/CARD.DAT"
  # rebuild, and the file afterwards.
  rm -f "$WORK/CARD.ERR"
  command_line rebuild
  [ "$rc" = "$rebuilt" ] || fail "$what: rebuild exit status $rc, expected $rebuilt: $(said)"
  names "$named" || fail "$what: rebuild does not name $named: $(said)"
  tail -n 1 "$WORK/out" > "$WORK/last"
  case $rebuilt in
    1)
      cmp -s "$WORK/CARD.DAT" "$WORK/damaged.dat" || fail "$what: the refused rebuild changed the file"
      [ -e "$WORK/CARD.DAT.bak" ] && fail "$what: the refused rebuild kept a copy"
      ;;
    *)
      cmp -s "$WORK/CARD.DAT.bak" "$WORK/damaged.dat" || fail "$what: CARD.DAT.bak is not the file as it was"
      command_line check
      [ "$rc" = 0 ] || fail "$what: check after the rebuild: $(said)"
      # In record-number order: a card under another number is a change.
      command_line export out.csv
      [ "$rc" = 0 ] || fail "$what: the export after the rebuild: $(said)"
      if [ "$rebuilt" = 0 ]; then
        cmp -s "$WORK/out.csv" "$WORK/whole.plain" || fail "$what: rebuild exited 0 but the cards changed"
      else
        cmp -s "$WORK/out.csv" "$WORK/whole.plain" && fail "$what: rebuild exited $rebuilt but no card changed"
        [ "$(cat "$WORK/last")" = "CARD.DAT: rebuilt; some cards set aside or missing" ] ||
          fail "$what: the rebuild's last line: $(cat "$WORK/last")"
      fi
      ;;
  esac
  pass "$what: export, totals, check, a start-up and rebuild (exit $rebuilt) give every card or name $named"
done 3<<'EOF'
one byte of a record changed;one_record_byte;(record|card) 3:;3
the freed table zeroed;freed_zeroed;freed;0
header byte 18 changed;write_version;INVALID DATA FILE;1
a record number of -1;number_minus_one;(record|card) -1;3
EOF

# ---- The rescue round trip: the card that rebuild set aside is in the
# rescue file, in the export's columns with RECNO and REASON; mended there,
# import takes it back, and the collection is the whole one again.
fresh
one_record_byte
command_line rebuild
[ "$rc" = 3 ] || fail "rebuild of a changed record: exit status $rc"
set -- "$WORK"/CARD.DAT.rescue.*.csv
[ $# = 1 ] && [ -f "$1" ] || fail "not one rescue file: $*"
rescue=$1
grep -F -q "it is in $rescue" "$WORK/out" || fail "rebuild does not name the rescue file: $(cat "$WORK/out")"
printf 'SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE,RECNO,REASON\r\nS003,Plbyer 003,Team 003,003,1703,Brand 003,3.05,3,the record differs from its checksum\r\n' > "$WORK/expected.csv"
cmp -s "$rescue" "$WORK/expected.csv" || fail "the rescue file holds: $(cat "$rescue")"
sed 's/Plbyer 003/Player 003/' "$rescue" > "$WORK/mended.csv"
command_line import --ignore-column RECNO --ignore-column REASON mended.csv
[ "$rc" = 0 ] || fail "the import of the mended rescue file: $(said)"
command_line export --by NAME out.csv
cmp -s "$WORK/out.csv" "$WORK/whole.csv" || fail "after the import: $(cat "$WORK/out.csv")"
pass "the card set aside goes back from the rescue file by import, and the collection is whole"

# ---- A write that fails inside OPEN: a file made before the counts were
# kept gets them at the first start, and under ulimit -f 1 that write
# fails; the Program Halt says 39 DISK FULL, the error log holds it, the
# exit code is 255 and the file is as it was.
fresh
sql "DROP TABLE counts"
cp "$WORK/CARD.DAT" "$WORK/before.dat"
rm -f "$WORK/CARD.ERR"
start_program_with_file_limit 1
wait_for "Program Halt"
shows "ERROR IN OPEN" || fail "the Program Halt does not say ERROR IN OPEN"
shows "39 DISK FULL" || fail "the Program Halt does not say 39 DISK FULL"
shows "ACCESS DENIED" && fail "the stop says ACCESS DENIED"
keys Enter
wait_exit 255
grep -F -q "ERROR IN OPEN: 39 DISK FULL" "$WORK/CARD.ERR" || fail "the error log: $(cat "$WORK/CARD.ERR" 2>&1)"
cmp -s "$WORK/CARD.DAT" "$WORK/before.dat" || fail "the file changed"
pass "a write that fails inside OPEN: the Program Halt, 39 DISK FULL in the error log, exit 255"
