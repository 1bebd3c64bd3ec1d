# What an import says of the files and the texts a collector gives it, as a
# user at the shell meets it, and what the collection holds after each: a
# column far from every field lists the fields; the card file itself and a
# file that is not text are named so; a letter written with its accent apart
# (as macOS writes it) is taken; a character that the card's character set
# lacks is refused in the collector's words, or with --transliterate stored
# as its nearest form and told.
. "$(dirname "$0")/lib.sh"

MAKE_CARDS=${3:?usage: sh SCRIPT PROGRAM SOURCE_DIR MAKE_CARDS}
"$MAKE_CARDS" "$WORK" 2 || fail "could not make the card file"

# A subcommand in $WORK, its output in $WORK/out and $WORK/err; sets $rc.
sub() {
  (cd "$WORK" && "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err")
  rc=$?
}

sub export expected.csv
[ "$rc" = 0 ] || fail "the first export: exit status $rc: $(cat "$WORK/err")"

# import_case WHAT STATUS OUT ERR ROW ARGUMENT...: the import with these
# arguments ends with STATUS, writes exactly OUT and ERR (each "" or lines
# without their last line end), and the collection then holds exactly what
# it held before and the card of ROW (as an export writes it, without its
# CRLF; "" for none).
import_case() {
  what=$1 status=$2 said_out=$3 said_err=$4 row=$5
  shift 5
  sub import "$@"
  [ "$rc" = "$status" ] || fail "$what: exit status $rc, expected $status; it said: $(cat "$WORK/err")"
  [ "$(cat "$WORK/out")" = "$said_out" ] || fail "$what wrote: $(cat "$WORK/out")"
  [ "$(cat "$WORK/err")" = "$said_err" ] || fail "$what said: $(cat "$WORK/err")"
  [ -z "$row" ] || printf '%s\r\n' "$row" >> "$WORK/expected.csv"
  sub export after.csv
  [ "$rc" = 0 ] || fail "$what: the export after it: exit status $rc: $(cat "$WORK/err")"
  cmp -s "$WORK/expected.csv" "$WORK/after.csv" || fail "$what: the collection holds: $(cat "$WORK/after.csv")"
  pass "$what"
}

HOW='grandstand: notes.csv: no card added; to import without such a column give --ignore-column NAME, or --ignore-unknown-columns for all of them'

printf 'SPORT,NAME,Notes\r\nGolf,Amy Alcott,mint\r\n' > "$WORK/notes.csv"
import_case "a column Notes lists the fields" 1 "" \
  'grandstand: notes.csv, line 1, column 3: "Notes" is not a card field; the fields are SPORT, NAME, TEAM, POSITION, YEAR, BRAND, VALUE
'"$HOW" "" notes.csv

import_case "the card file itself is named so" 1 "" \
  "grandstand: CARD.DAT is the card file itself; nothing imported" "" CARD.DAT

# A spreadsheet's own file: a ZIP archive, which begins with NUL bytes.
printf 'PK\003\004\024\000\000\000\010\000SPORT,NAME\r\n' > "$WORK/cards.xlsx"
import_case "a file that is not text is named so" 1 "" \
  "grandstand: cards.xlsx is not a text file; nothing imported" "" cards.xlsx

# The same sheet saved as "Unicode text": UTF-16, its byte-order mark first.
printf '\377\376S\000P\000O\000R\000T\000\r\000\n\000' > "$WORK/cards.txt"
import_case "a file in UTF-16 is named so" 1 "" \
  "grandstand: cards.txt is text in UTF-16; save it as CSV in UTF-8 to import it" "" cards.txt

# René as macOS writes it: e and the combining acute U+0301.
printf 'SPORT,NAME,TEAM\r\nHockey,Rene\314\201 Robert,Sabres\r\n' > "$WORK/rene.csv"
import_case "a letter with its accent apart is taken as one" 0 "1 card added" "" \
  "$(printf 'Hockey,Ren\303\251 Robert,Sabres,,,,')" rene.csv

printf 'SPORT,NAME,TEAM\r\nHockey,Pavel Bure\305\241,Canucks\r\n' > "$WORK/bure.csv"
import_case "a letter the character set lacks is refused, and --transliterate offered" 1 "" \
  "$(printf 'grandstand: bure.csv, line 2, column 2 (NAME): \305\241 cannot be stored: the card'"'"'s character set has no such letter')
grandstand: bure.csv: 1 bad row; no card added
grandstand: bure.csv: to store the nearest letter in place of a character that the card's character set lacks, give --transliterate" \
  "" bure.csv
import_case "with --transliterate it is stored as its nearest letter, and told" 0 "1 card added" \
  "$(printf 'grandstand: bure.csv, line 2, column 2 (NAME): "Pavel Bure\305\241" taken as "Pavel Bures"')" \
  "$(printf 'Hockey,Pavel Bures,Canucks,,,,')" bure.csv --transliterate

# A spreadsheet's smart quotes and dashes: “Rocket” Richard of O–Pee–Chee.
printf 'SPORT,NAME,BRAND\r\nHockey,\342\200\234Rocket\342\200\235 Richard,O\342\200\223Pee\342\200\223Chee\r\n' \
  > "$WORK/quotes.csv"
import_case "smart quotes and dashes are refused" 1 "" \
  "$(printf 'grandstand: quotes.csv, line 2, column 2 (NAME): \342\200\234 cannot be stored: the card'"'"'s character set has no such character
grandstand: quotes.csv, line 2, column 3 (BRAND): \342\200\223 cannot be stored: the card'"'"'s character set has no such character')
grandstand: quotes.csv: 1 bad row; no card added
grandstand: quotes.csv: to store the nearest letter in place of a character that the card's character set lacks, give --transliterate" \
  "" quotes.csv
import_case "with --transliterate smart quotes and dashes are stored plain, and told" 0 "1 card added" \
  "$(printf 'grandstand: quotes.csv, line 2, column 2 (NAME): "\342\200\234Rocket\342\200\235 Richard" taken as ""Rocket" Richard"
grandstand: quotes.csv, line 2, column 3 (BRAND): "O\342\200\223Pee\342\200\223Chee" taken as "O-Pee-Chee"')" \
  "$(printf 'Hockey,"""Rocket"" Richard",,,,O-Pee-Chee,')" quotes.csv --transliterate

# A character with no nearest form is refused with --transliterate too, and
# an ellipsis only where its three full stops fit.
printf 'SPORT,NAME,TEAM\r\nSoccer,Bj\303\270rn,\342\202\254\r\nGolf,Abcdefghijklmnopqr\342\200\246,\r\n' > "$WORK/none.csv"
import_case "with --transliterate a character without a nearest form is still refused" 1 "" \
  "$(printf 'grandstand: none.csv, line 2, column 2 (NAME): \303\270 cannot be stored: the card'"'"'s character set has no such letter
grandstand: none.csv, line 2, column 3 (TEAM): \342\202\254 cannot be stored: the card'"'"'s character set has no such character
grandstand: none.csv, line 3, column 2 (NAME): \342\200\246 stored as ... makes 21 characters, NAME holds 20')
grandstand: none.csv: 2 bad rows; no card added" "" none.csv --transliterate
