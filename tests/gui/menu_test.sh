#!/usr/bin/env bash
# The start-up menu in the real window: "3" quits with status 0, and closing the window
# ends the editor with status 0 too.
# Usage: menu_test.sh VORNEDIT GAME_FOLDER
set -u
. "$(dirname "$0")/lib.sh"

editor=$1
game=$2
[ -x "$editor" ] || gui_fail "no editor at $editor"
[ -d "$game" ] || gui_fail "no game folder at $game"

gui_start_xvfb

# The editor writes into its working directory: each run gets its own copy of the game.
copy_game() {
    dir="$GUI_TMP/$1"
    cp -r "$game" "$dir" || gui_fail "cannot copy the game folder"
}

# Quit from the menu.
copy_game quit
gui_start "$dir" "$editor"
gui_wait_window 30
gui_wait_drawn 30
gui_type 3
gui_wait_exit 30
[ "$GUI_STATUS" -eq 0 ] || gui_fail "\"3\" in the menu ended with status $GUI_STATUS"

# Close the window while the menu waits for a key.
copy_game close
gui_start "$dir" "$editor"
gui_wait_window 30
xdotool windowclose "$GUI_WINDOW" || gui_fail "cannot close the window"
gui_wait_exit 30
[ "$GUI_STATUS" -eq 0 ] || gui_fail "closing the window ended with status $GUI_STATUS"

echo "menu_test: ok"
