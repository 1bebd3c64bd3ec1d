# The keys fold only the letters a to z: the teams {x, [x and Zx, added in
# that order, are three teams, listed and printed in the order of their
# bytes (Z, then [, then {), never {x folded onto [x.
. "$(dirname "$0")/lib.sh"

GRANDSTAND_PRINTER=file:$WORK/printed.txt
export GRANDSTAND_PRINTER

HEADER='SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE'
{
  printf '%s\r\n' "$HEADER"
  printf 'Curly,One,{x,,,,1.00\r\nSquare,Two,[x,,,,2.00\r\nLetter,Three,Zx,,,,3.00\r\n'
} > "$WORK/teams.csv"
(cd "$WORK" && "$PROGRAM" import teams.csv > "$WORK/out" 2> "$WORK/err") || fail "import: $(cat "$WORK/err")"

start_program
wait_main_menu
keys Down Down
wait_highlighted "Show Card By Team"
keys Enter
wait_at 2 33 "Show Card By Team"
expect_at 6 6 "Zx          Letter"
expect_at 7 6 "[x          Square"
expect_at 8 6 "{x          Curly"
pass "the team list: Zx, [x, {x"
keys C-Escape
wait_highlighted "Show Card By Team"

choose_reports_menu
keys Down Down
wait_highlighted "Print Card By Team"
keys Enter
# Printed once the grand total's block is there.
printed() { [ -f "$WORK/printed.txt" ] && [ "$(grep -c '======' "$WORK/printed.txt")" -ge 4 ]; }
wait_until "the team report to be printed" printed
wait_until "the reports menu again" reports_menu_shown
order=$(grep -o -e 'Letter' -e 'Square' -e 'Curly' "$WORK/printed.txt" | tr '\n' ' ')
[ "$order" = "Letter Square Curly " ] || fail "the team report prints the cards in the order $order"
subtotals=$(grep -c '======' "$WORK/printed.txt")
[ "$subtotals" -eq 4 ] || fail "$subtotals total blocks printed, expected one for each of the three teams and the grand total"
pass "the team report: Zx, [x, {x, each a group of its own"
keys C-Escape
wait_highlighted "Print Reports"
keys C-Escape
wait_exit 0
