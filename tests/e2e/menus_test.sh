# The menus: the highlight walk, the reports menu in its place and back,
# Quit; Ctrl-Esc and Ctrl-Enter as tmux sends them with extended keys, and
# their fallbacks Ctrl-] (1d) and Ctrl-J (0a).  Ctrl-Esc closes the help
# window as Esc does, and goes no further: the menu under it stays.
. "$(dirname "$0")/lib.sh"

reports_menu_shown() { has_at 4 55 "Menu of Reports" && highlighted "Print Card By Sport"; }
wait_reports_menu() { wait_until "the reports menu" reports_menu_shown; }
reports_menu_gone() { ! shows "Menu of Reports"; }
help_shown() { shows "Main Menu" && shows "Esc, Enter, q or F1: close"; }
help_gone() { ! shows "Esc, Enter, q or F1: close"; }
# Down scrolls the help text.
help_scrolled() { help_shown && ! shows "The main menu leads to everything"; }

# ---- The walk, the reports menu, Quit.
start_program
wait_main_menu
keys Down
wait_highlighted "Show Card By Name"
expect_not_highlighted "Show Card By Sport"
keys Down
wait_highlighted "Show Card By Team"
keys Up Up
wait_highlighted "Show Card By Sport"
expect_not_highlighted "Show Card By Team"
keys S
wait_highlighted "Show Card By Name"
keys P
wait_highlighted "Print Reports"
expect_not_highlighted "Show Card By Name"
pass "Down, Up and letters move the highlight"

keys Enter
wait_reports_menu
expect_at 3 47 "#"
expect_at 3 76 "#"
expect_at 22 47 "#"
expect_at 22 76 "#"
expect_at 6 53 "Print Card By Sport"
expect_at 20 60 "Quit"
pass "the reports menu at rows 3-22, columns 47-76"

keys Escape
wait_until "the reports menu to close" reports_menu_gone
wait_highlighted "Print Reports"
expect_at 20 34 "Print Reports"
expect_running
pass "Esc leaves the reports menu for the main menu, on the item chosen"

keys Q
wait_highlighted "Quit"
keys Enter
wait_exit 0
expect_terminal_given_back
pass "Quit ends with exit status 0"

# ---- Ctrl-] is Ctrl-Esc.
start_program
wait_main_menu
keys F1
wait_until "the help window" help_shown
keys Down
wait_until "the help window to scroll" help_scrolled
send_bytes 1d
wait_until "the help window to close" help_gone
wait_main_menu
keys Down
wait_highlighted "Show Card By Name"
send_bytes 1d
wait_exit 0
expect_terminal_given_back
pass "Ctrl-] is Ctrl-Esc: it closes help and no more, and ends the program with exit status 0"

# ---- Ctrl-Enter and Ctrl-Esc from tmux (CSI 13;5u and CSI 27;5u), Ctrl-J.
start_program
wait_main_menu
keys P
wait_highlighted "Print Reports"
keys C-Enter
wait_reports_menu
pass "Ctrl-Enter chooses like Enter"
keys C-Escape
wait_until "the reports menu to close" reports_menu_gone
wait_highlighted "Print Reports"
send_bytes 0a
wait_reports_menu
pass "Ctrl-J chooses like Enter"
keys Escape
wait_until "the reports menu to close" reports_menu_gone
wait_highlighted "Print Reports"
keys F1
wait_until "the help window" help_shown
keys C-Escape
wait_until "the help window to close" help_gone
keys Down
wait_highlighted "Quit"
keys C-Escape
wait_exit 0
expect_terminal_given_back
pass "Ctrl-Esc: closes help and no more, leaves the reports menu, ends the program with exit status 0"
