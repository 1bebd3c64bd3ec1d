# The cells of a browse's window as the pane draws them, for the scripts that
# check a list row by row, cell by cell (sourced after lib.sh).
#
#   window_colours ROW   one letter a cell for display columns 2-79 (the
#                        window): W white on blue (the window and its box),
#                        C light cyan on blue (the locator row's words), L
#                        black on light grey (the list), B light grey on
#                        black (the bar), ? any other colour
#   list_colours BAR     what window_colours must give for a list row: the
#                        bar's 72 cells lit when BAR is 1, the list's colour
#                        when 0
#   expect_row ROW TEXT COLOURS   row ROW is TEXT (box characters as '#'),
#                        and its window cells have COLOURS
#   locator_row_text, locator_row_colours   the locator row with LOCATE:
#                        and an empty locator (its window column
#                        LOCATE_COLUMN and LOCATOR_WIDTH, set by the script)
#   prompt_text TEXT WORD, prompt_colours   the FIND: prompt as it stands on
#                        the locator row
#   pad TEXT WIDTH       TEXT and blanks to WIDTH characters (not bytes)

window_colours() {  # ROW
  screen_colours | sed -n "${1}p" | cell_colours | tr ' ' '\n' | sed -n '2,79p' | awk '
    { out = out ($0 == "97;44" ? "W" : $0 == "96;44" ? "C" : $0 == "30;47" ? "L" : $0 == "37;40" ? "B" : "?") }
    END { print out }'
}

# COUNT copies of the letter L.
letters() {  # L COUNT
  printf "%${2}s" '' | tr ' ' "$1"
}

list_colours() {  # BAR
  if [ "$1" = 1 ]; then lit=B; else lit=L; fi
  echo "WWL$(letters "$lit" 72)LWW"
}

pad() {  # TEXT WIDTH
  printf '%s%*s' "$1" $(($2 - $(printf '%s' "$1" | wc -m))) ''
}

expect_row() {  # ROW TEXT COLOURS
  got=$(row "$1")
  [ "$got" = "$2" ] || fail "row $1: \"$got\", expected \"$2\""
  got=$(window_colours "$1")
  [ "$got" = "$3" ] || fail "row $1: the cells' colours $got, expected $3"
}

locator_row_text() {
  echo " #$(pad '' $((LOCATE_COLUMN - 2)))LOCATE:$(pad '' $((77 - LOCATE_COLUMN - 6)))#"
}
locator_row_colours() {
  echo "W$(letters W $((LOCATE_COLUMN - 2)))$(letters C $((7 + LOCATOR_WIDTH)))$(letters W $((77 - LOCATE_COLUMN - 6 - LOCATOR_WIDTH)))W"
}

# The prompt: FIND: at window column 21, the text's 20 columns at 27, the
# word's 12 at 48, in the locator's colour; the rest of the row in the
# window's.
prompt_text() {  # TEXT WORD
  echo " #$(pad '' 19)FIND: $(pad "$1" 20) $(pad "$2" 12)$(pad '' 18)#"
}
prompt_colours() {
  echo "W$(letters W 19)$(letters C 5)W$(letters C 20)W$(letters C 12)$(letters W 18)W"
}
