# Printing from the reports menu to a file: destination named by
# GRANDSTAND_PRINTER: each of the seven reports of an empty collection, byte
# for byte; then Ctrl-Esc while a report of 20,000 cards prints.
. "$(dirname "$0")/lib.sh"

GOLDEN=$SOURCE_DIR/tests/reports/golden
GRANDSTAND_PRINTER=file:$WORK/printed.txt
export GRANDSTAND_PRINTER

printed_size() { wc -c < "$WORK/printed.txt" 2>/dev/null || echo 0; }
printed_at_least() { [ "$(printed_size)" -ge "$1" ]; }


# ---- The seven reports of the empty collection, one after the other.
open_reports_menu
expected=0
: > "$WORK/expected.txt"
for report in sport name team position year brand value; do
  cat "$GOLDEN/empty-$report.txt" >> "$WORK/expected.txt"
  expected=$(wc -c < "$WORK/expected.txt")
  keys Enter
  wait_until "the $report report to be printed" printed_at_least "$expected"
  wait_reports_menu
  keys Down
done
cmp "$WORK/expected.txt" "$WORK/printed.txt" || fail "the printed bytes differ from the seven empty reports"
wait_highlighted "Quit"
expect_at 6 53 "Print Card By Sport"
pass "each report of the menu is appended to the file, and the menu stays as it was"
keys Enter
wait_highlighted "Print Reports"
keys Q
wait_highlighted "Quit"
keys Enter
wait_exit 0

# ---- Ctrl-Esc while a long report prints: 20,000 cards put in with the
# sqlite3 shell, their keys made by the program's rebuild of a missing index.
command -v sqlite3 >/dev/null 2>&1 || fail "sqlite3 is not installed"
sqlite3 "$WORK/CARD.DAT" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
  INSERT INTO card(recno, rec) SELECT i, CAST('Golf      ' || printf('%-20s', 'Player ' || i) || 'Team       P  '
    || X'002000' || 'Topps     ' || X'000100' AS BLOB) FROM n;
  DROP INDEX card_by_name;" || fail "could not fill the card file"
rm -f "$WORK/printed.txt"
open_reports_menu
# Enter, Ctrl-] (Ctrl-Esc) and Down go to the terminal in one write, so
# that Ctrl-Esc is waiting when the report first looks at the keyboard,
# however fast it prints.  The report takes Ctrl-Esc and leaves Down, which
# the menu reads once the report has ended: the bar on the next item says
# that the stopped report is all in the file.
send_bytes 0d 1d 1b 5b 42
wait_highlighted "Print Card By Name"
wait_reports_menu
expect_running
printed=$(cat "$WORK/printed.txt" | tr -d '\r')
pages=$(printf '%s' "$printed" | tr -cd '\f' | wc -c)
[ "$pages" -ge 1 ] && [ "$pages" -lt 390 ] || fail "$pages pages printed, expected a report stopped early"
printf '%s' "$printed" | grep -q "PAGE *$pages\$" || fail "the last page is not footed with its number"
printf '%s' "$printed" | grep -q '20000.00\|\*\*\*\*\*\*' && fail "a total was printed after Ctrl-Esc"
tail -c 2 "$WORK/printed.txt" | od -An -c | grep -q '\\f  *\\r' || fail "the stopped report does not end with its form feed"
pass "Ctrl-Esc stops the report after $pages of its pages, footed, and the menu comes back"
keys Escape
wait_highlighted "Print Reports"
send_bytes 1d
wait_exit 0
expect_terminal_given_back
