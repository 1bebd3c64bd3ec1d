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
         "$CLEAN/src/app" "$CLEAN/config/base" "$CLEAN/tests" "$CLEAN/cmake"
# The tree's own table of its floors.
cat > "$CLEAN/cmake/floors.txt" <<'TABLE'
# The floors of the small tree.
base:
terminal: base
data: base
screen: terminal base
browse: screen terminal base
app: browse screen data terminal base
TABLE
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

# The floors are the tree's table's: a table that puts the card file's floor
# over the browses makes its include of them right; a floor that uses one
# no line above it names, and a tree without its table, are refused.
fresh
printf '#include "browse/browse.h"\n' >> "$TREE/src/data/keys.cpp"
printf 'base:\nterminal: base\nscreen: terminal base\nbrowse: screen terminal base\n%s\napp: browse screen data terminal base\n' \
  'data: browse screen terminal base' > "$TREE/cmake/floors.txt"
out=$(sh "$SCRIPT" "$TREE" 2>&1) || fail "the card file's floor over the browses, by the tree's table, was refused: $out"
printf 'base:\nterminal: base\nscreen: terminal base\n%s\nbrowse: screen terminal base\napp: browse screen data terminal base\n' \
  'data: browse screen terminal base' > "$TREE/cmake/floors.txt"
if out=$(sh "$SCRIPT" "$TREE" 2>&1); then
  fail "a table whose floor uses one above it passed"
else
  echo "$out" | grep -qF "cmake/floors.txt: the floor data uses browse, which no line above it names" ||
    fail "a table whose floor uses one above it: got: $out"
fi
rm "$TREE/cmake/floors.txt"
if out=$(sh "$SCRIPT" "$TREE" 2>&1); then
  fail "a tree without its table of the floors passed"
else
  echo "$out" | grep -qF "cmake/floors.txt, the table of the floors, is not there" || fail "no table: got: $out"
fi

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

# With a build's compilation database: each file preprocessed with its own
# command.  db COMPILER FLAGS [LEFT_OUT] writes one for every .cpp of the
# tree but LEFT_OUT, FLAGS given to src/data/keys.cpp alone, each command with
# an object output that the check must never write.
db() {
  {
    echo "["
    sep=""
    for source in $(cd "$TREE" && find src -name '*.cpp' | LC_ALL=C sort); do
      [ "$source" = "$3" ] && continue
      extra=""
      [ "$source" = src/data/keys.cpp ] && extra=" $2"
      printf '%b{\n  "directory": "%s",\n  "command": "%s -std=c++20 -I%s/src -I%s/generated%s -o %s/objects/%s.o -c %s/%s",\n  "file": "%s/%s"\n}' \
        "$sep" "$WORK" "$1" "$TREE" "$WORK" "$extra" "$WORK" "$(basename "$source")" "$TREE" "$source" "$TREE" "$source"
      sep=",\n"
    done
    printf '\n]\n'
  } > "$WORK/compile_commands.json"
}
cxx=${CXX:-c++}

# Refused or passed: the file, the text added to it, the compiler and the
# flags of src/data/keys.cpp in the database, and what the check must say
# (nothing: it passes).  GCC names the address sanitizer to the preprocessor
# (__SANITIZE_ADDRESS__), clang 14 does not.
while IFS='|' read -r file text compiler flags expected; do
  fresh
  printf '%b' "$text" >> "$TREE/$file"
  [ "$compiler" = CXX ] && compiler=$cxx
  if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "skipped: $file with '$text' under $compiler, which is not here"
    continue
  fi
  db "$compiler" "$flags"
  rm -rf "$WORK/objects"
  if [ -z "$expected" ]; then
    out=$(sh "$SCRIPT" "$TREE" "$WORK/generated" "$WORK/compile_commands.json" 2>&1) ||
      fail "$file with '$text' under '$compiler $flags' was refused: $out"
  elif out=$(sh "$SCRIPT" "$TREE" "$WORK/generated" "$WORK/compile_commands.json" 2>&1); then
    fail "$file with '$text' under '$compiler $flags' passed"
  else
    echo "$out" | grep -qF "$expected" || fail "$file with '$text' under '$compiler $flags': expected '$expected', got: $out"
  fi
  [ ! -e "$WORK/objects" ] || fail "the check wrote the build's objects: $(ls -R "$WORK/objects")"
done <<CASES
src/data/keys.cpp||CXX||
src/data/keys.cpp|#include "browse/browse.h"\n|CXX||src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|#ifdef __SANITIZE_ADDRESS__\n#include "browse/browse.h"\n#endif\n|g++|-fsanitize=address|src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp||clang++|-fsanitize=address|
src/data/keys.cpp|#include "browse/browse.h"\n|clang++|-fsanitize=address|src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|#ifdef __SANITIZE_ADDRESS__\n#include "browse/browse.h"\n#endif\n|g++||
src/data/keys.cpp|#ifdef GS_PROBE\n#include "screen/runtime.h"\n#endif\n|CXX|-DGS_PROBE|src/data/keys.cpp: src/data may not include src/screen/runtime.h
src/data/card_file.cpp|#ifdef GS_PROBE\n#include "screen/runtime.h"\n#endif\n|CXX|-DGS_PROBE|
src/data/keys.cpp|#if __has_include("browse.h")\n#include "browse.h"\n#endif\n|CXX|-I$WORK/tree/src/browse|src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|#if __has_include("browse.h")\n#include "browse.h"\n#endif\n|CXX||
src/data/keys.cpp|#ifdef __clang__\n#include "browse/browse.h"\n#endif\n|clang++||src/data/keys.cpp: src/data may not include src/browse/browse.h
src/data/keys.cpp|#ifdef __clang__\n#include "browse/browse.h"\n#endif\n|g++||
CASES

# A header and a file that no command of the database compiles take the
# command of a file of their folder: the definition given to
# src/data/keys.cpp opens an upward include in src/data/card_file.h, which
# src/data/card_file.cpp, left out of the database, names.
fresh
printf '#ifdef GS_PROBE\n#include "screen/runtime.h"\n#endif\n' >> "$TREE/src/data/card_file.h"
printf '#include "data/card_file.h"\n' > "$TREE/src/data/card_file.cpp"
db "$cxx" -DGS_PROBE src/data/card_file.cpp
if out=$(sh "$SCRIPT" "$TREE" "$WORK/generated" "$WORK/compile_commands.json" 2>&1); then
  fail "a header opened by its folder's command passed"
else
  for file in src/data/card_file.h src/data/card_file.cpp; do
    echo "$out" | grep -qF "$file: src/data may not include src/screen/runtime.h" ||
      fail "$file under its folder's command: got: $out"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok"
