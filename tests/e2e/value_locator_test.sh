# The locator of the browse by value reads what is typed as one number with
# an optional sign right before its digits: "-5" finds the first card of
# -5.00 or more, "+5" the first of 5.00 or more, and in "5-" the minus ends
# the number, so it finds 5.00 or more too.
. "$(dirname "$0")/lib.sh"

HEADER='SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE'
{
  printf '%s\r\n' "$HEADER"
  printf 'Seven,A,,,,,-7.00\r\nFive,B,,,,,-5.00\r\nTwo,C,,,,,-2.00\r\nThree,D,,,,,3.00\r\nEight,E,,,,,8.00\r\n'
} > "$WORK/values.csv"
(cd "$WORK" && "$PROGRAM" import values.csv > "$WORK/out" 2> "$WORK/err") || fail "import: $(cat "$WORK/err")"

# The bar (white on black) on display row ROW, over the card whose value
# column shows VALUE.
bar_on() {  # ROW VALUE
  screen_colours | sed -n "${1}p" | grep -F -q -- "$(printf '\033[37m\033[40m') $2"
}
locator_shows() { [ "$(at 4 42 "      ")" = "$1" ]; }

start_program
wait_main_menu
i=0
while [ "$i" -lt 6 ]; do keys Down; i=$((i + 1)); done
wait_highlighted "Show Card By Value"
keys Enter
wait_at 2 32 "Show Card By Value"
expect_at 6 6 " -7.00"
expect_at 7 6 " -5.00"
expect_at 10 6 "  8.00"

# Each text typed from an empty locator, the bar on the card it finds.
while read -r typed row value; do
  keys C-PgUp
  wait_until "the locator empty and the bar on row 6" bar_on 6 " -7.00"
  wait_until "the locator empty" locator_shows "      "
  keys -l -- "$typed"
  wait_until "the locator showing $typed" locator_shows "$(printf '%-6s' "$typed")"
  wait_until "\"$typed\" to put the bar on $value (row $row)" bar_on "$row" "$(printf '%6s' "$value")"
  pass "\"$typed\" in the value locator finds $value"
done <<'CASES'
-5 7 -5.00
-2.5 8 -2.00
+5 10 8.00
5- 10 8.00
- 9 3.00
CASES

keys C-Escape
wait_highlighted "Show Card By Value"
keys C-Escape
wait_exit 0
