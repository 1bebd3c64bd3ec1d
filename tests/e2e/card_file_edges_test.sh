# What lies beside the collection, and what happens to it meanwhile, as the
# real program meets it: a journal that does not fit the card file (check,
# rebuild and start-up leave both files byte for byte), a FIFO journal or
# card file (named, never waited for), a link to nothing (kept), a directory
# nobody may write (the stop box, no main menu), a UNIQUE key index (the
# refusal, not a stop), a file-size limit (a full disk), and another program
# writing the file without a lock (the next write stops and says so).
. "$(dirname "$0")/lib.sh"
MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}

# A rollback journal of one 512-byte sector: the engine's magic, then the
# count of records $1, the size in pages to put the file back to $2, the
# sector size and the page size, as the engine writes them (big-endian).
be32() { printf "\\$(printf %03o $(($1 >> 24 & 255)))\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 & 255)))"; }
journal() {
  {
    printf '\331\325\005\371\040\241\143\327'
    be32 "$1"
    be32 4660
    be32 "$2"
    be32 512
    be32 4096
    dd if=/dev/zero bs=1 count=484 2>/dev/null
    [ "${3:-0}" -gt 0 ] && dd if=/dev/zero bs=4104 count="$3" 2>/dev/null
  } > "$WORK/CARD.DAT-journal"
}

fresh() {
  rm -rf "$WORK/CARD.DAT" "$WORK/CARD.DAT-journal" "$WORK/CARD.ERR" "$WORK/gone"
  [ "${1:-0}" -ge 0 ] && { "$MAKE_CARDS" "$WORK" "${1:-0}" || fail "could not make the card file"; }
}

keep_copies() {
  cp "$WORK/CARD.DAT" "$WORK/kept.dat"
  cp "$WORK/CARD.DAT-journal" "$WORK/kept.journal"
}
expect_kept() {
  cmp -s "$WORK/CARD.DAT" "$WORK/kept.dat" || fail "$1: CARD.DAT changed"
  cmp -s "$WORK/CARD.DAT-journal" "$WORK/kept.journal" || fail "$1: the journal changed"
}

# Runs the program's command line in $WORK, with a deadline: a wait for ever
# is a failure (status 124), not a hang.
command_line() { (cd "$WORK" && exec timeout 20 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err"); }

# The stop box with MESSAGE, no main menu behind it, and Esc ending with 0.
expect_stop_box() {
  wait_for "$1"
  row 13 | grep -F -q "$1" || fail "\"$1\" is not on row 13"
  shows "GRANDSTAND FILER" && fail "the main menu came up behind the stop box"
  keys Escape
  wait_exit 0
}

# ---- A journal that would empty the collection.
fresh 58
pages=$(($(wc -c < "$WORK/CARD.DAT") / 4096))
journal 0 0
keep_copies
command_line check
rc=$?
[ "$rc" = 1 ] || fail "check with a journal that does not fit: exit status $rc, expected 1"
grep -F -q "INVALID DATA FILE (CARD.DAT-journal does not fit the file" "$WORK/err" ||
  fail "check did not name the journal: $(cat "$WORK/err")"
expect_kept "check"
command_line rebuild
[ $? = 1 ] || fail "rebuild with a journal that does not fit did not fail"
expect_kept "rebuild"
start_program
expect_stop_box "'CARD: INVALID DATA FILE: BAD JOURNAL'"
expect_kept "start-up"
pass "a journal that would empty the file: refused by check, rebuild and start-up, both files kept"

# ---- A journal with more records than it holds.
journal 1000000 "$pages" 1
keep_copies
command_line check
[ $? = 1 ] || fail "check with a journal of too many records did not fail"
expect_kept "check"
start_program
expect_stop_box "'CARD: INVALID DATA FILE: BAD JOURNAL'"
expect_kept "start-up"
pass "a journal of more records than it holds: refused, both files kept"

# ---- A journal that fits: an interrupted change, which check leaves alone
# and start-up finishes.
journal 0 "$pages"
keep_copies
command_line check
[ $? = 1 ] || fail "check with an interrupted change did not exit 1"
grep -F -q "an interrupted change awaits recovery" "$WORK/err" || fail "check did not say: $(cat "$WORK/err")"
expect_kept "check"
start_program
wait_main_menu
keys Escape
wait_exit 0
[ -s "$WORK/CARD.DAT-journal" ] && fail "start-up did not finish the interrupted change"
command_line check
[ $? = 0 ] || fail "the file is not whole after the interrupted change was finished: $(cat "$WORK/out")"
pass "an interrupted change: check only tells, start-up finishes it"

# ---- A FIFO journal: named, never waited for.
fresh 3
mkfifo "$WORK/CARD.DAT-journal"
command_line check
rc=$?
[ "$rc" = 1 ] || fail "check beside a FIFO journal: exit status $rc, expected 1"
grep -F -q "CARD.DAT-journal is a FIFO" "$WORK/err" || fail "check did not name the FIFO: $(cat "$WORK/err")"
command_line export "$WORK/out.csv"
[ $? = 124 ] && fail "export waited on the FIFO journal"
start_program
expect_stop_box "'CARD: ACCESS DENIED: JOURNAL IS A FIFO'"
[ -p "$WORK/CARD.DAT-journal" ] || fail "the FIFO journal is gone"
pass "a FIFO journal: check and start-up name it, nothing waits"

# ---- A FIFO card file.
fresh -1
mkfifo "$WORK/CARD.DAT"
start_program
expect_stop_box "'CARD: ACCESS DENIED: A FIFO'"
pass "a FIFO card file: the stop box names it"

# ---- A link to nothing, into a missing directory: the create fails with
# the reason, and the link stays.
fresh -1
ln -s gone/CARD.DAT "$WORK/CARD.DAT"
start_program
expect_stop_box "'CARD: PATH NOT FOUND'"
[ -L "$WORK/CARD.DAT" ] || fail "the link CARD.DAT was removed"
pass "a link into a missing directory: the stop box, the link kept"

# ---- A directory nobody may write, with no card file in it.
fresh -1
mkdir "$WORK/sealed"
chmod 555 "$WORK/sealed"
REAL_PROGRAM=$PROGRAM
printf 'cd "%s/sealed" || exit 1\nexec "%s" "$@"\n' "$WORK" "$REAL_PROGRAM" > "$WORK/in_sealed.sh"
chmod +x "$WORK/in_sealed.sh"
PROGRAM=$WORK/in_sealed.sh
start_program
expect_stop_box "'CARD: ACCESS DENIED'"
PROGRAM=$REAL_PROGRAM
[ -e "$WORK/sealed/CARD.DAT" ] && fail "a CARD.DAT was left in the directory nobody may write"
pass "a directory nobody may write: the stop box with the reason, no main menu"

# ---- A key index declared UNIQUE: the refusal, not a stop.
fresh 5
"$MAKE_CARDS" --sql "$WORK/CARD.DAT" \
  "DROP INDEX card_by_name; CREATE UNIQUE INDEX card_by_name ON card(k2, rn) WHERE k2 IS NOT NULL" ||
  fail "could not change the index"
start_program
expect_stop_box "'CARD: INVALID KEY FILE'"
[ -e "$WORK/CARD.ERR" ] && fail "an error was logged: $(cat "$WORK/CARD.ERR")"
pass "a UNIQUE key index: refused with INVALID KEY FILE, exit status 0"

# ---- A file-size limit is a full disk, at every size tried.
fresh 1
awk 'BEGIN { print "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE"
             for (i = 0; i < 20000; i++) printf "Golf,Player %d,Team %d,P,1990,B%d,1.00\n", i, i, i }' \
  > "$WORK/big.csv"
cp "$WORK/CARD.DAT" "$WORK/one.dat"
for blocks in 100 120 160 200 300 400 600 800 1200 1600; do
  cp "$WORK/one.dat" "$WORK/CARD.DAT"
  rm -f "$WORK/CARD.DAT-journal"
  (cd "$WORK" && ulimit -f "$blocks" && exec "$PROGRAM" import big.csv > "$WORK/out" 2> "$WORK/err")
  grep -F -q "39 DISK FULL" "$WORK/err" || fail "ulimit -f $blocks: not a full disk: $(tail -2 "$WORK/err")"
  grep -F -q "WRITE FAULT" "$WORK/err" && fail "ulimit -f $blocks: a write fault"
done
pass "a file-size limit: DISK FULL at every limit tried"

# ---- Another program writes the file without a lock while the program has
# it open: the next write stops and says so, writing nothing.
fresh 5
start_program
wait_main_menu
keys Enter
wait_until "the browse by sport" has_at 2 32 "Show Card By Sport"
"$MAKE_CARDS" --sql "$WORK/CARD.DAT" "INSERT INTO card(recno, rec) VALUES (50, zeroblob(60))" ||
  fail "the other program could not write"
cp "$WORK/CARD.DAT" "$WORK/changed.dat"
add_a_card
wait_for "FILE CHANGED BY ANOTHER PROGRAM"
shows "ERROR IN ADD" || fail "the halt does not name ADD"
keys Enter
wait_exit 255
grep -F -q "ERROR IN ADD: 34 FILE CHANGED BY ANOTHER PROGRAM" "$WORK/CARD.ERR" || fail "not in the error log"
cmp -s "$WORK/CARD.DAT" "$WORK/changed.dat" || fail "the program wrote over the other program's change"
pass "another program's write: the next ADD stops with 34 FILE CHANGED BY ANOTHER PROGRAM, nothing written"

# ---- The disk fails after a change was committed (the sync of the emptied
# journal, through a preloaded library): the program says the change was
# written but may not be kept, and the change is in the file.
FAIL_SYNC=${4:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS FAIL_SYNC_LIBRARY}
case $FAIL_SYNC in /*) ;; *) FAIL_SYNC=$(pwd)/$FAIL_SYNC ;; esac
# A sanitizer build's runtime must come first among the preloaded libraries.
ASAN_RUNTIME=$(ldd "$PROGRAM" 2>/dev/null | awk '/libasan/ { print $3 }')
FAIL_SYNC="${ASAN_RUNTIME:+$ASAN_RUNTIME:}$FAIL_SYNC"
fresh 3
printf 'SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\nGolf,One,,,1990,,1.00\nGolf,Two,,,1991,,2.00\n' > "$WORK/two.csv"
(cd "$WORK" && LD_PRELOAD="$FAIL_SYNC" exec timeout 20 "$PROGRAM" import two.csv > "$WORK/out" 2> "$WORK/err")
rc=$?
[ "$rc" = 1 ] || fail "import with the sync failing after the commit: exit status $rc, expected 1"
grep -F -q "grandstand: CARD: WRITTEN, MAY NOT BE DURABLE: the file holds 5 cards now; check it before repeating the change" \
  "$WORK/err" || fail "the import did not say what is true: $(cat "$WORK/err")"
command_line export "$WORK/now.csv"
[ "$(grep -c . "$WORK/now.csv")" = 6 ] || fail "the 2 cards are not in the file: $(cat "$WORK/now.csv")"
pass "an import the disk fails after its commit: written, may not be durable, 5 cards in the file"

fresh 3
PROGRAM_ENV="LD_PRELOAD=$FAIL_SYNC"
start_program
PROGRAM_ENV=
wait_main_menu
keys Enter
wait_until "the browse by sport" has_at 2 32 "Show Card By Sport"
add_a_card
wait_for "WRITTEN, MAY NOT BE DURABLE"
shows "ERROR IN ADD" || fail "the halt does not name ADD"
# The report may fill the window more than once: a key for each page.
next_page_until_ended() { program_ended || { keys Enter; false; }; }
wait_until "the halt to end the program" next_page_until_ended
wait_exit 255
grep -F -q "ERROR IN ADD: 31 WRITTEN, MAY NOT BE DURABLE" "$WORK/CARD.ERR" || fail "not in the error log"
command_line export "$WORK/now.csv"
grep -F -q "Mickey Mantle" "$WORK/now.csv" || fail "the card is not in the file"
pass "an ADD the disk fails after its commit: the halt says written, may not be durable; the card is in the file"
