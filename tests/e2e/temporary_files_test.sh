# The files the program makes for itself, against names planted beside
# them: a pdf: document is written under a name of its own, so a link named
# PATH.partial (to the card file, a symbolic or a hard one) is never written
# through; a report to a directory that is killed half-way leaves nothing
# under its final name, only its temporary file, which the next report
# there removes (but not one whose writer still holds it, nor a link); the
# rebuild makes its fresh file in a directory of its own, so links planted
# at the names it once used stay as they are.
. "$(dirname "$0")/lib.sh"
MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}

command -v pdfinfo >/dev/null 2>&1 || fail "pdfinfo (poppler-utils) is not installed"
command -v flock >/dev/null 2>&1 || fail "flock (util-linux) is not installed"

end_program_from_reports_menu() {
  keys Escape
  wait_highlighted "Print Reports"
  send_bytes 1d
  wait_exit 0
}
is_pdf() { [ -f "$1" ] && pdfinfo "$1" >/dev/null 2>&1; }

"$MAKE_CARDS" "$WORK" 200 || fail "could not make the card file"
cp "$WORK/CARD.DAT" "$WORK/card.before"

# ---- pdf:r.pdf with r.pdf.partial planted as a link to the card file.
for link in symbolic hard; do
  rm -f "$WORK/r.pdf" "$WORK/r.pdf.partial"
  if [ "$link" = symbolic ]; then ln -s CARD.DAT "$WORK/r.pdf.partial"; else ln "$WORK/CARD.DAT" "$WORK/r.pdf.partial"; fi
  PROGRAM_ENV="GRANDSTAND_PRINTER=pdf:r.pdf"
  open_reports_menu
  keys Enter
  wait_until "the sport report in r.pdf" is_pdf "$WORK/r.pdf"
  wait_reports_menu
  end_program_from_reports_menu
  cmp -s "$WORK/CARD.DAT" "$WORK/card.before" || fail "$link link: the card file changed"
  [ "$link" = hard ] || [ -L "$WORK/r.pdf.partial" ] || fail "$link link: the planted link is gone"
  [ "$link" = symbolic ] || cmp -s "$WORK/r.pdf.partial" "$WORK/card.before" || fail "$link link: the planted name changed"
  head -c 5 "$WORK/r.pdf" | grep -q '^%PDF-' || fail "$link link: r.pdf is no PDF"
  left=$(cd "$WORK" && ls -A | grep 'r\.pdf' | grep -v '^r\.pdf$' | grep -v '^r\.pdf\.partial$')
  [ -z "$left" ] || fail "$link link: files left beside r.pdf: $left"
done
(cd "$WORK" && "$PROGRAM" check > out 2> err) || fail "check after the reports: $(cat "$WORK/out" "$WORK/err")"
whole_pdf=$(wc -c < "$WORK/r.pdf")
rm -f "$WORK/r.pdf" "$WORK/r.pdf.partial"
pass "a link to the card file at r.pdf.partial, symbolic or hard, is never written through: CARD.DAT as it was, r.pdf a PDF"

# ---- A report to a directory killed while it is written (the disk full
# under it, part of the report written: the Printer Error window waits),
# for both kinds of file (the PDF one byte short of the whole document).
DIR=$WORK/reports
mkdir "$DIR" || fail "could not make $DIR"
# Nothing but temporary files in $DIR: hidden, naming the report, .partial.
temporaries() { (cd "$DIR" && ls -A | grep '^\.sport-[0-9-]*\.\(txt\|pdf\)\.[A-Za-z0-9]*\.partial$'); }
for kind in file pdf; do
  if [ "$kind" = file ]; then limit=4096; else limit=$((whole_pdf - 1)); fi
  cat > "$WORK/limited.sh" <<EOF
cd "$WORK" || exit 1
ulimit -c 0
stty -g > before.stty
trap '' XFSZ
GRANDSTAND_PRINTER=$kind:$DIR/ prlimit --fsize=$limit:unlimited sh -c 'echo \$\$ > pid; exec "\$0" 2> stderr' "$PROGRAM"
echo \$? > rc
stty -g > after.stty
exec sleep 600
EOF
  rm -f "$WORK/rc" "$WORK/pid"
  start_session "sh $WORK/limited.sh 2> $WORK/run.err"
  wait_main_menu
  choose_reports_menu
  keys Enter
  wait_for "Abort, Retry, Ignore, Fail?"
  kill -9 "$(cat "$WORK/pid")"
  wait_until "the killed program to end" program_ended
  names=$(cd "$DIR" && ls -A)
  [ "$(printf '%s\n' "$names" | wc -l)" -eq 1 ] && [ "$(temporaries)" = "$names" ] ||
    fail "$kind: the killed report left: $names"
  [ "$(wc -c < "$DIR/$names")" -gt 0 ] || fail "$kind: the temporary file holds nothing"
  killed=$names
  pass "$kind:DIR/ killed half-way: nothing under a report's name, only $killed"
done

# A temporary file of the pattern whose writer holds it, and a link of the
# pattern, stay; the killed ones go with the next report.
held=.sport-2026-01-01-0000.txt.AAAAAAAAAAAA.partial
linked=.sport-2026-01-01-0000.pdf.BBBBBBBBBBBB.partial
printf 'being printed' > "$DIR/$held"
printf 'not a report' > "$WORK/victim"
ln -s ../victim "$DIR/$linked"
flock "$DIR/$held" sleep 600 > /dev/null 2>&1 &
holder=$!
trap 'kill "$holder" 2>/dev/null; cleanup' EXIT
wait_until "the lock on $held" sh -c "! flock -n '$DIR/$held' true"
PROGRAM_ENV="GRANDSTAND_PRINTER=file:$DIR/"
open_reports_menu
keys Enter
report_there() { ls "$DIR"/sport-*.txt >/dev/null 2>&1; }
wait_until "the sport report in DIR" report_there
wait_reports_menu
end_program_from_reports_menu
kill "$holder"
left=$(temporaries | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$held" "$linked" | sort | tr '\n' ' ')
[ "$left" = "$expected" ] || fail "the temporary files after the next report: $left (expected $expected)"
[ "$(cat "$DIR/$held")" = "being printed" ] || fail "the held temporary file changed"
[ -L "$DIR/$linked" ] && [ "$(cat "$WORK/victim")" = "not a report" ] || fail "the link of the pattern or its file changed"
[ "$(cd "$DIR" && ls | wc -l)" -eq 1 ] || fail "DIR holds other than the one report: $(cd "$DIR" && ls)"
pass "the next report removes the killed reports' files, not one whose writer holds it, nor a link"

# ---- The rebuild, with links planted at CARD.DAT.rebuilding and its journal.
printf 'precious' > "$WORK/precious"
printf 'journal' > "$WORK/journal-kept"
ln -s precious "$WORK/CARD.DAT.rebuilding"
ln -s journal-kept "$WORK/CARD.DAT.rebuilding-journal"
(cd "$WORK" && "$PROGRAM" rebuild > out 2> err)
rc=$?
[ "$rc" = 0 ] || fail "rebuild: exit status $rc: $(cat "$WORK/err")"
grep -q "^CARD.DAT: key files rebuilt from the card table: 200 cards kept; the old file is kept as .*CARD.DAT.bak\$" \
  "$WORK/out" || fail "rebuild said: $(cat "$WORK/out")"
[ -L "$WORK/CARD.DAT.rebuilding" ] && [ -L "$WORK/CARD.DAT.rebuilding-journal" ] || fail "a planted link is gone"
[ "$(cat "$WORK/precious")" = precious ] && [ "$(cat "$WORK/journal-kept")" = journal ] ||
  fail "a planted link's file changed"
(cd "$WORK" && "$PROGRAM" check > out 2> err) || fail "check after the rebuild: $(cat "$WORK/out" "$WORK/err")"
left=$(cd "$WORK" && ls -A | grep rebuilding | grep -v '^CARD\.DAT\.rebuilding\(-journal\)\?$')
[ -z "$left" ] || fail "the rebuild left: $left"
pass "the rebuild leaves links at its old names and their files as they were, and nothing of its own"
