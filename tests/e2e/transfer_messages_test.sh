# What the subcommands say when something is wrong, as a user at the shell
# meets it: check and rebuild beside the running program name the lock in
# the program's words alone; a wrong export argument is named before the
# line that points to --help; a NAME far too long is told with its own
# length; a header with a typing slip adds nothing and names the field
# meant, unless the column is to be ignored.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
"$MAKE_CARDS" "$WORK" 2 || fail "could not make the card file"

# A subcommand in $WORK, its output in $WORK/out and $WORK/err; sets $rc.
sub() {
  (cd "$WORK" && "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err")
  rc=$?
}

# The subcommand's standard error is exactly TEXT (one line or more).
expect_err() {
  [ "$(cat "$WORK/err")" = "$1" ] || fail "$2 said: $(cat "$WORK/err")"
}

# ---- Beside the running program.
start_program
wait_main_menu
for command in check rebuild; do
  sub $command
  [ "$rc" = 1 ] || fail "$command beside the program: exit status $rc, expected 1"
  expect_err "grandstand $command: CARD.DAT: FILE IS ALREADY LOCKED" "$command beside the program"
done
expect_running
keys Escape
wait_exit 0
pass "check and rebuild beside the program say FILE IS ALREADY LOCKED and no more"

# ---- Wrong export arguments: the line that says what is wrong, then the one
# that points to --help.
echo 'grandstand: "grandstand --help" lists every command and option' > "$WORK/hint"
sub export --by sports
[ "$rc" = 2 ] || fail "export --by sports: exit status $rc, expected 2"
[ "$(head -n 1 "$WORK/err")" = "grandstand export: --by sports: no such field; FIELD is one of SPORT, NAME, TEAM, POSITION, YEAR, BRAND, VALUE" ] ||
  fail "export --by sports said: $(head -n 1 "$WORK/err")"
tail -n +2 "$WORK/err" | cmp -s - "$WORK/hint" || fail "export --by sports: the line to --help does not follow"
sub export a.csv b.csv
[ "$rc" = 2 ] || fail "export a.csv b.csv: exit status $rc, expected 2"
[ "$(head -n 1 "$WORK/err")" = "grandstand export: two files named, a.csv and b.csv; export writes one" ] ||
  fail "export a.csv b.csv said: $(head -n 1 "$WORK/err")"
tail -n +2 "$WORK/err" | cmp -s - "$WORK/hint" || fail "export a.csv b.csv: the line to --help does not follow"
[ -e "$WORK/a.csv" ] && fail "export a.csv b.csv wrote a.csv"
pass "a wrong export argument is named before the line to --help"

# ---- A NAME of 5000 characters.
sub export before.csv
awk 'BEGIN { name = ""; for (i = 0; i < 5000; i++) name = name "x"
  printf "SPORT,NAME,TEAM\r\nGolf,%s,Tour\r\n", name }' > "$WORK/long.csv"
sub import long.csv
[ "$rc" = 1 ] || fail "import of a long NAME: exit status $rc, expected 1"
expect_err "grandstand: long.csv, line 2, column 2 (NAME): 5000 characters, NAME holds 20
grandstand: long.csv: 1 bad row; no card added" "import of a long NAME"
pass "a NAME of 5000 characters is told as 5000 characters"

# ---- A header with SPORTS for SPORT.
printf 'SPORTS,NAME,TEAM\r\nGolf,Amy Alcott,Tour\r\n' > "$WORK/typo.csv"
sub import typo.csv
[ "$rc" = 1 ] || fail "import with SPORTS: exit status $rc, expected 1"
expect_err 'grandstand: typo.csv, line 1, column 1: "SPORTS" is not a card field; the nearest is SPORT
grandstand: typo.csv: no card added; to import without such a column give --ignore-column NAME, or --ignore-unknown-columns for all of them' \
  "import with SPORTS"
[ -s "$WORK/out" ] && fail "import with SPORTS wrote: $(cat "$WORK/out")"
sub export after.csv
cmp -s "$WORK/before.csv" "$WORK/after.csv" || fail "import with SPORTS changed the collection"
for way in "--ignore-column sports" --ignore-unknown-columns; do
  # shellcheck disable=SC2086 # the option and its argument are two words
  sub import typo.csv $way
  [ "$rc" = 0 ] || fail "import typo.csv $way: exit status $rc: $(cat "$WORK/err")"
  expect_err 'grandstand: typo.csv: column 1 "SPORTS" is not a card field; it is ignored' "import typo.csv $way"
  [ "$(cat "$WORK/out")" = "1 card added" ] || fail "import typo.csv $way wrote: $(cat "$WORK/out")"
done
sub export after.csv
{ cat "$WORK/before.csv"; printf ',Amy Alcott,Tour,,,,\r\n,Amy Alcott,Tour,,,,\r\n'; } > "$WORK/expected.csv"
cmp -s "$WORK/expected.csv" "$WORK/after.csv" || fail "after the imports with the column ignored: $(cat "$WORK/after.csv")"
pass "a header typo adds nothing and names SPORT, unless the column is to be ignored"
