#!/bin/sh
# Checks that the include graph of src/ runs one way only, down the floors:
#
#   base                 the ground floor: includes nothing of the program
#   terminal             bytes and keys in, bytes out: the ground floor only
#   data, printer        the storage layer and the printer: the ground floor
#                        only, never each other
#   screen               the screen run time: the terminal and the ground floor
#   shared               the procedures' shared data: the floors below
#   form                 the update form: shared and below
#   reports              the reports: shared, printer and below
#   browse               the browses call the form
#   menus                the menus call the browses and the reports
#   transfer             CSV import and export: the card file and the terminal's
#                        character set
#   app                  the program body, start-up and subcommands: all
#
# Prints every include that breaks the rule and exits 1 when there is one.
# The tree to check is the argument, else the repository this script is in.
cd "${1:-$(dirname "$0")/..}" || exit 1

allowed() {
  case $1 in
    base) echo "base" ;;
    terminal) echo "base terminal" ;;
    data) echo "base data" ;;
    screen) echo "base terminal screen" ;;
    printer) echo "base printer" ;;
    shared) echo "base terminal data screen shared" ;;
    form) echo "base terminal data screen shared form" ;;
    reports) echo "base terminal data screen printer shared reports" ;;
    browse) echo "base terminal data screen shared form browse" ;;
    menus) echo "base terminal data screen printer shared form browse reports menus" ;;
    transfer) echo "base terminal data transfer" ;;
    app) echo "base terminal data screen printer shared form browse reports menus transfer app" ;;
    *) echo "" ;;
  esac
}

status=0
for dir in src/*/; do
  floor=$(basename "$dir")
  ok=$(allowed "$floor")
  if [ -z "$ok" ]; then
    echo "layers: src/$floor has no place among the floors" >&2
    status=1
    continue
  fi
  # Every quoted include of a program header: "folder/file.h".
  for file in $(find "$dir" -name '*.h' -o -name '*.cpp' | sort); do
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]*/' "$file" |
      sed 's/^\([0-9]*\):.*"\([^"/]*\)\/[^"]*".*/\1 \2/' |
      while read -r line target; do
        case " $ok " in
          *" $target "*) ;;
          *) echo "$file:$line: src/$floor may not include $target/" ;;
        esac
      done
  done
done > /tmp/check_layers.$$
if [ -s /tmp/check_layers.$$ ]; then
  cat /tmp/check_layers.$$ >&2
  status=1
fi
rm -f /tmp/check_layers.$$
[ $status -eq 0 ] && echo "layers: every include runs down the floors"
exit $status
