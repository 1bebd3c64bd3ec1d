#!/bin/sh
# The layering check itself, on a small tree of its own: the tree that keeps
# the floors passes; each way of reaching a higher floor that the compiler
# resolves is refused with the file and the header named, whatever the
# include looks like; what the compiler never reads is not held against a
# file; a file of no kind and a folder that is no floor are refused.
SCRIPT=${1:?usage: sh SCRIPT CHECK_LAYERS}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/gs-layers.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT
CLEAN=$WORK/clean
failures=0

# The clean tree: every floor below app used, a generated header of the
# ground floor made from its template, a system header.
mkdir -p "$CLEAN/src/base" "$CLEAN/src/terminal" "$CLEAN/src/data" "$CLEAN/src/screen" "$CLEAN/src/browse" \
         "$CLEAN/src/app" "$CLEAN/config/base" "$CLEAN/tests"
printf '#pragma once\n#include <string>\nvoid program_end();\n' > "$CLEAN/src/base/program_end.h"
printf '#include "base/program_end.h"\nvoid program_end() {}\n' > "$CLEAN/src/base/program_end.cpp"
printf '#define GS_VERSION "@GS_VERSION@"\n#cmakedefine01 GS_HAVE_TERMINFO\n' > "$CLEAN/config/base/build_settings.h.in"
printf '#pragma once\nstruct Cell {};\n' > "$CLEAN/src/terminal/cells.h"
printf '#pragma once\n#include "base/program_end.h"\nstruct CardFile {};\n' > "$CLEAN/src/data/card_file.h"
printf '#include "data/card_file.h"\n#include "base/build_settings.h"\n' > "$CLEAN/src/data/card_file.cpp"
printf '#include "data/card_file.h"\n' > "$CLEAN/src/data/keys.cpp"
printf '#pragma once\n#include "terminal/cells.h"\n' > "$CLEAN/src/screen/runtime.h"
printf '#pragma once\n#include "screen/runtime.h"\n' > "$CLEAN/src/browse/browse.h"
printf '#include "data/card_file.h"\n#include "browse/browse.h"\n#include <browse/browse.h>\n' > "$CLEAN/src/app/program_body.cpp"
printf '#pragma once\n' > "$CLEAN/tests/helper.h"
# A build's own folder of generated headers.
mkdir -p "$WORK/generated/base"
printf '#define GS_VERSION "1.0"\n#define GS_HAVE_TERMINFO 1\n' > "$WORK/generated/base/build_settings.h"

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A fresh copy of the clean tree, in $TREE.
fresh() {
  rm -rf "$WORK/tree"
  cp -R "$CLEAN" "$WORK/tree"
  TREE=$WORK/tree
}

fresh
sh "$SCRIPT" "$TREE" >/dev/null 2>&1 || fail "the clean tree was refused: $(sh "$SCRIPT" "$TREE" 2>&1)"
sh "$SCRIPT" "$TREE" "$WORK/generated" >/dev/null 2>&1 ||
  fail "the clean tree with a build's generated headers was refused: $(sh "$SCRIPT" "$TREE" "$WORK/generated" 2>&1)"

# Refused: the file (under the tree) to add a line to, the line, and what the
# check must say.
while IFS='|' read -r file line expected; do
  fresh
  mkdir -p "$(dirname "$TREE/$file")"
  printf '%s\n' "$line" >> "$TREE/$file"
  if out=$(sh "$SCRIPT" "$TREE" 2>&1); then
    fail "$file with '$line' passed"
  else
    echo "$out" | grep -qF "$expected" || fail "$file with '$line': expected '$expected', got: $out"
  fi
done <<'EOF'
src/data/keys.cpp|#include "browse/browse.h"|src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|#include <browse/browse.h>|src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|#include "base/../browse/browse.h"|src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|#include "../browse/browse.h"|src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|/* x */ #include "browse/browse.h"|src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|  #  include "screen/runtime.h"|src/data/keys.cpp: src/data may not include src/screen/runtime.h
src/data/card_file.h|#include "screen/runtime.h"|src/data/card_file.h: src/data may not include src/screen/runtime.h
src/screen/runtime.h|#include "data/card_file.h"|src/screen/runtime.h: src/screen may not include src/data/card_file.h
src/data/keys.cpp|#include "../../tests/helper.h"|src/data/keys.cpp: src/data may not include tests/helper.h
src/data/keys.cpp|#include "data/missing.h"|the compiler could not resolve every include
src/data/notes.txt|an outline|src/data/notes.txt has no place among the floors
src/data/keys.hpp|#pragma once|src/data/keys.hpp has no place among the floors
src/loose.cpp|int x;|src/loose.cpp has no place among the floors
src/extra/x.cpp|int x;|src/extra/x.cpp has no place among the floors
EOF

# Refused: a folder that is no floor, even with nothing in it.
fresh
mkdir "$TREE/src/extra"
if out=$(sh "$SCRIPT" "$TREE" 2>&1); then
  fail "the folder src/extra passed"
else
  echo "$out" | grep -qF "src/extra has no place among the floors" || fail "folder src/extra: got: $out"
fi

# Refused: a generated header of a higher floor, made from its template.
fresh
mkdir -p "$TREE/config/app"
printf '#define GS_ANSWER 42\n' > "$TREE/config/app/app_settings.h.in"
printf '#include "app/app_settings.h"\n' >> "$TREE/src/data/keys.cpp"
if out=$(sh "$SCRIPT" "$TREE" 2>&1); then
  fail "a generated header of app included by src/data passed"
else
  echo "$out" | grep -qF "src/data/keys.cpp: src/data may not include the generated header app/app_settings.h" ||
    fail "generated header of app: got: $out"
fi

# Refused: an upward include behind a generated header's setting.
fresh
printf '#if GS_HAVE_TERMINFO\n#include "screen/runtime.h"\n#endif\n' >> "$TREE/src/data/keys.cpp"
printf '#include "base/build_settings.h"\n' > "$WORK/keys_head"
cat "$WORK/keys_head" "$TREE/src/data/keys.cpp" > "$WORK/keys" && mv "$WORK/keys" "$TREE/src/data/keys.cpp"
if out=$(sh "$SCRIPT" "$TREE" "$WORK/generated" 2>&1); then
  fail "an include chosen by the build's settings passed"
else
  echo "$out" | grep -qF "src/data/keys.cpp: src/data may not include src/screen/runtime.h" ||
    fail "include chosen by a setting: got: $out"
fi

# Refused: an upward include that a definition of the build's flags opens;
# the same tree without the definition passes.
fresh
printf '#ifdef GS_PROBE\n#include "screen/runtime.h"\n#endif\n' >> "$TREE/src/data/keys.cpp"
out=$(sh "$SCRIPT" "$TREE" 2>&1) || fail "an include behind an undefined name was refused: $out"
if out=$(CPPFLAGS=-DGS_PROBE sh "$SCRIPT" "$TREE" 2>&1); then
  fail "an include opened by CPPFLAGS passed"
else
  echo "$out" | grep -qF "src/data/keys.cpp: src/data may not include src/screen/runtime.h" ||
    fail "include opened by CPPFLAGS: got: $out"
fi

# Passed: what the compiler never reads as an include.
while IFS='|' read -r file text; do
  fresh
  printf '%b' "$text" >> "$TREE/$file"
  out=$(sh "$SCRIPT" "$TREE" 2>&1) || fail "$file with '$text' was refused: $out"
done <<'EOF'
src/data/keys.cpp|// #include "browse/browse.h"\n
src/data/keys.cpp|/* #include "browse/browse.h" */\n
src/data/keys.cpp|#if 0\n#include "browse/browse.h"\n#endif\n
src/data/keys.cpp|const char* name = "#include \\"browse/browse.h\\"";\n
EOF

[ "$failures" -eq 0 ] || exit 1
echo "ok"
