# A mistyped command or option, as a user at the shell meets it: the word
# is named first, with the nearest command or option when one is near,
# then one line that points to --help, and the exit code is 2; a reason
# given for an option stays on an 80 x 25 screen; --help fits 80 columns.
. "$(dirname "$0")/lib.sh"

HINT='grandstand: "grandstand --help" lists every command and option'

sub() {
  (cd "$WORK" && "$PROGRAM" "$@" > "$WORK/out" 2> "$WORK/err")
  rc=$?
}

# ---- The table: the words given | the line that names what is wrong.
set -f
while IFS='|' read -r words said; do
  # shellcheck disable=SC2086 # the words are split at their spaces
  sub $words
  [ "$rc" = 2 ] || fail "$words: exit status $rc, expected 2"
  printf '%s\n%s\n' "$said" "$HINT" > "$WORK/expected"
  cmp -s "$WORK/err" "$WORK/expected" || fail "$words said: $(cat "$WORK/err")"
  [ -s "$WORK/out" ] && fail "$words wrote on standard output: $(cat "$WORK/out")"
done <<'TABLE'
total|grandstand: no command "total"; did you mean "totals"?
expot|grandstand: no command "expot"; did you mean "export"?
--printr x|grandstand: no option "--printr"; did you mean "--printer"?
--printr x totals|grandstand: no option "--printr"; did you mean "--printer"?
-x|grandstand: no option "-x"
xyzzy|grandstand: no command "xyzzy"
-C . rebuidl|grandstand: no command "rebuidl"; did you mean "rebuild"?
totals --cvs|grandstand totals: --cvs: no such option; did you mean "--csv"?
totals --sum|grandstand totals: --sum: no such option; totals takes --by FIELD and --csv
export --bye team|grandstand export: --bye: no such option; did you mean "--by"?
--printer pdf:/missing/|grandstand: --printer: pdf:/missing/ names no directory (NO SUCH FILE OR DIRECTORY); no report prints there
-C|grandstand: -C needs a DIR
TABLE
set +f
[ -e "$WORK/CARD.DAT" ] && fail "a mistyped word made a card file"
pass "a mistyped command or option is named, with the nearest when it is near, and exit code 2"

# ---- --help: every line within 80 columns.
sub --help
[ "$rc" = 0 ] || fail "--help: exit status $rc"
[ -s "$WORK/err" ] && fail "--help wrote on standard error: $(cat "$WORK/err")"
[ "$(wc -l < "$WORK/out")" -ge 20 ] || fail "--help: $(wc -l < "$WORK/out") lines"
wide=$(LC_ALL=C awk 'length($0) > 80' "$WORK/out")
[ -z "$wide" ] || fail "--help: lines wider than 80 columns: $wide"
pass "--help fits 80 columns"

# ---- On an 80 x 25 screen the reason stays above the shell's next prompt.
ln -s "$PROGRAM" "$WORK/grandstand"
start_shell
wait_until "the shell's prompt" eval '[ "$(row 1)" = "\$" ]'
keys "./grandstand --printer pdf:/missing/" Enter
# The prompt once more, on the last line written, below the command's.
prompt_again() { screen_text | sed '/^$/d' > "$WORK/lines" && [ "$(wc -l < "$WORK/lines")" -gt 1 ] && [ "$(tail -n 1 "$WORK/lines")" = '$' ]; }
wait_until "the shell's prompt after the program" prompt_again
reason='grandstand: --printer: pdf:/missing/ names no directory (NO SUCH FILE OR DIRECTORY); no report prints there'
{
  echo '$ ./grandstand --printer pdf:/missing/'
  printf '%s\n' "$reason" | cut -c 1-80
  printf '%s\n' "$reason" | cut -c 81-
  echo "$HINT"
  echo '$'
  i=6
  while [ "$i" -le 25 ]; do
    echo
    i=$((i + 1))
  done
} > "$WORK/screen.expected"
screen_text > "$WORK/screen"
cmp -s "$WORK/screen" "$WORK/screen.expected" || fail "the screen after --printer pdf:/missing/ is not the reason and the line to --help"
pass "the reason for a refused --printer stays on the screen, with one line after it"
