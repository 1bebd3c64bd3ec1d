# The report by sport of one sport written four ways (BASEBALL, Baseball,
# BASEBALL, baseball), printed from the reports menu to a file: one group
# with one subtotal, byte for byte as the golden report.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
GOLDEN=$SOURCE_DIR/tests/reports/golden/sport-cases.txt
GRANDSTAND_PRINTER=file:$WORK/printed.txt
export GRANDSTAND_PRINTER

"$MAKE_CARDS" "$WORK" sport-cases || fail "could not make the card file"
expected=$(wc -c < "$GOLDEN")
printed_at_least() { [ -f "$WORK/printed.txt" ] && [ "$(wc -c < "$WORK/printed.txt")" -ge "$expected" ]; }

open_reports_menu
wait_highlighted "Print Card By Sport"
keys Enter
wait_until "the sport report to be printed" printed_at_least
wait_until "the reports menu again" reports_menu_shown
cmp "$GOLDEN" "$WORK/printed.txt" || fail "the report differs from $GOLDEN"
subtotals=$(grep -c '======' "$WORK/printed.txt")
[ "$subtotals" -eq 2 ] || fail "$subtotals total blocks printed, expected the one group's and the grand total"
pass "one sport in four cases prints as one group with one subtotal, byte for byte"
keys C-Escape
wait_highlighted "Print Reports"
keys C-Escape
wait_exit 0
