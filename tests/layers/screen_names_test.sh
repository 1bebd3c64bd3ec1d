#!/bin/sh
# The screen floor names the terminal's words as the terminal's: with every
# header of src/screen/ included (and the terminal's console), the key
# codes, the cells and the consoles are gs::terminal's and no name of
# gs::screen.  A file that names them through gs::screen does not compile,
# naming the name; the same file naming them through gs::terminal does.
CXX=${1:?usage: sh screen_names_test.sh CXX SOURCE GENERATED}
SOURCE=${2:?usage: sh screen_names_test.sh CXX SOURCE GENERATED}
GENERATED=${3:?usage: sh screen_names_test.sh CXX SOURCE GENERATED}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/gs-screen-names.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every header of the screen floor, and the terminal's console, then `use`.
probe() {
  {
    for header in "$SOURCE"/src/screen/*.h; do
      printf '#include "screen/%s"\n' "$(basename "$header")"
    done
    printf '#include "terminal/terminal_console.h"\n%s\n' "$1"
  } > "$WORK/probe.cpp"
  "$CXX" -std=c++20 -fsyntax-only -I"$SOURCE/src" -I"$GENERATED" "$WORK/probe.cpp" > "$WORK/out" 2>&1
}

# The name, and a use of it through gs::NAMESPACE.
while read -r name use; do
  probe "$(printf "$use" terminal)" || fail "$name through gs::terminal did not compile: $(cat "$WORK/out")"
  if probe "$(printf "$use" screen)"; then
    fail "gs::screen::$name compiled"
  elif ! grep "error" "$WORK/out" | grep "$name" | grep -q "gs::screen"; then
    fail "gs::screen::$name did not compile, but not for the name: $(cat "$WORK/out")"
  fi
done <<'EOF_CASES'
kKeyEsc int key() { return gs::%s::kKeyEsc; }
key_ctrl int key() { return gs::%s::key_ctrl('Q'); }
Cell gs::terminal::Cell blank() { return gs::%s::Cell{}; }
kDisplayRows int rows() { return gs::%s::kDisplayRows; }
Console void show(gs::%s::Console& console) { console.beep(); }
TerminalConsole using Shown = gs::%s::TerminalConsole;
EOF_CASES

[ "$failures" -eq 0 ] || exit 1
echo "ok"
