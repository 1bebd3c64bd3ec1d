# The collection in another directory: `grandstand -C DIR` and GRANDSTAND_DIR
# with the program itself (the main menu opens on DIR's cards, and no card
# file appears where it was started) and with every subcommand run from
# elsewhere, whose CSV files stay where the user named them; -C wins over
# the variable; a directory that is none is an error naming it, exit 2; a
# fatal report goes to CARD.ERR in the collection's directory.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
REAL_PROGRAM=$PROGRAM
COLLECTION=$WORK/collection
DECOY=$WORK/decoy
mkdir "$COLLECTION" "$DECOY" || fail "could not make the directories"
"$MAKE_CARDS" "$COLLECTION" 30 || fail "could not make the card file"

# A subcommand from $WORK with GRANDSTAND_DIR as $VARIABLE (unset when
# empty); output in $WORK/out and $WORK/err, exit status in $rc.
VARIABLE=
sub() {
  if [ -n "$VARIABLE" ]; then
    (cd "$WORK" && GRANDSTAND_DIR=$VARIABLE "$REAL_PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err")
  else
    (cd "$WORK" && env -u GRANDSTAND_DIR "$REAL_PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err")
  fi
  rc=$?
}

# The program on the screen, started in $WORK with ARGS before its own.
start_on() {  # ARGS...
  printf '#!/bin/sh\nexec "%s" %s "$@"\n' "$REAL_PROGRAM" "$*" > "$WORK/grandstand-here"
  chmod +x "$WORK/grandstand-here"
  PROGRAM=$WORK/grandstand-here
  start_program
  PROGRAM=$REAL_PROGRAM
}

# Into the browse by sport: its first row is card 1 of the collection.
expect_collection_shown() {
  wait_main_menu
  keys Enter
  wait_for "Player 001"
  shows "S001" || fail "the browse does not show the collection's first card"
  keys Escape
  wait_main_menu
  keys Escape
  wait_exit 0
  [ -e "$WORK/CARD.DAT" ] && fail "a card file was made in the current directory"
  [ -e "$DECOY/CARD.DAT" ] && fail "a card file was made in the directory -C overrides"
  return 0
}

start_on -C "$COLLECTION"
expect_collection_shown
pass "-C DIR: the main menu opens on DIR's collection"

PROGRAM_ENV="GRANDSTAND_DIR=$COLLECTION" start_program
expect_collection_shown
pass "GRANDSTAND_DIR: the main menu opens on its collection"

PROGRAM_ENV="GRANDSTAND_DIR=$DECOY"
start_on -C "$COLLECTION"
PROGRAM_ENV=
expect_collection_shown
pass "-C wins over GRANDSTAND_DIR"

# While the program runs on the collection, a subcommand from elsewhere
# meets its lock.
start_on -C "$COLLECTION"
wait_main_menu
VARIABLE=$COLLECTION
sub totals
VARIABLE=
[ "$rc" = 1 ] || fail "totals beside the program: exit status $rc, expected 1"
[ "$(cat "$WORK/err")" = "grandstand: CARD: FILE IS ALREADY LOCKED" ] || fail "totals beside the program said: $(cat "$WORK/err")"
keys Escape
wait_exit 0
pass "a subcommand on the same collection from elsewhere meets FILE IS ALREADY LOCKED"

# Every subcommand, by -C (with the variable at a decoy) and by the variable.
for how in option variable; do
  if [ "$how" = option ]; then VARIABLE=$DECOY; set -- -C "$COLLECTION"; else VARIABLE=$COLLECTION; set --; fi
  rm -f "$WORK/out.csv"
  sub "$@" export out.csv
  [ "$rc" = 0 ] || fail "$how: export: exit status $rc: $(cat "$WORK/err")"
  [ "$(wc -l < "$WORK/out.csv")" -eq 31 ] || fail "$how: the export's file in the current directory has $(wc -l < "$WORK/out.csv") lines"
  printf 'SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\r\nGolf,Added,,,,,999.99\r\n' > "$WORK/add.csv"
  sub "$@" import add.csv
  [ "$rc" = 0 ] || fail "$how: import: exit status $rc: $(cat "$WORK/err")"
  [ "$(cat "$WORK/out")" = "1 card added" ] || fail "$how: import said $(cat "$WORK/out")"
  sub "$@" totals --csv
  [ "$rc" = 0 ] || fail "$how: totals: exit status $rc"
  # Cards 1..30 are worth n.05 each: 465 + 1.50, and the card added (999.99).
  [ "$(cat "$WORK/out")" = "$(printf 'CARDS,VALUE\r\n31,1466.49\r')" ] || fail "$how: totals gave $(cat "$WORK/out")"
  sub "$@" check
  [ "$rc" = 0 ] || fail "$how: check: exit status $rc: $(cat "$WORK/err")"
  [ "$(cat "$WORK/out")" = "$COLLECTION/CARD.DAT: no damage found" ] || fail "$how: check said $(cat "$WORK/out")"
  sub "$@" rebuild
  [ "$rc" = 0 ] || fail "$how: rebuild: exit status $rc"
  case $(cat "$WORK/out") in
    "$COLLECTION/CARD.DAT: key files rebuilt from the card table: 31 cards kept; the old file is kept as $COLLECTION/CARD.DAT."*) ;;
    *) fail "$how: rebuild said $(cat "$WORK/out")" ;;
  esac
  # The card added taken out again, through the export and a new file.
  sub "$@" export --by name out.csv
  grep -q '^Golf,Added,' "$WORK/out.csv" || fail "$how: the card added is not in the collection's export"
  [ -e "$WORK/CARD.DAT" ] && fail "$how: a card file was made in the current directory"
  [ -e "$DECOY/CARD.DAT" ] && fail "$how: a card file was made in the decoy"
  rm -f "$COLLECTION/CARD.DAT"
  "$MAKE_CARDS" "$COLLECTION" 30 || fail "could not make the card file again"
  pass "$how: export, import, totals, check and rebuild on the collection, the CSV files where they were named"
done
VARIABLE=

# A directory that is none: an error naming it, exit status 2, for the
# program and for a subcommand alike.
for args in "-C $WORK/nowhere" "-C $WORK/nowhere totals" "-C $WORK/add.csv export"; do
  # shellcheck disable=SC2086
  sub $args
  [ "$rc" = 2 ] || fail "$args: exit status $rc, expected 2"
  case $args in *add.csv*) said="not a directory" ;; *) said="no such directory" ;; esac
  dir=${args#-C }
  dir=${dir%% *}
  [ "$(sed -n 1p "$WORK/err")" = "grandstand: -C $dir: $said" ] || fail "$args said: $(sed -n 1p "$WORK/err")"
done
VARIABLE=$WORK/nowhere
sub
[ "$rc" = 2 ] || fail "GRANDSTAND_DIR=nowhere: exit status $rc, expected 2"
[ "$(sed -n 1p "$WORK/err")" = "grandstand: GRANDSTAND_DIR=$WORK/nowhere: no such directory" ] ||
  fail "GRANDSTAND_DIR=nowhere said: $(sed -n 1p "$WORK/err")"
sub check
[ "$rc" = 2 ] || fail "GRANDSTAND_DIR=nowhere check: exit status $rc, expected 2"
VARIABLE=
[ -e "$WORK/nowhere" ] && fail "the directory that was none was made"
pass "a directory that is none is named, exit status 2"

# A fatal error's report goes to CARD.ERR beside the collection's CARD.DAT,
# not into the current directory.
sqlite3 "$COLLECTION/CARD.DAT" "UPDATE card SET rec = zeroblob(60) WHERE recno = 1" ||
  fail "could not damage the card file"
for how in option variable; do
  rm -f "$COLLECTION/CARD.ERR"
  if [ "$how" = option ]; then VARIABLE=; set -- -C "$COLLECTION"; else VARIABLE=$COLLECTION; set --; fi
  sub "$@" totals
  [ "$rc" = 255 ] || fail "$how: totals over a damaged card: exit status $rc, expected 255"
  grep -q "ERROR FROM GET: 36 INVALID DATA FILE" "$COLLECTION/CARD.ERR" 2>/dev/null ||
    fail "$how: no report in the collection's CARD.ERR"
  [ -e "$WORK/CARD.ERR" ] && fail "$how: CARD.ERR was written in the current directory"
done
VARIABLE=
pass "a fatal report goes to CARD.ERR in the collection's directory"
