# Shared by the end-to-end scripts (sourced, POSIX sh).  Each script is run
# as `sh SCRIPT PROGRAM SOURCE_DIR`; it gets a temporary directory $WORK, a
# tmux server of its own, the program in a session of exactly 80 x 25, and
# bounded waits for what the pane shows.
#
#   start_program       the program in $WORK as the session's command, with
#                       the terminal settings saved before and after it, its
#                       exit status in $WORK/rc and its pid in $WORK/pid; the
#                       pane then stays as the program left it.  PROGRAM_ENV
#                       (NAME=value ...) is added to its environment
#   record_output       from now on every byte the program writes goes to
#                       $WORK/output as well
#   start_shell         an interactive sh in $WORK instead
#                       (both 80 x 25, or PANE_COLUMNS x PANE_ROWS)
#   resize_pane COLUMNS ROWS
#   wait_for TEXT       until the pane shows TEXT (about 10 s at most)
#   wait_until DESC CMD ...   until CMD succeeds
#   row N               row N of the pane as text, each box character as '#'
#   expect_at ROW COL TEXT    TEXT stands at that row and column (1-based)
#   highlighted TEXT    TEXT is drawn black on light grey (SGR 30 + 47)
#   wait_exit STATUS    until the program ended, with that exit status
#   report_ended        (with wait_until) a report started from the reports
#                       menu has ended, told by the menu's bar
#   expect_terminal_given_back   cursor at row 25, column 1 and shown, the
#                       keypad numeric, autowrap on, main screen, settings as
#                       before the program
#   fail MESSAGE        the failure, with the pane's text, and exit 1
set -u

PROGRAM=${1:?usage: sh SCRIPT PROGRAM SOURCE_DIR}
SOURCE_DIR=${2:?usage: sh SCRIPT PROGRAM SOURCE_DIR}
case $PROGRAM in /*) ;; *) PROGRAM=$(pwd)/$PROGRAM ;; esac
[ -x "$PROGRAM" ] || { echo "FAIL: no program at $PROGRAM" >&2; exit 1; }
command -v tmux >/dev/null 2>&1 || { echo "FAIL: tmux is not installed" >&2; exit 1; }

# A sanitizer build reports into the stderr file, never onto the pane; leak
# reports at exit would change the exit status.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export ASAN_OPTIONS

# Run from inside a tmux session, the private server must not be taken for
# a nested one.
unset TMUX

# The collection is $WORK's unless a script names another: a GRANDSTAND_DIR
# of the caller's must not send the program elsewhere.
unset GRANDSTAND_DIR

# The program draws UTF-8 glyphs only in a UTF-8 locale: the same one for
# every run, whatever the caller's.
LANG=C.UTF-8
export LANG
unset LC_ALL LC_CTYPE

WORK=$(mktemp -d "${TMPDIR:-/tmp}/gs-e2e.XXXXXX") || exit 1
RUNS=0
SOCKET=gs-$$-$RUNS
SESSION=gs

T() { tmux -L "$SOCKET" -f /dev/null "$@"; }

cleanup() {
  T kill-server >/dev/null 2>&1
  chmod -R u+rwx "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

fail() {
  echo "FAIL: $*" >&2
  echo "--- the pane:" >&2
  T capture-pane -p -t "$SESSION" >&2 2>/dev/null
  if [ -s "$WORK/stderr" ]; then
    echo "--- the program's stderr:" >&2
    cat "$WORK/stderr" >&2
  fi
  exit 1
}

pass() { echo "ok: $*"; }

# A fresh server, with its options set first, so that the program finds extended keys
# on from its first request; the pane stays after its command ends, to be
# looked at.
start_session() {
  # A server for each run: the one before is let go without waiting for it.
  T kill-server >/dev/null 2>&1
  RUNS=$((RUNS + 1))
  SOCKET=gs-$$-$RUNS
  T start-server \; set -g remain-on-exit on \; set -g extended-keys on \; \
    new-session -d -x "${PANE_COLUMNS:-80}" -y "${PANE_ROWS:-25}" -s "$SESSION" "$1" ||
    fail "tmux would not start"
}

# The pane's size now (the window holds just the one pane).
resize_pane() { T resize-window -t "$SESSION" -x "$1" -y "$2" || fail "tmux would not resize to $1 x $2"; }

start_program() {
  rm -f "$WORK/rc" "$WORK/pid" "$WORK/before.stty" "$WORK/after.stty"
  cat > "$WORK/run.sh" <<EOF
cd "$WORK" || exit 1
ulimit -c 0
stty -g > before.stty
env ${PROGRAM_ENV:-} sh -c 'echo \$\$ > pid; exec "\$0" 2> stderr' "$PROGRAM"
echo \$? > rc
stty -g > after.stty
exec sleep 600
EOF
  start_session "sh $WORK/run.sh 2> $WORK/run.err"
}

start_shell() {
  start_session "cd $WORK && env PS1='$ ' ENV= sh -i"
}

record_output() { T pipe-pane -o -t "$SESSION" "cat >> $WORK/output" || fail "tmux would not pipe the pane"; }

# Keys: tmux key names, or exact bytes with send_bytes.
keys() { T send-keys -t "$SESSION" "$@"; }
send_bytes() { T send-keys -t "$SESSION" -H "$@"; }

screen_text() { T capture-pane -p -t "$SESSION"; }
screen_colours() { T capture-pane -p -e -t "$SESSION"; }
# The colours of the cells of each line of pane text read (as capture-pane
# -e writes it): a line of "foreground;background" (SGR numbers), one a
# cell, separated by blanks.  A cell begins at every byte but the
# continuation bytes of UTF-8.
cell_colours() {
  LC_ALL=C awk '
    {
      line = $0; fg = 39; bg = 49; out = ""
      while (length(line) > 0) {
        if (substr(line, 1, 2) == "\033[") {
          end = index(line, "m")
          n = split(substr(line, 3, end - 3), codes, ";")
          line = substr(line, end + 1)
          for (i = 1; i <= n; i++) {
            v = codes[i] + 0
            if (v == 0) { fg = 39; bg = 49 }
            else if ((v >= 30 && v <= 39) || (v >= 90 && v <= 97)) fg = v
            else if ((v >= 40 && v <= 49) || (v >= 100 && v <= 107)) bg = v
          }
          continue
        }
        byte = substr(line, 1, 1)
        line = substr(line, 2)
        if (byte < "\200" || byte > "\277") out = out (out == "" ? "" : " ") fg ";" bg
      }
      print out
    }'
}
pane_format() { T display -p -t "$SESSION" "$1"; }

# Box-drawing characters (UTF-8 E2 xx xx) as '#', so that columns count.
row() { screen_text | sed -n "${1}p" | LC_ALL=C sed 's/\xe2[\x80-\xbf][\x80-\xbf]/#/g'; }

at() { row "$1" | cut -c "$2-$(($2 + ${#3} - 1))"; }

shows() { screen_text | grep -F -q -- "$1"; }

has_at() { [ "$(at "$1" "$2" "$3")" = "$3" ]; }

highlighted() { screen_colours | grep -F -q -- "$(printf '\033[30m\033[47m%s' "$1")"; }

wait_until() {
  desc=$1
  shift
  i=0
  while ! "$@"; do
    i=$((i + 1))
    [ "$i" -ge "${WAIT_TRIES:-200}" ] && fail "gave up waiting for $desc"
    sleep 0.05
  done
}

wait_for() { wait_until "\"$1\" on the pane" shows "$1"; }
wait_at() { wait_until "\"$3\" at row $1, column $2" has_at "$1" "$2" "$3"; }
wait_highlighted() { wait_until "\"$1\" highlighted" highlighted "$1"; }

expect_at() {
  [ "$(at "$1" "$2" "$3")" = "$3" ] || fail "row $1, column $2: expected \"$3\", got \"$(at "$1" "$2" "$3")\""
}

expect_highlighted() { highlighted "$1" || fail "\"$1\" is not highlighted"; }
expect_not_highlighted() { ! highlighted "$1" || fail "\"$1\" is highlighted"; }

program_ended() { [ -s "$WORK/rc" ]; }

wait_exit() {
  wait_until "the program to end" program_ended
  rc=$(cat "$WORK/rc")
  [ "$rc" = "$1" ] || fail "exit status $rc, expected $1"
}

expect_running() { ! program_ended || fail "the program ended (status $(cat "$WORK/rc"))"; }

# The main menu with its bar on the first item, drawn down to its help line
# (display row 24, in view on a pane of 24 rows as well).
main_menu_shown() {
  has_at 2 33 "GRANDSTAND FILER" && highlighted "Show Card By Sport" && has_at 24 32 "PRESS F1 FOR HELP"
}
wait_main_menu() { wait_until "the main menu" main_menu_shown; }

# start_program with the largest file the program may write limited to
# BLOCKS blocks of 512 bytes (ulimit -f), so that its writes fail as on a
# full disk.
start_program_with_file_limit() {  # BLOCKS
  unlimited_program=$PROGRAM
  printf 'ulimit -f %s\nexec "%s" "$@"\n' "$1" "$unlimited_program" > "$WORK/limited.sh"
  chmod +x "$WORK/limited.sh"
  PROGRAM=$WORK/limited.sh
  start_program
  PROGRAM=$unlimited_program
}

# Ins in a list, and the update form filled with one card and completed.
add_a_card() {
  keys IC
  wait_for "Record will be Added"
  for text in Baseball "Mickey Mantle" Yankees CF 1952 Topps 125.50; do
    keys -l "$text"
    keys Enter
  done
}

# The reports menu's window drawn down to its last cell, the bottom right
# corner at row 22, column 76 (a capture can come while a draw is halfway).
reports_menu_shown() { has_at 4 55 "Menu of Reports" && has_at 22 76 "#"; }
wait_reports_menu() { wait_until "the reports menu" reports_menu_shown; }
# Some text on the pane is drawn as the bar is (black on light grey).
bar_shown() { screen_colours | grep -F -q -- "$(printf '\033[30m\033[47m')"; }
# A report started from the reports menu with the bar on "Print Card By
# Sport" has ended: the menu shows its bar again, moved off that item by a
# Down.  While a report prints the menu shows no bar, and the report takes
# and drops the keys typed meanwhile; so each look that finds the report
# not ended sends Down, and the first Down after the report moves the bar.
report_ended() { { bar_shown && ! highlighted "Print Card By Sport"; } || { keys Down; false; }; }
# From the main menu, waiting, the reports menu chosen and shown.
choose_reports_menu() {
  keys P
  wait_highlighted "Print Reports"
  keys Enter
  wait_reports_menu
}
# The program started, and its reports menu open beside the main menu.
open_reports_menu() {
  start_program
  wait_main_menu
  choose_reports_menu
}

expect_terminal_given_back() {
  wait_until "the terminal settings after the program" test -s "$WORK/after.stty"
  # Display row 25, or the last row of a smaller pane.
  bottom=$(pane_format '#{pane_height}')
  [ "$bottom" -gt 25 ] && bottom=25
  bottom=$((bottom - 1))
  state=$(pane_format '#{cursor_x} #{cursor_y} #{cursor_flag} #{keypad_flag} #{wrap_flag} #{alternate_on}')
  [ "$state" = "0 $bottom 1 0 1 0" ] ||
    fail "terminal state \"$state\", expected cursor at 0 $bottom, shown, keypad numeric, wrap on, main screen"
  cmp -s "$WORK/before.stty" "$WORK/after.stty" ||
    fail "terminal settings changed: $(cat "$WORK/before.stty") -> $(cat "$WORK/after.stty")"
}
