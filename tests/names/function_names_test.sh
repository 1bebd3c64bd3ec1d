#!/bin/sh
# The names of the functions that the program's libraries define: every
# function and method is named in snake_case (a constructor by its type), so
# that a name in capitals is a macro's alone.  The check is first tried on an
# object of its own, whose functions in capitals it must name and whose
# others it must pass over.
NM=${1:?usage: sh function_names_test.sh NM LIBRARY...}
shift
WORK=$(mktemp -d "${TMPDIR:-/tmp}/gs-names.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The functions named in capitals that the objects or libraries define, one a
# line, as the demangler spells them.
capital_functions() {
  "$NM" -C --defined-only "$@" | awk '$2 ~ /^[TtWw]$/ { $1 = ""; $2 = ""; print substr($0, 3) }' |
    sed 's/\[abi:[^]]*\]//g' | grep -E '(^|::)[A-Z][A-Z0-9_]*[A-Z0-9_]\(' | sort -u
}

cat > "$WORK/probe.cpp" <<'PROBE'
namespace gs::probe {
struct Walk {
  void NEXT();
  void next();
};
void Walk::NEXT() {}
void Walk::next() {}
void OPEN_FILES() {}
void open_files() {}
void EOF_(int) {}
void RT(const Walk&) {}
}  // namespace gs::probe
PROBE
if ! "${CXX:-c++}" -c "$WORK/probe.cpp" -o "$WORK/probe.o" 2> "$WORK/cc"; then
  fail "the probe did not compile: $(cat "$WORK/cc")"
else
  found=$(capital_functions "$WORK/probe.o")
  expected=$(printf '%s\n' 'gs::probe::EOF_(int)' 'gs::probe::OPEN_FILES()' 'gs::probe::RT(gs::probe::Walk const&)' \
                            'gs::probe::Walk::NEXT()' | sort)
  [ "$found" = "$expected" ] || fail "the check named in the probe: $found; expected: $expected"
fi

for library in "$@"; do
  [ -f "$library" ] || fail "no library $library"
done
found=$(capital_functions "$@")
[ -z "$found" ] || fail "functions named in capitals: $found"

[ "$failures" -eq 0 ] || exit 1
echo "ok"
