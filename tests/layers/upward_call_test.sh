#!/bin/sh
# The floors as the linker keeps them, in the build tree BUILD: a library of
# the card file's floor that calls the main menu through a forward
# declaration fails its link check, naming the call; the same call in a
# library over every floor links; the link check of each floor of the
# table of the floors (SOURCE/cmake/floors.txt) is built.
BUILD=${1:?usage: sh upward_call_test.sh BUILD SOURCE}
SOURCE=${2:?usage: sh upward_call_test.sh BUILD SOURCE}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/gs-upward-call.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if cmake --build "$BUILD" --target gs_probe_data_calls_menus_links > "$WORK/up" 2>&1; then
  fail "the card file's floor linked a call up to the main menu"
elif ! grep -q "undefined.*gs::menus::main_menu()" "$WORK/up"; then
  fail "the link of the card file's floor failed, but not for the call up to the main menu: $(cat "$WORK/up")"
fi

cmake --build "$BUILD" --target gs_probe_app_calls_menus_links > "$WORK/all" 2>&1 ||
  fail "the call to the main menu did not link over every floor: $(cat "$WORK/all")"

floors=$(sed -n 's/^\([a-z_]*\):.*/\1/p' "$SOURCE/cmake/floors.txt")
[ -n "$floors" ] || fail "the table of the floors names no floor"
for floor in $floors; do
  [ -x "$BUILD/gs_${floor}_links" ] || fail "the link check of the floor $floor was not built"
done

[ "$failures" -eq 0 ] || exit 1
echo "ok"
