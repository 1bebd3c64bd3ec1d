# The files around the collection, met as a user meets them: a print
# destination or an export target that is one of the program's own files, a
# FIFO or a device where a file is expected, an export on a full disk, the
# device-error prompt on the final flush, a destination that does not read,
# text a spreadsheet would run.
. "$(dirname "$0")/lib.sh"

HEADER='SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE'

# A subcommand in $WORK, given at most 10 s; its output in $WORK/out and
# $WORK/err; sets $rc (124: it did not end in time).
sub() {
  (cd "$WORK" && timeout 10 "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err" < /dev/null)
  rc=$?
}

# The program started, its reports menu open, the first report chosen.
print_first_report() {
  open_reports_menu
  keys Enter
}
prompt_gone() { ! shows "Abort, Retry, Ignore, Fail?"; }
end_program_from_reports_menu() {
  keys Escape
  wait_highlighted "Print Reports"
  send_bytes 1d
  wait_exit 0
}

printf '%s\r\nBaseball,"Ruth, Babe",Yankees,OF,1933,Goudey,12.50\r\nGolf,Amy,,,,,-1.25\r\n' "$HEADER" > "$WORK/small.csv"
sub import small.csv
[ "$rc" = 0 ] || fail "import: exit status $rc: $(cat "$WORK/err")"
cp "$WORK/CARD.DAT" "$WORK/card.before"

# ---- The program's own files are no print destination and no export target.
ln -s CARD.DAT "$WORK/report.pdf"
ln "$WORK/CARD.DAT" "$WORK/hard.pdf"
ln -s CARD.ERR "$WORK/log.txt"
PROGRAM_ENV="GRANDSTAND_PRINTER=pdf:CARD.DAT"
start_program
wait_until "the program to refuse pdf:CARD.DAT" program_ended
wait_exit 1
[ "$(cat "$WORK/stderr")" = "grandstand: GRANDSTAND_PRINTER: pdf:CARD.DAT is the card file CARD.DAT; no report prints there" ] ||
  fail "pdf:CARD.DAT said: $(cat "$WORK/stderr")"
for given in "file:report.pdf" "pdf:$WORK/report.pdf" "pdf:hard.pdf" "file:log.txt" "file:CARD.ERR" "file:CARD.DAT-journal"; do
  sub --printer "$given"
  [ "$rc" = 2 ] || fail "--printer $given: exit status $rc, expected 2"
  head -n 1 "$WORK/err" | grep -q "^grandstand: --printer: $given is the \(card file CARD.DAT\|error log CARD.ERR\|card file's journal CARD.DAT-journal\); no report prints there\$" ||
    fail "--printer $given said: $(head -n 1 "$WORK/err")"
  [ "$(tail -n +2 "$WORK/err")" = 'grandstand: "grandstand --help" lists every command and option' ] ||
    fail "--printer $given: not the line to --help after it: $(tail -n +2 "$WORK/err")"
done
for target in report.pdf CARD.ERR CARD.DAT-journal; do
  sub export "$target"
  [ "$rc" = 1 ] || fail "export $target: exit status $rc, expected 1"
  grep -q "^grandstand: $target is the .*; nothing written\$" "$WORK/err" || fail "export $target said: $(cat "$WORK/err")"
done
cmp -s "$WORK/CARD.DAT" "$WORK/card.before" || fail "the card file changed"
[ -L "$WORK/report.pdf" ] || fail "the link to the card file is gone"
[ -e "$WORK/CARD.ERR" ] || [ -e "$WORK/CARD.DAT-journal" ] && fail "a refusal made a file"
rm "$WORK/report.pdf" "$WORK/hard.pdf" "$WORK/log.txt"
pass "pdf:CARD.DAT, a link to it, the error log and the journal are refused, the card file byte for byte as it was"

# ---- A FIFO or a device where a file is read.
mkfifo "$WORK/cards.fifo"
sub import cards.fifo
[ "$rc" = 1 ] || fail "import from a FIFO: exit status $rc, expected 1"
[ "$(cat "$WORK/err")" = "grandstand: cards.fifo is a FIFO, not a regular file; nothing imported" ] ||
  fail "import from a FIFO said: $(cat "$WORK/err")"
sub import /dev/null
[ "$(cat "$WORK/err")" = "grandstand: /dev/null is a character device, not a regular file; nothing imported" ] ||
  fail "import from /dev/null said: $(cat "$WORK/err")"
pass "an import from a FIFO or a device says what it is, without waiting"

# ---- Cells a spreadsheet would run: exported as text, imported back exactly.
mkdir "$WORK/sheet" "$WORK/again"
sed 's/$/\r/' > "$WORK/sheet/in.csv" <<'CSV'
SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE
=1+1,"=HYPERLINK(""x"")",-,,-5,,-1.25
@SUM(A1),+cmd,''=kept,,,,
CSV
sed 's/$/\r/' > "$WORK/sheet/expected.csv" <<'CSV'
SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE
'=1+1,"'=HYPERLINK(""x"")",'-,,-5,,-1.25
'@SUM(A1),'+cmd,''=kept,,,,
CSV
(cd "$WORK/sheet" && "$PROGRAM" import in.csv > /dev/null && "$PROGRAM" export out.csv) || fail "the formula cells: import or export failed"
cmp -s "$WORK/sheet/out.csv" "$WORK/sheet/expected.csv" || fail "the formula cells were exported as: $(cat "$WORK/sheet/out.csv")"
(cd "$WORK/again" && "$PROGRAM" import ../sheet/out.csv > /dev/null && "$PROGRAM" export out.csv) || fail "the export could not be imported"
cmp -s "$WORK/again/out.csv" "$WORK/sheet/out.csv" || fail "the round trip changed: $(cat "$WORK/again/out.csv")"
pass "text beginning with =, +, - or @ is exported with an apostrophe and imported back exactly"

# ---- Export: over a FIFO, over a device, on a full disk.
sub export
cp "$WORK/out" "$WORK/expected.csv"
sh -c "cat '$WORK/cards.fifo' > '$WORK/through.csv'" &
sub export cards.fifo
wait
[ "$rc" = 0 ] || fail "export to a FIFO: exit status $rc: $(cat "$WORK/err")"
cmp -s "$WORK/through.csv" "$WORK/expected.csv" || fail "the FIFO's reader did not get the export"
[ -p "$WORK/cards.fifo" ] || fail "the FIFO is gone after the export"
ln -s /dev/full "$WORK/full"
sub export full
[ "$rc" = 1 ] || fail "export to a full device: exit status $rc, expected 1"
[ "$(cat "$WORK/err")" = "grandstand: full: the cards could not all be written" ] || fail "export to a full device said: $(cat "$WORK/err")"
[ -L "$WORK/full" ] || fail "the device named as the export's file was removed"
# The disk holds 4 KB more for the export (SIGXFSZ ignored, as a full disk
# sends none); the old backup is longer than that.
awk -v header="$HEADER" 'BEGIN { print header; for (i = 1; i <= 400; i++) printf "Golf,Player %d,,,,,%d\r\n", i, i }' > "$WORK/many.csv"
sub import many.csv
[ "$rc" = 0 ] || fail "import of 400: exit status $rc"
sub export backup.csv
cp "$WORK/backup.csv" "$WORK/backup.before"
sub import small.csv
(cd "$WORK" && trap '' XFSZ && prlimit --fsize=4096 "$PROGRAM" export backup.csv > out 2> err)
rc=$?
[ "$rc" = 1 ] || fail "export on a full disk: exit status $rc, expected 1"
[ "$(cat "$WORK/err")" = "grandstand: backup.csv: the cards could not all be written" ] || fail "export on a full disk said: $(cat "$WORK/err")"
cmp -s "$WORK/backup.csv" "$WORK/backup.before" || fail "the old backup changed"
ls "$WORK" | grep -q '^backup\.csv\.' && fail "a temporary file was left: $(ls "$WORK")"
sub export backup.csv
[ "$rc" = 0 ] && [ "$(wc -l < "$WORK/backup.csv")" = 405 ] || fail "the export with room: exit $rc, $(wc -l < "$WORK/backup.csv") lines"
pass "an export to a FIFO is written through it, a device is never removed, a full disk leaves the old file as it was"

# ---- The error log is a FIFO: a fatal stop (Abort at the device-error
# prompt) still shows its report, and puts it on standard error.
mkfifo "$WORK/CARD.ERR"
PROGRAM_ENV="GRANDSTAND_PRINTER=file:$WORK/full"
print_first_report
wait_for "Abort, Retry, Ignore, Fail?"
keys a
wait_for "Program Halt"
wait_for "Press any key to continue"
keys Enter
wait_exit 255
grep -q "^grandstand: ERROR IN PRINT: $WORK/full: NO SPACE LEFT ON DEVICE.*\[not in the error log CARD.ERR: a FIFO\]\$" "$WORK/stderr" ||
  fail "the report is not on standard error: $(cat "$WORK/stderr")"
[ -p "$WORK/CARD.ERR" ] || fail "the FIFO error log was replaced"
rm "$WORK/CARD.ERR"
pass "a FIFO error log neither holds the stop up nor loses the report"

# ---- A pdf: destination that is a device: Esc at the prompt gives the
# report up, the device stays.
PROGRAM_ENV="GRANDSTAND_PRINTER=pdf:$WORK/full"
print_first_report
wait_for "Abort, Retry, Ignore, Fail?"
keys Escape
wait_until "the prompt to go" prompt_gone
[ -L "$WORK/full" ] || fail "the pdf: device was removed"
end_program_from_reports_menu
mkfifo "$WORK/nobody.pdf"
PROGRAM_ENV="GRANDSTAND_PRINTER=pdf:$WORK/nobody.pdf"
print_first_report
wait_for "Abort, Retry, Ignore, Fail?"
shows "nobody.pdf:" && shows "ADDRESS" || fail "the prompt does not name the FIFO nobody reads"
keys Escape
wait_until "the prompt to go" prompt_gone
[ -p "$WORK/nobody.pdf" ] || fail "the pdf: FIFO was removed"
end_program_from_reports_menu
pass "a pdf: device, or a FIFO nobody reads, is a fault at the prompt, given up there and not removed"

# ---- The final flush of a PDF fails (the disk holds one byte less than
# the document): Fail and Ignore keep what was written, Retry with room
# writes the document whole.
PROGRAM_ENV="GRANDSTAND_PRINTER=pdf:$WORK/whole.pdf"
print_first_report
wait_until "the whole PDF" test -s "$WORK/whole.pdf"
wait_reports_menu
end_program_from_reports_menu
whole=$(wc -c < "$WORK/whole.pdf")
# The program with the disk's room for it (its soft file-size limit, which
# the test lifts while it runs) and SIGXFSZ ignored, as a full disk sends none.
cat > "$WORK/limited.sh" <<EOF
cd "$WORK" || exit 1
ulimit -c 0
stty -g > before.stty
trap '' XFSZ
GRANDSTAND_PRINTER=pdf:$WORK/short.pdf prlimit --fsize=$((whole - 1)):unlimited sh -c 'echo \$\$ > pid; exec "\$0" 2> stderr' "$PROGRAM"
echo \$? > rc
stty -g > after.stty
exec sleep 600
EOF
for answer in f i r; do
  rm -f "$WORK/short.pdf" "$WORK/rc" "$WORK/pid"
  start_session "sh $WORK/limited.sh 2> $WORK/run.err"
  wait_main_menu
  choose_reports_menu
  keys Enter
  wait_for "Abort, Retry, Ignore, Fail?"
  shows "short.pdf:" && shows "FILE TOO LARGE" || fail "the prompt does not name the fault"
  [ "$answer" = r ] && { prlimit --pid "$(cat "$WORK/pid")" --fsize=unlimited:unlimited || fail "prlimit"; }
  keys "$answer"
  wait_until "the prompt to go" prompt_gone
  wait_until "answer $answer: the report kept" test -f "$WORK/short.pdf"
  head -c 5 "$WORK/short.pdf" | grep -q '^%PDF-' || fail "answer $answer: no PDF"
  if [ "$answer" = r ]; then
    cmp -s "$WORK/short.pdf" "$WORK/whole.pdf" || fail "Retry: the document is not whole"
  else
    [ "$(wc -c < "$WORK/short.pdf")" -lt "$whole" ] || fail "answer $answer: the failed write was counted as written"
  fi
  end_program_from_reports_menu
done
pass "Fail and Ignore on the final flush keep the report, Retry writes it whole"

# ---- A file: destination that takes no bytes (a FIFO whose reader never
# reads): while the write waits, Ctrl-C shows its box and Ctrl-Esc gives the
# report up.
sqlite3 "$WORK/CARD.DAT" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
  INSERT INTO card(recno, rec) SELECT i + 1000, CAST('Golf      ' || printf('%-20s', 'Player ' || i) || 'Team       P  '
    || X'002000' || 'Topps     ' || X'000100' AS BLOB) FROM n;
  DROP INDEX card_by_sport;" || fail "could not fill the card file"
mkfifo "$WORK/stuck"
sh -c "exec 3<> '$WORK/stuck'; exec sleep 600" > /dev/null 2>&1 &
holder=$!
trap 'kill "$holder" 2>/dev/null; cleanup' EXIT
# The program opens the FIFO without waiting for a reader: the holder has it open first.
wait_until "the holder to open the FIFO" sh -c "ls -l /proc/$holder/fd 2>/dev/null | grep -F -q -- '-> $WORK/stuck'"
PROGRAM_ENV="GRANDSTAND_PRINTER=file:$WORK/stuck"
open_reports_menu
pid=$(cat "$WORK/pid")
written() { awk '/^wchar:/ { print $2 }' "/proc/$pid/io"; }
# Once the pipe holds nearly all it can (64 KB) the write waits.
before=$(written)
keys Enter
wait_until "the pipe to be full" sh -c "[ \$(awk '/^wchar:/ { print \$2 }' /proc/$pid/io) -ge $((before + 60000)) ]"
send_bytes 03
wait_for "Ctrl-Break"
keys Enter
wait_until "the Ctrl-Break box to go" sh -c "! tmux -L $SOCKET capture-pane -p -t $SESSION | grep -q Ctrl-Break"
send_bytes 1d
wait_until "the report to be given up" sh -c "! ls -l /proc/$pid/fd | grep -q stuck"
expect_running
kill "$holder"
end_program_from_reports_menu
[ -p "$WORK/stuck" ] || fail "the FIFO is gone"
pass "a destination that does not read: Ctrl-C and Ctrl-Esc still act"
