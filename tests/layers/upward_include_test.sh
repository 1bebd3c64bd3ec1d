#!/bin/sh
# The layering check itself: a tree whose storage layer includes the screen
# run time, and whose screen run time includes the program body, must fail
# with both includes named; the same tree without them must pass.
SCRIPT=${1:?usage: sh SCRIPT CHECK_LAYERS}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/gs-layers.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/src/base" "$WORK/src/data" "$WORK/src/screen" "$WORK/src/app"
printf '#include "base/program_end.h"\n#include <string>\n' > "$WORK/src/data/card_file.cpp"
printf '#include "terminal/cells.h"\n' > "$WORK/src/screen/runtime.cpp"
printf '#include "data/card_file.h"\n#include "screen/runtime.h"\n' > "$WORK/src/app/program_body.cpp"
sh "$SCRIPT" "$WORK" >/dev/null 2>&1 || { echo "FAIL: a tree that keeps the floors was refused"; exit 1; }
printf '#include "screen/runtime.h"\n' >> "$WORK/src/data/card_file.cpp"
printf '  #include "app/program_body.h"\n' >> "$WORK/src/screen/runtime.cpp"
out=$(sh "$SCRIPT" "$WORK" 2>&1) && { echo "FAIL: upward includes were not refused"; exit 1; }
echo "$out" | grep -q 'src/data/card_file.cpp:3: src/data may not include screen/' || { echo "FAIL: $out"; exit 1; }
echo "$out" | grep -q 'src/screen/runtime.cpp:2: src/screen may not include app/' || { echo "FAIL: $out"; exit 1; }
echo "ok"
