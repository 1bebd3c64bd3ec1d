#!/bin/sh
# Runs clang-tidy with the tree's .clang-tidy over every file of src/ that a
# build compiles, each with the command of that build's compilation database
# (compile_commands.json), JOBS files at a time.  A finding in a file of src/
# or in a header of src/ it includes is an error (.clang-tidy says so).
#
# Usage: tidy_check.sh BUILD [JOBS]
#   BUILD  the build folder that holds compile_commands.json
#   JOBS   how many files are checked at once (else 2)
#
# Prints every finding and exits 1 when there is one, or when the database
# names no file of src/.
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/.." && pwd)
build=${1:?usage: tidy_check.sh BUILD [JOBS]}
jobs=${2:-2}
tidy=${CLANG_TIDY:-clang-tidy-14}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cmake -DDATABASE="$build/compile_commands.json" -DOUT="$work/commands" -P "$here/compile_commands_lines.cmake" || exit 1
cut -f2 "$work/commands" | grep "^$tree/src/" | sort -u >"$work/files"
count=$(wc -l <"$work/files")
if [ "$count" -eq 0 ]; then
  echo "tidy: $build/compile_commands.json names no file of $tree/src" >&2
  exit 1
fi
echo "tidy: $count files of src/ with $tidy, $jobs at a time"
if ! xargs -P "$jobs" -n 1 "$tidy" --quiet -p "$build" <"$work/files" 2>"$work/err"; then
  # clang-tidy's count of the warnings it hid from headers outside src/ is
  # left out; what it found is on standard output above.
  grep -v -e 'warnings\? generated' -e 'Suppressed [0-9]* warnings' -e 'Use -header-filter' -e 'treated as error' \
    "$work/err" >&2
  echo "tidy: findings above (or clang-tidy failed)" >&2
  exit 1
fi
echo "tidy: no findings"
