#!/usr/bin/env bash
# Postcards in the real window: Shift+F12 makes one of the level edited, and a postcard named
# on the command line asks in the window before its level replaces a different one of its name.
# Usage: postcard_test.sh VORNEDIT GAME_FOLDER (vmptool beside VORNEDIT)
set -u
. "$(dirname "$0")/lib.sh"

editor=$(realpath "$1")
game=$(realpath "$2")
vmptool=$(dirname "$editor")/vmptool
for f in "$editor" "$vmptool"; do [ -x "$f" ] || gui_fail "no program at $f"; done

copy_game() {
    dir="$GUI_TMP/$1"
    cp -r "$game" "$dir" || gui_fail "cannot copy the game folder"
}
# Graphics mode: the status area's top-left corner is black, the menu's background blue.
graphics_shown() {
    import -window "$GUI_WINDOW" "$GUI_TMP/corner.png" 2>/dev/null &&
        [ "$(convert "$GUI_TMP/corner.png" -format '%[fx:p{8,8}.r+p{8,8}.g+p{8,8}.b]' info: 2>/dev/null)" = 0 ]
}
wait_graphics() { gui_until 30 graphics_shown || gui_fail "the editing screen did not appear"; }
menu_shown() { ! graphics_shown; }
replace_window() { xwininfo -root -tree | awk '/"Replace forest.vmp\?"/ { print $1; exit }'; }
replace_shown() { [ -n "$(replace_window)" ]; }
replace_gone() { ! replace_shown; }
answer_replace() {
    gui_until 20 replace_shown || gui_fail "no question before the postcard's level replaced forest.vmp"
    xdotool windowfocus --sync "$(replace_window)" key "$1" || gui_fail "cannot answer the question"
    gui_until 20 replace_gone || gui_fail "the question stayed after $1"
    # No window manager gives the keyboard back to the window.
    xdotool windowfocus --sync "$GUI_WINDOW" >/dev/null 2>&1 || gui_fail "cannot focus the window"
}

gui_start_xvfb

# ---- Shift+F12: a postcard of the level into screenshots/, carrying the level ----
copy_game g1
gui_start "$GUI_TMP/g1" "$editor" forest.vmp
gui_wait_window 30
wait_graphics
gui_key shift+F12
card="$GUI_TMP/g1/screenshots/forest-postcard-0001.png"
gui_wait_file "$card" 20
grep -q "postcard saved in $card" "$GUI_TMP/program.log" || gui_fail "Shift+F12 did not say where"
(cd "$GUI_TMP" && "$vmptool" postcard extract "$card" -o from_window.vmp) >/dev/null ||
    gui_fail "the window's postcard holds no level"
cmp -s "$GUI_TMP/from_window.vmp" "$game/forest.vmp" || gui_fail "the window's postcard holds another level"
[ "$(identify -format %w "$card")" = 320 ] || gui_fail "the postcard is not the window's 320 pixels wide"
gui_key Escape
gui_wait_exit 20

# ---- vornedit CARD.png over a different forest.vmp: asked; Escape keeps it, Return replaces ----
copy_game g2
printf 'x' >>"$GUI_TMP/g2/forest.vmp"
cp "$GUI_TMP/g2/forest.vmp" "$GUI_TMP/other.vmp"
gui_start "$GUI_TMP/g2" "$editor" "$card"
gui_wait_window 30
answer_replace Escape
gui_until 20 menu_shown || gui_fail "keeping the level did not leave the editor at its menu"
cmp -s "$GUI_TMP/g2/forest.vmp" "$GUI_TMP/other.vmp" || gui_fail "the level was replaced though kept"
grep -q "forest.vmp was kept" "$GUI_TMP/program.log" || gui_fail "keeping the level was not said"
gui_type 3
gui_wait_exit 20

gui_start "$GUI_TMP/g2" "$editor" "$card"
gui_wait_window 30
answer_replace Return
wait_graphics
cmp -s "$GUI_TMP/g2/forest.vmp" "$game/forest.vmp" || gui_fail "the postcard's level did not replace forest.vmp"
kept=$(find "$GUI_TMP/g2/backups" -name 'forest.*.vmp' 2>/dev/null | head -n 1)
if [ -z "$kept" ] || ! cmp -s "$kept" "$GUI_TMP/other.vmp"; then gui_fail "the replaced level was not kept in backups/"; fi
gui_key Escape
gui_wait_exit 20
echo "postcard_test: ok"
