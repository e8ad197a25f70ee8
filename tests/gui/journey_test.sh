#!/usr/bin/env bash
# A designer's journey in the real window: a new level from the menu, painting, picking,
# the hero's start, two enemies, saving, Esc; then the level loaded again in a resized window,
# where the pointer still lands where it is seen. The saved bytes are checked.
# Usage: journey_test.sh VORNEDIT GAME_FOLDER
set -u
. "$(dirname "$0")/lib.sh"

editor=$1
game=$2
[ -x "$editor" ] || gui_fail "no editor at $editor"
[ -d "$game" ] || gui_fail "no game folder at $game"
gui_start_xvfb
dir="$GUI_TMP/game"
cp -r "$game" "$dir" || gui_fail "cannot copy the game folder"



# ---- a new level ----
gui_start "$dir" "$editor"
gui_wait_window 30
gui_wait_drawn 30
gui_type 11
gui_type 30
gui_key Return
gui_type 20
gui_key Return
gui_type trip
gui_key Return
gui_type y2
gui_key Return
gui_type 0
gui_key Return
picture_rect
wait_graphics

# Paint tile 4 into cell (6, 5), its hot spot on the cell's last pixel so the cell shows.
act_and_wait 95 96 8 8 press_at 106 107 1
release 1
# Tile 5 into cell (8, 5).
act_and_wait 137 180 7 5 gui_key a
act_and_wait 123 96 8 8 press_at 134 107 1
release 1
# Pick tile 4 off cell (6, 5), paint it into cell (10, 5).
act_and_wait 137 180 7 5 press_at 106 107 3
release 3
act_and_wait 151 96 8 8 press_at 162 107 1
release 1
# The hero's start at (60, 130). Keys are taken one a frame, in order: the enemy prompt
# showing proves H was taken with the pointer still there.
move_to 60 130
gui_key h
act_and_wait 40 5 22 5 gui_key e
gui_type 2
gui_key Return
# Two bats, at (150, 120) and (220, 100): each shows right of the pointer.
act_and_wait 171 120 18 28 press_at 150 120 1
release 1
act_and_wait 241 100 18 28 press_at 220 100 1
release 1
act_and_wait 20 150 36 5 gui_key s
act_and_wait 20 150 36 5 gui_key x
gui_key Escape
gui_wait_exit 30
expect "editor status" "$GUI_STATUS" 0

level="$dir/trip.vmp"
[ -f "$level" ] || gui_fail "no trip.vmp saved"
expect "file size" "$(stat -c %s "$level")" 1275
expect "cell (6, 5)" "$(byte "$level" $((675 + 5 * 30 + 6)))" 4
expect "cell (8, 5)" "$(byte "$level" $((675 + 5 * 30 + 8)))" 5
expect "cell (10, 5)" "$(byte "$level" $((675 + 5 * 30 + 10)))" 4
expect "hero x" "$(word "$level" 0)" 51
expect "hero y" "$(word "$level" 2)" 106
expect "enemies" "$(word "$level" 8)" 2
expect "slot 0 kind" "$(byte "$level" 13)" 2
expect "slot 0 x" "$(word "$level" 14)" 141
expect "slot 0 y" "$(word "$level" 16)" 96
expect "slot 1 kind" "$(byte "$level" 18)" 2
expect "slot 1 x" "$(word "$level" 19)" 211
expect "slot 1 y" "$(word "$level" 21)" 76
expect "slot 2 kind" "$(byte "$level" 23)" 0

# ---- loaded again in a window of another shape ----
gui_start "$dir" "$editor"
gui_wait_window 30
gui_wait_drawn 30
gui_type 2
gui_type trip.vmp
gui_key Return
xdotool windowsize --sync "$GUI_WINDOW" 1000 600 || gui_fail "cannot resize"
resized() {
    picture_rect
    [ "$PW" -eq 800 ] && [ "$PH" -eq 600 ]
}
gui_until 20 resized || gui_fail "the window did not take its new size"
wait_graphics
move_to 200 60
gui_key h
act_and_wait 40 5 22 5 gui_key e
gui_key Return
act_and_wait 20 150 36 5 gui_key s
act_and_wait 20 150 36 5 gui_key x
gui_key Escape
gui_wait_exit 30
expect "editor status" "$GUI_STATUS" 0
expect "hero x after resize" "$(word "$level" 0)" 191
expect "hero y after resize" "$(word "$level" 2)" 36
expect "cells kept" "$(byte "$level" $((675 + 5 * 30 + 8)))" 5

echo "journey_test: ok"
