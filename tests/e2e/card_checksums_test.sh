# The checksum each card carries, met where the user meets it: a card whose
# record no longer matches its checksum (a letter's case flipped, one byte
# changed, a record copied to another row) stops export, totals and the
# browse, is listed by check and set aside by rebuild; a collection of the
# format before the checksums gets them at its first start, unless one of
# its cards disagrees with its stored keys, which is refused with the file
# left as it was.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
case $MAKE_CARDS in /*) ;; *) MAKE_CARDS=$(pwd)/$MAKE_CARDS ;; esac

fresh() {
  rm -rf "$WORK"/CARD.* "$WORK/out.csv"
  "$MAKE_CARDS" "$WORK" 10 || fail "could not make the card file"
}
sql() { "$MAKE_CARDS" --sql "$WORK/CARD.DAT" "$1" || fail "could not change the file: $1"; }
command_line() { (cd "$WORK" && exec timeout 20 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err"); }

# Writes the text $2 over the one place in CARD.DAT that holds the text $1
# (as long), as a failing disk or a bad copy would.
overwrite() {
  places=$(LC_ALL=C grep -o -b -a -F -- "$1" "$WORK/CARD.DAT" | cut -d: -f1)
  [ "$(printf '%s\n' "$places" | grep -c .)" = 1 ] || fail "\"$1\" is not in CARD.DAT exactly once: $places"
  printf '%s' "$2" | dd of="$WORK/CARD.DAT" bs=1 seek="$places" conv=notrunc 2> /dev/null ||
    fail "could not write over \"$1\""
}

# The card file of the format before the checksums, as a program of that
# format left it.
before_checksums() { sql "ALTER TABLE card DROP COLUMN ck; DROP TABLE history; PRAGMA user_version=1"; }

# Each damage: its name, how it is made, the card it is in.
for damage in case copy byte; do
  fresh
  case $damage in
    case) overwrite "Player 003" "PLayer 003"; card=3; what="a letter's case flipped" ;;
    byte) overwrite "Player 006" "Plbyer 006"; card=6; what="one byte of a record changed" ;;
    copy) sql "UPDATE card SET (rec, k1, k2, k3, k4, k5, k6, k7, ck) =
                 (SELECT rec, k1, k2, k3, k4, k5, k6, k7, ck FROM card WHERE recno = 3) WHERE recno = 8"
          card=8; what="a record copied to another row" ;;
  esac
  said="(record $card: the record differs from its checksum)"
  for command in "export out.csv" "export --by TEAM out.csv" totals "totals --by YEAR"; do
    rm -f "$WORK/CARD.ERR"
    # shellcheck disable=SC2086
    command_line $command
    rc=$?
    [ "$rc" = 255 ] || fail "$what: $command: exit status $rc, expected 255"
    grep -F -q "ERROR FROM GET: 36 INVALID DATA FILE $said" "$WORK/CARD.ERR" ||
      fail "$what: $command: CARD.ERR does not name card $card: $(cat "$WORK/CARD.ERR")"
    [ -e "$WORK/out.csv" ] && fail "$what: $command left a file"
  done
  command_line check && fail "$what: check found no damage"
  grep -F -x -q "CARD.DAT: record $card: the record differs from its checksum" "$WORK/out" ||
    fail "$what: check does not list card $card: $(cat "$WORK/out")"
  # The browse by sport walks the cards (its key agrees with each of them):
  # it stops on the card, as on any damage.
  rm -f "$WORK/CARD.ERR"
  start_program
  wait_main_menu
  keys Enter
  wait_for "ERROR IN NEXT"
  shows "INVALID DATA FILE" || fail "$what: the stop does not say INVALID DATA FILE"
  keys Enter
  wait_exit 255
  grep -F -q "ERROR IN NEXT: 36 INVALID DATA FILE $said" "$WORK/CARD.ERR" ||
    fail "$what: the browse's stop does not name card $card: $(cat "$WORK/CARD.ERR")"
  # rebuild cannot vouch for the card: it is set aside in the rescue file,
  # told, rebuild exits 3, and the old file is kept as it was.
  cp "$WORK/CARD.DAT" "$WORK/damaged"
  command_line rebuild
  rc=$?
  [ "$rc" = 3 ] || fail "$what: rebuild: exit status $rc, expected 3"
  grep -E -q "CARD\.DAT: card $card: set aside in .*/CARD\.DAT\.rescue\.[A-Za-z0-9]{12}\.csv: the record differs from its checksum\$" "$WORK/err" ||
    fail "$what: rebuild does not name card $card: $(cat "$WORK/err")"
  grep -F -q "CARD.DAT: key files rebuilt from the card table: 9 cards kept" "$WORK/out" ||
    fail "$what: rebuild said: $(cat "$WORK/out")"
  cmp -s "$WORK/damaged" "$WORK/CARD.DAT.bak" || fail "$what: the old file was not kept as it was"
  command_line check || fail "$what: check after rebuild: $(cat "$WORK/out")"
  pass "$what: export, totals, the browse and check find card $card; rebuild sets it aside"
done

# ---- A collection of the format before the checksums: the first start
# gives every card its checksum (check then finds nothing), and raises the
# file's format.
fresh
before_checksums
[ "$(sql "PRAGMA user_version")" = 1 ] || fail "the file is not of the format before the checksums"
start_program
wait_main_menu
keys Escape
wait_exit 0
[ "$(sql "PRAGMA user_version")" = 3 ] || fail "the start left the format at $(sql "PRAGMA user_version")"
[ "$(sql "SELECT count(ck) FROM card")" = 10 ] || fail "$(sql "SELECT count(ck) FROM card") cards have checksums"
command_line check || fail "check after the first start: $(cat "$WORK/out")"
overwrite "Player 004" "PLayer 004"
command_line check && fail "a case flipped after the first start went unseen"
grep -F -x -q "CARD.DAT: record 4: the record differs from its checksum" "$WORK/out" ||
  fail "check does not list card 4: $(cat "$WORK/out")"
pass "a collection of the earlier format: the first start gives every card its checksum"

# ---- The same with a card that disagrees with its stored keys: no
# checksum vouches for it, the start is refused, the file left as it was.
fresh
before_checksums
sql "UPDATE card SET k2 = CAST('PLAYER 007X         ' AS BLOB) WHERE recno = 7"
cp "$WORK/CARD.DAT" "$WORK/before"
start_program
wait_for "CARD: INVALID DATA FILE"
keys Escape
wait_exit 0
cmp -s "$WORK/before" "$WORK/CARD.DAT" || fail "the refused start changed the file"
command_line check && fail "check found no damage in the refused file"
grep -F -x -q "CARD.DAT: record 7: stored BY_NAME differs from the record" "$WORK/out" ||
  fail "check does not list card 7: $(cat "$WORK/out")"
cmp -s "$WORK/before" "$WORK/CARD.DAT" || fail "check changed the file"
pass "a collection of the earlier format with a card that disagrees: refused, left as it was"
