#!/usr/bin/env bash
# The window's pixels are the same, byte for byte, whichever way they take to the X server:
# SDL's framebuffer (VORNEDIT_X_OUTPUT=sdl), the editor's own shared-memory sending (the
# default), and the server enlarging along the axes of a whole factor (render). Each is shown
# at the menu (text, 640 x 400 to 1280 x 960: whole across only), editing with the pointer
# over the map (320 x 200: four across, 4.8 down), and after a resize to 1600 x 1200, where
# both axes are whole factors of the graphics picture (five and six). The program's pointer
# follows the system pointer on every way.
# Usage: x_output_test.sh VORNEDIT GAME_FOLDER
set -u
export GUI_SCREEN=2000x1400x24
. "$(dirname "$0")/lib.sh"

editor=$1
game=$2
[ -x "$editor" ] || gui_fail "no editor at $editor"
gui_start_xvfb
cp -r "$game" "$GUI_TMP/game" || gui_fail "cannot copy the game folder"

grab() { import -window "$GUI_WINDOW" "$1" 2>/dev/null; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# Settled: two grabs in a row agree; the picture lands in $SETTLED.
settled() {
    grab "$GUI_TMP/a.png" || return 1
    grab "$SETTLED" || return 1
    same "$GUI_TMP/a.png" "$SETTLED"
}
# WAY STAGE: the window settled, grabbed as $GUI_TMP/WAY-STAGE.png.
shot() {
    SETTLED="$GUI_TMP/$1-$2.png"
    gui_until 20 settled || gui_fail "the picture did not settle ($1, $2)"
}

for way in sdl default render; do
    if [ "$way" = default ]; then
        gui_start "$GUI_TMP/game" env -u VORNEDIT_X_OUTPUT "$editor"
    else
        gui_start "$GUI_TMP/game" env VORNEDIT_X_OUTPUT="$way" "$editor"
    fi
    gui_wait_window 30
    gui_wait_drawn 30
    shot "$way" menu
    gui_type 2
    gui_type caves.vmp
    gui_key Return
    xdotool mousemove --window "$GUI_WINDOW" 400 300 || gui_fail "cannot move the pointer"
    shot "$way" editing
    # The program's pointer follows the system's (its motion taken as core events).
    xdotool mousemove --window "$GUI_WINDOW" 480 300 || gui_fail "cannot move the pointer"
    shot "$way" moved
    same "$GUI_TMP/$way-editing.png" "$GUI_TMP/$way-moved.png" && gui_fail "the pointer did not move ($way)"
    xdotool windowmove --sync "$GUI_WINDOW" 0 0 windowsize --sync "$GUI_WINDOW" 1600 1200 ||
        gui_fail "cannot resize the window"
    xdotool mousemove --window "$GUI_WINDOW" 500 380 || gui_fail "cannot move the pointer"
    shot "$way" large
    gui_key Escape
    gui_wait_exit 30
done

for stage in menu editing moved large; do
    for way in default render; do
        a="$GUI_TMP/sdl-$stage.png" b="$GUI_TMP/$way-$stage.png"
        same "$a" "$b" || gui_fail "$way differs from SDL's framebuffer at $stage in $(compare -metric AE "$a" "$b" null: 2>&1) pixels"
    done
done
# The large window shows the picture at its new size (the grabs were not all of a stale one).
size=$(identify -format %wx%h "$GUI_TMP/sdl-large.png")
[ "$size" = 1600x1200 ] || gui_fail "the window was not resized: $size"
echo "x_output_test: ok"
