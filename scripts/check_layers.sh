#!/bin/sh
# Checks that the include graph of src/ runs one way only, down the floors
# that the tree's table of the floors, cmake/floors.txt, names: a line
# "floor: lower floors" lets the files of src/<floor>/ include the headers
# of their own floor and of the floors it names, each of which a line above
# it must name as a floor.  The build links the floors by the same table.
#
# The includes are those the compiler resolves, not what the text looks like:
# every .cpp and every .h of src/ (a header alone, as C++) is run through the
# preprocessor ($CXX, else c++) with the program's include directories (src/
# and the generated headers' folder) and $CPPFLAGS (the build's other include
# directories and definitions: -I and -D words, split at blanks), and each
# header it names in the dependency list (-M) is taken at its real path.
# Given a build's compilation database (compile_commands.json), each file is
# preprocessed instead with the command that build compiles it with (its
# compiler, flags, definitions of its own and include directories), and a
# header, or a file the build leaves out, with the command of the first file
# of its folder the build compiles: what only one build's compiler, sanitizer,
# definitions or include path opens (#ifdef __clang__, __SANITIZE_ADDRESS__,
# __has_include) is then seen.  The command's outputs are left out of it.
# A header under src/<folder>/ belongs to that folder's floor; a generated
# header, <generated>/<folder>/<name>.h, to the floor of its folder; any other
# file of the tree outside src/ to none.  Headers outside the tree (the
# system's and the libraries') are free to all.  A file of src/ that is
# neither .h nor .cpp, a file directly in src/ and a folder that is not in
# the table have no place among the floors.
#
# Usage: check_layers.sh [TREE [GENERATED [DATABASE]]]
#   TREE       the tree to check, else the repository this script is in
#   GENERATED  the build's folder of generated headers (CMake writes them to
#              <build>/generated); without it the headers are made here from
#              their templates, TREE/config/<folder>/<name>.h.in, with every
#              @NAME@ written as NAME and every #cmakedefine01 NAME as 1.
#   DATABASE   the build's compile_commands.json (read with cmake -P)
#
# Prints every include that breaks the rule and exits 1 when there is one.

here=$(cd "$(dirname "$0")" && pwd -P) || exit 1
database=
if [ -n "$3" ]; then
  database=$(cd "$(dirname "$3")" && pwd -P)/$(basename "$3") || exit 1
fi
cd "${1:-$here/..}" || exit 1
tree=$(pwd -P)
cxx=${CXX:-c++}
work=$(mktemp -d "${TMPDIR:-/tmp}/check_layers.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 2' INT TERM HUP

if [ -n "$2" ]; then
  generated=$(cd "$2" && pwd -P) || exit 1
else
  generated=$work/generated
  mkdir "$generated" || exit 1
  for template in config/*/*.h.in; do
    [ -f "$template" ] || continue
    folder=$(basename "$(dirname "$template")")
    mkdir -p "$generated/$folder"
    sed -e 's/^#cmakedefine01[[:space:]][[:space:]]*\([A-Za-z0-9_]*\).*/#define \1 1/' \
        -e 's/@\([A-Za-z0-9_]*\)@/\1/g' "$template" > "$generated/$folder/$(basename "$template" .in)"
  done
fi

status=0

# The table: its floors in their order, each with the floors it may use.
table=cmake/floors.txt
if [ ! -f "$table" ]; then
  echo "layers: $tree/$table, the table of the floors, is not there" >&2
  exit 1
fi
FLOORS=$(grep -E '^[a-z_]+:' "$table")
is_floor() { echo "$FLOORS" | grep -q "^$1:"; }
echo "$FLOORS" | awk '
  { sub(/:$/, "", $1); for (i = 2; i <= NF; ++i) if (!($i in made)) bad = bad "layers: " table ": the floor " $1 " uses " $i ", which no line above it names\n"; made[$1] = 1 }
  END { printf "%s", bad }' table="$table" > "$work/table_report"

# What has no place: a file of another kind, a file directly in src/, a
# folder outside the table.  The .h and .cpp files of the floors are checked.
: > "$work/files"
find src ! -type d | LC_ALL=C sort > "$work/all"
while read -r file; do
  case $file in
    src/*/*) folder=${file#src/}; folder=${folder%%/*} ;;
    *) echo "layers: $file has no place among the floors"; status=1; continue ;;
  esac
  if ! is_floor "$folder"; then
    echo "layers: $file has no place among the floors (src/$folder is no floor)"
    status=1
    continue
  fi
  case $file in
    *.h | *.cpp) echo "$file" >> "$work/files" ;;
    *) echo "layers: $file has no place among the floors (neither .h nor .cpp)"; status=1 ;;
  esac
done < "$work/all" > "$work/report"
cat "$work/table_report" >> "$work/report"
for dir in src/*/; do
  [ -d "$dir" ] || continue
  folder=$(basename "$dir")
  is_floor "$folder" || echo "layers: src/$folder has no place among the floors" >> "$work/report"
done

# The dependency list of every file, as the compiler resolves it.
if [ ! -s "$work/files" ]; then
  : > "$work/deps"
elif [ -n "$database" ]; then
  # Each file with the command the build compiles it with, or (a header, a
  # file the build leaves out) the command of the first file of its folder
  # that the build compiles, else of the first file it compiles at all; the
  # command's object and dependency outputs are left out, so that the build's
  # own files are never written.
  if ! cmake -DDATABASE="$database" -DOUT="$work/commands" -P "$here/compile_commands_lines.cmake" \
      > "$work/compiler" 2>&1; then
    cat "$work/compiler" >&2
    echo "layers: the compilation database $database cannot be read" >> "$work/report"
    status=1
  fi
  [ -f "$work/commands" ] || : > "$work/commands"
  tab=$(printf '\t')
  i=0
  while read -r file; do
    i=$((i + 1))
    line=$(awk -F"$tab" -v path="$tree/$file" '$2 == path { print; exit }' "$work/commands")
    if [ -z "$line" ]; then
      folder=${file#src/}; folder=${folder%%/*}
      line=$(awk -F"$tab" -v dir="$tree/src/$folder/" 'index($2, dir) == 1 { print; exit }' "$work/commands")
    fi
    [ -n "$line" ] || line=$(awk -F"$tab" -v src="$tree/src/" 'index($2, src) == 1 { print; exit }' "$work/commands")
    if [ -z "$line" ]; then
      echo "layers: the compilation database $database compiles nothing of src/" >> "$work/report"
      status=1
      break
    fi
    directory=$(printf '%s\n' "$line" | cut -f1)
    command=$(printf '%s\n' "$line" | cut -f3- |
      sed -e 's/[[:space:]]-o[[:space:]][[:space:]]*[^[:space:]]*//g' \
          -e 's/[[:space:]]-c[[:space:]][[:space:]]*[^[:space:]]*//g' \
          -e 's/[[:space:]]-M[DM]*\([[:space:]]\|$\)/ /g' \
          -e 's/[[:space:]]-M[FTQ][[:space:]][[:space:]]*[^[:space:]]*//g')
    printf 'cd "%s" && %s -M -MF "%s" -x c++ "%s" 2> "%s"\n' "$directory" "$command" "$work/dep.$i" \
      "$tree/$file" "$work/err.$i" > "$work/run.$i"
    echo "$file" > "$work/name.$i"
    echo "$i" >> "$work/runs"
  done < "$work/files"
  : > "$work/deps"
  if [ -f "$work/runs" ]; then
    sed "s|.*|$work/run.&|" "$work/runs" | xargs -P 4 -n 1 sh
    failed=0
    while read -r i; do
      [ -f "$work/dep.$i" ] || failed=1
      cat "$work/err.$i" >&2
    done < "$work/runs"
    [ $failed -eq 0 ] || {
      echo "layers: the compiler could not resolve every include (above)" >> "$work/report"
      status=1
    }
  fi
else
  # shellcheck disable=SC2046  # the paths of src/ hold no blanks
  # shellcheck disable=SC2086  # CPPFLAGS is words
  if ! "$cxx" -std=c++20 $CPPFLAGS -M -I"$tree/src" -I"$generated" -x c++ $(cat "$work/files") \
      > "$work/deps" 2> "$work/compiler"; then
    cat "$work/compiler" >&2
    echo "layers: the compiler could not resolve every include (above)" >> "$work/report"
    status=1
  fi
fi

# One line per file and header it depends on: "file header", from the
# dependency lists of $work/deps.  A list made for one file alone
# ($work/dep.<n>) names it as $work/name.<n>: every header of that list is
# its own, whatever the compiler names first (clang names its sanitizers'
# ignore lists before the file).
: > "$work/pairs"
for deps in "$work"/deps "$work"/dep.*; do
  [ -f "$deps" ] || continue
  name=
  [ "$deps" = "$work/deps" ] || name=$(cat "$work/name.${deps##*.}")
  awk -v tree="$tree/" -v name="$name" '
    { line = line $0 }
    /\\$/ { sub(/\\$/, "", line); next }
    {
      n = split(line, word, /[ \t]+/)
      first = 0
      for (i = 1; i <= n; ++i) {
        if (word[i] == "") continue
        if (!first) { if (word[i] ~ /:$/) first = -1; continue }
        if (first < 0 && name == "") {
          source = word[i]; first = 1
          if (index(source, tree) == 1) source = substr(source, length(tree) + 1)
          continue
        }
        if (name != "") source = name
        print source, word[i]
      }
      line = ""
    }' "$deps" >> "$work/pairs"
done

# Every header at its real path (.., symbolic links, angle brackets and the
# include directories all resolved).
cut -d' ' -f2 "$work/pairs" | LC_ALL=C sort -u > "$work/headers"
if [ -s "$work/headers" ]; then
  tr '\n' '\0' < "$work/headers" | xargs -0 realpath -m -- > "$work/real"
else
  : > "$work/real"
fi
paste -d' ' "$work/headers" "$work/real" > "$work/resolved"

# Every file that depends on a header its floor may not include.
echo "$FLOORS" > "$work/floors"
awk -v tree="$tree/" -v generated="$generated/" '
  FILENAME ~ /floors$/ { sub(/:$/, "", $1); for (i = 1; i <= NF; ++i) may[$1, $i] = 1; next }
  FILENAME ~ /resolved$/ { real[$1] = $2; next }
  {
    file = $1; header = real[$2]
    split(file, part, "/"); floor = part[2]
    if (index(header, generated) == 1) {
      rest = substr(header, length(generated) + 1)
      shown = "the generated header " rest
    } else if (index(header, tree) == 1) {
      rest = substr(header, length(tree) + 1)
      shown = rest
      if (rest == file) next
      if (rest !~ /^src\/[^\/]+\//) {
        print file ": src/" floor " may not include " rest ", which is outside the floors of src/"
        next
      }
      rest = substr(rest, 5)
    } else {
      next  # a header of the system or of a library
    }
    target = rest; sub(/\/.*/, "", target)
    if (rest !~ /\//) target = ""
    if (!((floor, target) in may))
      print file ": src/" floor " may not include " shown
  }' "$work/floors" "$work/resolved" "$work/pairs" | LC_ALL=C sort -u >> "$work/report"

if [ -s "$work/report" ]; then
  cat "$work/report" >&2
  status=1
fi
[ $status -eq 0 ] && echo "layers: every include runs down the floors"
exit $status
