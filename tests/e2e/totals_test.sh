# `grandstand totals` over a collection imported from CSV, against sums made
# here by awk from the collection's export and by the sqlite3 shell from the
# card file itself; and the lock it meets beside the program.
. "$(dirname "$0")/lib.sh"

HEADER='SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE'

sub() {
  (cd "$WORK" && "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err")
  rc=$?
}

# 3000 cards: sports in three spellings of each, some blank; values up to
# 999.99, some zero, a few negative, so that the sums pass 1000.00.
awk -v header="$HEADER" 'BEGIN {
  print header "\r"
  split("Baseball,BASEBALL,baseball,Golf,golf,,Hockey,HOCKEY", sports, ",")
  for (i = 1; i <= 3000; i++) {
    v = (i * 7919) % 100000
    if (i % 13 == 0) v = 0
    if (i % 29 == 0) v = -v
    printf "%s,Player %d,Team %d,P,%d,Brand,%s%d.%02d\r\n", sports[1 + i % 8], i, i % 7, 1900 + i % 5,
      v < 0 ? "-" : "", (v < 0 ? -v : v) / 100, (v < 0 ? -v : v) % 100
  }
}' > "$WORK/cards.csv"
sub import cards.csv
[ "$rc" = 0 ] || fail "import: exit status $rc: $(cat "$WORK/err")"
sub export all.csv
[ "$rc" = 0 ] || fail "export: exit status $rc"

# From the export (record-number order): per sport folded to capitals, the
# cards, the value in hundredths and the spelling of the first card; the
# blank sport last as an empty field.  Sorted as the key orders bytes.
awk -F, 'NR > 1 {
  sub(/\r$/, "")
  key = toupper($1)
  split($7, p, ".")
  neg = substr($7, 1, 1) == "-"
  whole = p[1] + 0; if (neg) whole = -whole
  cents = whole * 100 + (p[2] + 0); if (neg) cents = -cents
  if (!(key in count)) first[key] = $1
  count[key]++; sum[key] += cents
}
END {
  for (k in count) {
    s = sum[k]; sign = s < 0 ? "-" : ""; if (s < 0) s = -s
    printf "%s\t%s,%d,%s%d.%02d\r\n", (k == "" ? "~" : "!" k), first[k], count[k], sign, int(s / 100), s % 100
  }
}' "$WORK/all.csv" | LC_ALL=C sort | cut -f 2 > "$WORK/expected.rows"
{ printf 'SPORT,CARDS,VALUE\r\n'; cat "$WORK/expected.rows"; } > "$WORK/expected.csv"
sub totals --by sport --csv
[ "$rc" = 0 ] || fail "totals --by sport --csv: exit status $rc: $(cat "$WORK/err")"
cmp -s "$WORK/out" "$WORK/expected.csv" ||
  fail "totals --by sport --csv differs from awk's sums: $(diff "$WORK/expected.csv" "$WORK/out")"
[ "$(wc -l < "$WORK/out")" -eq 5 ] || fail "expected four groups and the blank sport"
pass "totals --by sport --csv: the groups as awk adds up the export"

# The whole, and the groups of the year, from the card file by sqlite3:
# k7 holds VALUE in hundredths (NULL when zero), k5 YEAR.
whole=$(sqlite3 "$WORK/CARD.DAT" "SELECT count(*) || ' ' || printf('%.2f', coalesce(sum(k7), 0) / 100.0) FROM card")
sub totals
[ "$rc" = 0 ] || fail "totals: exit status $rc"
got=$(sed -n 2p "$WORK/out" | awk '{ print $1 " " $2 }')
[ "$got" = "$whole" ] || fail "totals gives \"$got\", sqlite3 \"$whole\""
[ "$(sed -n 1p "$WORK/out" | tr -s ' ')" = "CARDS VALUE" ] || fail "the heading: $(sed -n 1p "$WORK/out")"
sqlite3 -separator ' ' "$WORK/CARD.DAT" \
  "SELECT k5, count(*), printf('%.2f', coalesce(sum(k7), 0) / 100.0) FROM card WHERE k5 IS NOT NULL GROUP BY k5 ORDER BY k5" \
  > "$WORK/years.expected"
echo "TOTAL $whole" >> "$WORK/years.expected"
sub totals --by YEAR
[ "$rc" = 0 ] || fail "totals --by YEAR: exit status $rc"
sed 1d "$WORK/out" | tr -s ' ' | sed 's/^ //' > "$WORK/years.got"
cmp -s "$WORK/years.got" "$WORK/years.expected" ||
  fail "totals --by YEAR differs from sqlite3: $(diff "$WORK/years.expected" "$WORK/years.got")"
case $whole in *[0-9][0-9][0-9][0-9].[0-9][0-9]) ;; *) fail "the sum $whole does not pass 1000.00" ;; esac
pass "totals and totals --by YEAR: the sums sqlite3 makes of the card file, every digit"

sub totals --by sports
[ "$rc" = 2 ] || fail "totals --by sports: exit status $rc, expected 2"
[ "$(sed -n 1p "$WORK/err")" = "grandstand totals: --by sports: no such field; FIELD is one of SPORT, NAME, TEAM, POSITION, YEAR, BRAND, VALUE" ] ||
  fail "totals --by sports said: $(sed -n 1p "$WORK/err")"
pass "totals --by sports names the seven fields, exit status 2"

start_program
wait_main_menu
sub totals
[ "$rc" = 1 ] || fail "totals beside the program: exit status $rc, expected 1"
[ "$(cat "$WORK/err")" = "grandstand: CARD: FILE IS ALREADY LOCKED" ] || fail "totals beside the program said: $(cat "$WORK/err")"
[ -s "$WORK/out" ] && fail "totals beside the program wrote: $(cat "$WORK/out")"
keys Escape
wait_exit 0
pass "totals meets FILE IS ALREADY LOCKED while the program runs"

# Texts a spreadsheet would run as formulas, as group cells: `totals --csv`
# writes each as the export writes the same field, byte for byte (the
# apostrophe, the quotes), and a number stays a number.  Each row of the
# table, in the order of the NAME key: the NAME as the import file gives it
# (a CSV cell; the import takes one apostrophe off a formula text), then the
# cell both must write.
mkdir "$WORK/formulas"
cat > "$WORK/formula_cases" <<'CASES'
''=x	''=x
+1	'+1
-x	'-x
"=1,2"	"'=1,2"
"=HYPERLINK(""//x.io"")"	"'=HYPERLINK(""//x.io"")"
=SUM(A1)	'=SUM(A1)
@x	'@x
Plain	Plain
CASES
{ printf 'NAME,VALUE\r\n'; cut -f 1 "$WORK/formula_cases" | sed 's/$/,\r/'; printf ',-1.25\r\n,5.00\r\n'; } \
  > "$WORK/formulas.csv"
sub -C formulas import formulas.csv
[ "$rc" = 0 ] || fail "import of the formula texts: exit status $rc: $(cat "$WORK/err")"
cut -f 2 "$WORK/formula_cases" > "$WORK/formula_cells.expected"
sub -C formulas totals --by name --csv
[ "$rc" = 0 ] || fail "totals --by name --csv: exit status $rc: $(cat "$WORK/err")"
[ "$(sed -n 1p "$WORK/out")" = "$(printf 'NAME,CARDS,VALUE\r')" ] || fail "the heading: $(sed -n 1p "$WORK/out")"
[ "$(tail -n 1 "$WORK/out")" = "$(printf ',2,3.75\r')" ] || fail "the cards without a NAME: $(tail -n 1 "$WORK/out")"
sed '1d;$d' "$WORK/out" | sed 's/,1,0\.00\r$//' > "$WORK/formula_cells.totals"
sub -C formulas export --by name
[ "$rc" = 0 ] || fail "export --by name: exit status $rc: $(cat "$WORK/err")"
# A card with only its NAME: ",CELL,,,,," and CRLF.
sed -n '2,9p' "$WORK/out" | sed 's/^,//; s/,,,,,\r$//' > "$WORK/formula_cells.export"
cmp -s "$WORK/formula_cells.export" "$WORK/formula_cells.expected" ||
  fail "the export's cells differ from the table: $(diff "$WORK/formula_cells.expected" "$WORK/formula_cells.export")"
cmp -s "$WORK/formula_cells.totals" "$WORK/formula_cells.export" ||
  fail "totals --csv writes other cells than the export: $(diff "$WORK/formula_cells.export" "$WORK/formula_cells.totals")"
# The values as numbers: -1.25 without an apostrophe, in both.
sub -C formulas totals --by value --csv
[ "$(sed -n 2,3p "$WORK/out")" = "$(printf -- '-1.25,1,-1.25\r\n5.00,1,5.00\r')" ] ||
  fail "totals --by value --csv: $(cat "$WORK/out")"
sub -C formulas export --by value
[ "$(sed -n 2,3p "$WORK/out")" = "$(printf ',,,,,,-1.25\r\n,,,,,,5.00\r')" ] || fail "export --by value: $(cat "$WORK/out")"
pass "totals --csv writes formula texts as the export does (the apostrophe, the quotes), numbers as numbers"
