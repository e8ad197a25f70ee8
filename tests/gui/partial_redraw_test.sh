#!/usr/bin/env bash
# The window after many small updates (the pointer moved about, the map scrolled) shows the
# same picture, pixel for pixel, as a whole redraw of the same frame (forced by resizing the
# window away and back).
# Usage: partial_redraw_test.sh VORNEDIT GAME_FOLDER
set -u
. "$(dirname "$0")/lib.sh"

editor=$1
game=$2
[ -x "$editor" ] || gui_fail "no editor at $editor"
gui_start_xvfb
cp -r "$game" "$GUI_TMP/game" || gui_fail "cannot copy the game folder"
gui_start "$GUI_TMP/game" "$editor"
gui_wait_window 30
gui_wait_drawn 30
gui_type 2
gui_type caves.vmp
gui_key Return

geometry=$(xdotool getwindowgeometry --shell "$GUI_WINDOW") || gui_fail "no window geometry"
W=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
H=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")

# Pointer steps of every size across the view (away from the edges that scroll), arrow keys
# that scroll the map, and the pointer's last place inside the view.
steps=()
for ((x = 40; x <= 280; x += 7)); do steps+=(mousemove --window "$GUI_WINDOW" $((x * W / 320)) $(((30 + x / 2) * H / 240)) sleep 0.02); done
xdotool "${steps[@]}" || gui_fail "cannot move the pointer"
gui_key Right Right Down
xdotool mousemove --window "$GUI_WINDOW" $((97 * W / 320)) $((101 * H / 240)) || gui_fail "cannot move the pointer"

grab() { import -window "$GUI_WINDOW" "$1" 2>/dev/null; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# Settled: three grabs in a row agree (each grab takes several of the editor's frames, so the
# grabs themselves are the wait).
settled() {
    grab "$GUI_TMP/a.png" || return 1
    grab "$GUI_TMP/b.png" || return 1
    same "$GUI_TMP/a.png" "$GUI_TMP/b.png" || return 1
    grab "$GUI_TMP/c.png" || return 1
    same "$GUI_TMP/b.png" "$GUI_TMP/c.png"
}
gui_until 20 settled || gui_fail "the picture did not settle"
cp "$GUI_TMP/b.png" "$GUI_TMP/updated.png"

xdotool windowsize --sync "$GUI_WINDOW" $((W * 3 / 4)) $((H * 3 / 4)) || gui_fail "cannot resize the window"
xdotool windowsize --sync "$GUI_WINDOW" "$W" "$H" || gui_fail "cannot resize the window"
redrawn() {
    grab "$GUI_TMP/whole.png" || return 1
    same "$GUI_TMP/whole.png" "$GUI_TMP/updated.png"
}
if ! gui_until 20 redrawn; then
    diff=$(compare -metric AE "$GUI_TMP/whole.png" "$GUI_TMP/updated.png" null: 2>&1)
    gui_fail "the updated picture differs from a whole redraw in $diff pixels"
fi
gui_key Escape
gui_wait_exit 30
echo "partial_redraw_test: ok"
