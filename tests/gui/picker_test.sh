#!/usr/bin/env bash
# The level picker in the real window: Ctrl+O in the menu lists the game folder's levels (its
# folders' too, not backups/) over the picture, Enter loads the marked level (a long name by
# its alias, saved back under the long name); from the editing screen with unsaved work the
# close question comes first (Go back stays, Save and leave saves) and the editor starts again
# on the level chosen, with nothing unsaved at once; at the menu's load prompt the list opens
# by itself, Esc closes it, and a name typed before Ctrl+O is taken back; a click marks a
# level and a second click opens it; after Go back, the designer's own Esc later ends the editor.
# Usage: picker_test.sh VORNEDIT GAME_FOLDER
set -u
. "$(dirname "$0")/lib.sh"

editor=$(realpath "$1")
game=$(realpath "$2")
[ -x "$editor" ] || gui_fail "no program at $editor"

gui_start_xvfb

dir=$GUI_TMP/g
cp -r "$game" "$dir" || gui_fail "cannot copy the game folder"
mkdir -p "$dir/deep" "$dir/backups"
cp "$dir/forest.vmp" "$dir/deep/d1.vmp"
cp "$dir/caves.vmp" "$dir/teammate_map.vmp"
cp "$dir/caves.vmp" "$dir/backups/caves.20260101-000000.vmp"
# The list, in order: caves.vmp, forest.vmp, teammate_map.vmp (as TEAMM~1.VMP), deep/d1.vmp.

focus() { xdotool windowfocus --sync "$GUI_WINDOW" || gui_fail "cannot focus the window"; }
key() {
    focus
    gui_key "$@"
}
type_text() {
    focus
    gui_type "$1"
}
title() { xdotool getwindowname "$GUI_WINDOW" 2>/dev/null; }
title_is() { [ "$(title)" = "$1" ]; }
wait_title() { gui_until 20 title_is "$1" || gui_fail "the title is \"$(title)\", not \"$1\""; }

# The list's marked row (0 at the top), from the colour behind its first cell in the 1280 x
# 960 window (cyan, or grey for a level that cannot be chosen); "none" without a list.
marked_row() {
    import -window "$GUI_WINDOW" "$GUI_TMP/list.png" 2>/dev/null || { echo none; return; }
    local r y colour
    for r in $(seq 0 17); do
        y=$(((((3 + r) * 16 + 8) * 24) / 10))
        colour=$(convert "$GUI_TMP/list.png" -format "%[pixel:p{168,$y}]" info: 2>/dev/null)
        case $colour in
            "srgb(0,170,170)" | "srgb(170,170,170)") echo "$r"; return ;;
        esac
    done
    echo none
}
marked_is() { [ "$(marked_row)" = "$1" ]; }
wait_marked() { gui_until 20 marked_is "$1" || gui_fail "the list's mark is on row $(marked_row), not $1"; }

# The editor started again on another level: its new window, found by its title.
wait_new_window() {
    local want=$1
    find_titled() {
        GUI_WINDOW=$(timeout 1 xdotool search --onlyvisible --name "^$(printf '%s' "$want" | sed 's/[][\\.*^$]/\\&/g')\$" 2>/dev/null | head -n 1)
        [ -n "$GUI_WINDOW" ]
    }
    gui_until 30 find_titled || gui_fail "no window \"$want\" after the level was chosen"
    gui_running || gui_fail "the editor ended instead of starting on the level"
    xdotool windowfocus --sync "$GUI_WINDOW" mousemove --window "$GUI_WINDOW" 1 1 >/dev/null 2>&1
}

paint_cell() {
    focus
    xdotool mousemove --window "$GUI_WINDOW" 500 400 click 1 || gui_fail "cannot paint"
}

# ---- the menu: Ctrl+O, a long name loaded by its alias and saved back under it ----
gui_start "$dir" "$editor"
gui_wait_window 30
gui_wait_drawn 30
first_pid=$GUI_PID
key ctrl+o
wait_marked 0
key Down Down
wait_marked 2
key Return
wait_title "TEAMM~1.VMP - Veldrune Mapeditor"
marked_is none || gui_fail "the list stayed over the editing screen"
paint_cell
wait_title "TEAMM~1.VMP* - Veldrune Mapeditor"
key s
wait_title "TEAMM~1.VMP - Veldrune Mapeditor"
key x
cmp -s "$dir/caves.vmp" "$dir/teammate_map.vmp" && gui_fail "S did not save teammate_map.vmp"
ls "$dir" | grep -qi '~' && gui_fail "the save made a file of the alias's name: $(ls "$dir")"

# ---- from the editing screen, nothing unsaved: the level in a folder, at once ----
key ctrl+o
wait_marked 2  # the level edited now
key End
wait_marked 3
key Return
wait_new_window 'deep\d1.vmp - Veldrune Mapeditor'
[ "$GUI_PID" = "$first_pid" ] || gui_fail "the editor is not the one started"

# ---- editing with unsaved work: the question; Go back stays, Save and leave saves and starts anew ----
paint_cell
wait_title 'deep\d1.vmp* - Veldrune Mapeditor'
key ctrl+o
wait_marked 3  # the level edited now
key Home
wait_marked 0
key Return
gui_answer_question Escape
gui_running || gui_fail "the editor ended on \"Go back\""
wait_title 'deep\d1.vmp* - Veldrune Mapeditor'
marked_is none || gui_fail "the list stayed after \"Go back\""
cmp -s "$dir/forest.vmp" "$dir/deep/d1.vmp" || gui_fail "\"Go back\" saved the level"
key ctrl+o
wait_marked 3
key Home Return
gui_answer_question Return
# No window manager gives the window its focus back, and without it the machine stands still;
# the window may be gone already, as the editor starts again.
xdotool windowfocus --sync "$GUI_WINDOW" >/dev/null 2>&1 || true
wait_new_window "caves.vmp - Veldrune Mapeditor"
[ "$GUI_PID" = "$first_pid" ] && gui_running || gui_fail "the editor is not the one started"
cmp -s "$dir/forest.vmp" "$dir/deep/d1.vmp" && gui_fail "\"Save and leave\" did not save deep/d1.vmp"
ls "$dir/backups/deep/"d1.*.vmp "$dir/backups/"d1.*.vmp 2>/dev/null | grep -q . ||
    gui_fail "no backup of the level the save replaced"
[ ! -e "$dir/recovery/deep/d1.vmp" ] || gui_fail "a recovery copy of a saved level"

# ---- nothing unsaved: no question ----
key ctrl+o
wait_marked 0
key Down Return
wait_new_window "forest.vmp - Veldrune Mapeditor"
key Escape
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "Esc ended the editor with status $GUI_STATUS"
cmp -s "$game/forest.vmp" "$dir/forest.vmp" || gui_fail "forest.vmp changed with nothing done"

# ---- the load prompt: the list opens by itself; Esc closes it and the name is typed by hand ----
gui_start "$dir" "$editor"
gui_wait_window 30
gui_wait_drawn 30
type_text 2
wait_marked 0
key Escape
wait_marked none
type_text zz
key ctrl+o  # what was typed is taken back before the chosen name
wait_marked 0
key Down Return
wait_title "forest.vmp - Veldrune Mapeditor"
key Escape
gui_wait_exit 20

gui_start "$dir" "$editor"
gui_wait_window 30
gui_wait_drawn 30
type_text 2
wait_marked 0
key Escape
wait_marked none
type_text caves.vmp
key Return
wait_title "caves.vmp - Veldrune Mapeditor"

# ---- the wheel moves the mark; clicks: the first marks a level, the second opens it ----
key ctrl+o
wait_marked 0
focus
xdotool mousemove --window "$GUI_WINDOW" 640 480 click 5 click 5 || gui_fail "cannot turn the wheel"
wait_marked 2
xdotool click 4 || gui_fail "cannot turn the wheel"
wait_marked 1
key Home
wait_marked 0
row1_y=$(((((3 + 1) * 16 + 8) * 24) / 10))
focus
xdotool mousemove --window "$GUI_WINDOW" 168 "$row1_y" click 1 || gui_fail "cannot click"
wait_marked 1
xdotool click 1 || gui_fail "cannot click"
wait_new_window "forest.vmp - Veldrune Mapeditor"

# ---- Go back keeps the level: a later Esc of the designer's own ends the editor ----
paint_cell
wait_title "forest.vmp* - Veldrune Mapeditor"
key ctrl+o
wait_marked 1
key Home Return
gui_answer_question Escape
focus
wait_title "forest.vmp* - Veldrune Mapeditor"
key s
wait_title "forest.vmp - Veldrune Mapeditor"
key x Escape
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "Esc ended the editor with status $GUI_STATUS"
echo "picker: all passed"
