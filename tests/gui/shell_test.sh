#!/usr/bin/env bash
# The shell around the editor in the real window: no display, the command line, a level and
# its game folder named there, the pause without focus, the pointer leaving the window, the
# close question, F12 screenshots and the text screen as the window shows it.
# Usage: shell_test.sh VORNEDIT GAME_FOLDER (vornedit-headless and close_request beside VORNEDIT)
set -u
. "$(dirname "$0")/lib.sh"

editor=$(realpath "$1")
game=$(realpath "$2")
bin=$(dirname "$editor")
headless=$bin/vornedit-headless
close_request=$bin/close_request
for f in "$editor" "$headless" "$close_request"; do [ -x "$f" ] || gui_fail "no program at $f"; done
[ -d "$game" ] || gui_fail "no game folder at $game"

copy_game() {
    dir="$GUI_TMP/$1"
    cp -r "$game" "$dir" || gui_fail "cannot copy the game folder"
}

# ---- no display: one line naming DISPLAY and the headless editor, status 1, at once ----
copy_game nodisplay
for display in "" ":59999"; do
    status=0
    if [ -z "$display" ]; then
        (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 5 "$editor") >"$GUI_TMP/out" \
            2>"$GUI_TMP/err" || status=$?
    else
        (cd "$dir" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" timeout 5 "$editor") \
            >"$GUI_TMP/out" 2>"$GUI_TMP/err" || status=$?
    fi
    [ "$status" -eq 1 ] || gui_fail "no display '$display': status $status (124: still running after 5 s)"
    [ "$(wc -l <"$GUI_TMP/err")" -eq 1 ] || gui_fail "no display '$display': not one line: $(cat "$GUI_TMP/err")"
    for says in "no display to open the window on" "DISPLAY" "vornedit-headless"; do
        grep -q -- "$says" "$GUI_TMP/err" || gui_fail "no display '$display': no \"$says\" in: $(cat "$GUI_TMP/err")"
    done
done

gui_start_xvfb

editor_window_shown() { xwininfo -root -tree | grep -q "\"$GUI_TITLE\""; }

# ---- --help, --version and a bad command line: answered on the terminal, no window ----
copy_game cli
run_cli() {
    status=0
    (cd "$dir" && timeout 10 "$editor" "$@") >"$GUI_TMP/out" 2>"$GUI_TMP/err" || status=$?
    ! editor_window_shown || gui_fail "$* opened a window"
}
run_cli --help
[ "$status" -eq 0 ] || gui_fail "--help: status $status"
grep -q "^usage: vornedit \[--game DIR\] \[--fullscreen\] \[LEVEL.vmp\]" "$GUI_TMP/out" || gui_fail "--help: no usage"
grep -q -- "--restore LEVEL.vmp$" "$GUI_TMP/out" || gui_fail "--help: --restore without its LEVEL"
grep -q "print how to start the editor there" "$GUI_TMP/out" || gui_fail "--help: what --new-game does"
grep -q "Esc .*leave without saving" "$GUI_TMP/out" || gui_fail "--help: no keys"
run_cli --version
[ "$status" -eq 0 ] || gui_fail "--version: status $status"
grep -q "^vornedit [0-9]" "$GUI_TMP/out" || gui_fail "--version: $(cat "$GUI_TMP/out")"
for bad in "--bogus" "--game" "nowhere/a.vmp"; do
    run_cli $bad
    [ "$status" -eq 2 ] || gui_fail "$bad: status $status"
    [ ! -s "$GUI_TMP/out" ] || gui_fail "$bad: wrote to standard output"
    grep -q "^usage: vornedit" "$GUI_TMP/err" || gui_fail "$bad: no usage on stderr: $(cat "$GUI_TMP/err")"
done

# ---- helpers for the window ----

# The window's picture as raw RGB, fingerprinted.
window_print() { import -window "$GUI_WINDOW" rgb:- 2>/dev/null | md5sum | cut -c1-32; }
window_changes() {
    local a
    a=$(window_print)
    [ "$a" != "$(window_print)" ]
}
# The same picture in three captures in a row.
window_still() {
    local a
    a=$(window_print)
    [ "$a" = "$(window_print)" ] && [ "$a" = "$(window_print)" ]
}
# Graphics mode: the status area's top-left corner is black, the menu's background blue.
graphics_shown() {
    import -window "$GUI_WINDOW" "$GUI_TMP/corner.png" 2>/dev/null &&
        [ "$(convert "$GUI_TMP/corner.png" -format '%[fx:p{8,8}.r+p{8,8}.g+p{8,8}.b]' info: 2>/dev/null)" = 0 ]
}
wait_graphics() { gui_until 30 graphics_shown || gui_fail "the editing screen did not appear"; }

inode() { stat -c %i "$1"; }
inode_changed() { [ "$(inode "$1")" != "$2" ]; }

# ---- --game and LEVEL: loaded from that folder and saved into it, wherever started ----
copy_game g1
mkdir -p "$GUI_TMP/away"
before=$(inode "$GUI_TMP/g1/forest.vmp")
gui_start "$GUI_TMP/away" "$editor" --game ../g1 forest.vmp
gui_wait_window 30
wait_graphics
gui_key s
gui_until 20 inode_changed "$GUI_TMP/g1/forest.vmp" "$before" || gui_fail "S did not save into the game folder"
cmp -s "$game/forest.vmp" "$GUI_TMP/g1/forest.vmp" || gui_fail "the saved level is not the level loaded"
gui_key x

# ---- without focus nothing scrolls; with it again, scrolling goes on ----
# The pointer past the view's right edge scrolls the level.
xdotool mousemove --window "$GUI_WINDOW" 1250 400 || gui_fail "cannot move the pointer"
gui_until 20 window_changes || gui_fail "the pointer at the edge does not scroll"
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
xdotool windowfocus "$root" || gui_fail "cannot take the focus away"
gui_until 20 window_still || gui_fail "the level goes on scrolling without focus"
for _ in 1 2 3; do window_still || gui_fail "the level moved without focus"; done
xdotool windowfocus --sync "$GUI_WINDOW" || gui_fail "cannot give the focus back"
gui_until 20 window_changes || gui_fail "scrolling did not go on with the focus back"

# ---- the pointer leaving the window, a button held: the editor's mouse stays where it was ----
xdotool mousemove --window "$GUI_WINDOW" 640 480 mousedown 1 || gui_fail "cannot press in the view"
gui_until 20 window_still || gui_fail "the level scrolls with the pointer in the middle of the view"
xdotool mousemove 1590 600 || gui_fail "cannot move the pointer out of the window"
for _ in 1 2 3; do window_still || gui_fail "the level scrolled when the pointer left the window"; done
xdotool mouseup 1 || gui_fail "cannot release the button"

# ---- closing with unsaved work asks; "go back" keeps editing, "save and leave" saves and
# ends with status 0 ----
xdotool mousemove --window "$GUI_WINDOW" 300 300 windowfocus --sync "$GUI_WINDOW" || gui_fail "cannot focus the window"
gui_key h  # the hero's start moved: unsaved work, marked in the title
title_marked() { xdotool search --name '^forest\.vmp\* - Veldrune Mapeditor$' >/dev/null 2>&1; }
gui_until 20 title_marked || gui_fail "no unsaved mark in the title: $(xdotool getwindowname "$GUI_WINDOW")"
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_answer_question Escape
gui_running || gui_fail "the editor ended on \"go back\""
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_answer_question Return
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "saving and leaving ended with status $GUI_STATUS"
cmp -s "$game/forest.vmp" "$GUI_TMP/g1/forest.vmp" && gui_fail "\"save and leave\" did not save the painted tile"
[ ! -e "$GUI_TMP/away/forest.vmp" ] || gui_fail "a level was written where the editor was started"

# ---- in the menu closing ends at once, without a question ----
copy_game g2
gui_start "$GUI_TMP/g2" "$editor"
gui_wait_window 30
gui_wait_drawn 30
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "closing in the menu ended with status $GUI_STATUS"

# ---- F12: the text screen and the editing screen as PNGs beside the levels ----
copy_game g3
shots="$GUI_TMP/g3/screenshots"
gui_start "$GUI_TMP/away" "$editor" "$GUI_TMP/g3/none.vmp"
gui_wait_window 30
# The missing level's message, then the menu: F12 there, without a cursor to blink.
gui_key x
gui_until 20 window_still || gui_fail "the menu does not settle"
gui_key F12
gui_wait_file "$shots/screenshot-0001.png" 20
grep -q "screenshot saved in $shots/screenshot-0001.png" "$GUI_TMP/program.log" || gui_fail "F12 did not say where"
# The window shows that picture: sampled at each of its pixels' centres, the same.
import -window "$GUI_WINDOW" "$GUI_TMP/menu_window.png" || gui_fail "cannot capture the window"
convert "$GUI_TMP/menu_window.png" -filter point -resize '640x400!' "$GUI_TMP/menu_sampled.png"
[ "$(identify -format %wx%h "$shots/screenshot-0001.png")" = 640x400 ] || gui_fail "the text screenshot is not 640 x 400"
differ=$(compare -metric AE -fuzz 3% "$GUI_TMP/menu_sampled.png" "$shots/screenshot-0001.png" null: 2>&1)
[ "${differ%% *}" -le 64 ] || gui_fail "the window's text screen differs from the screenshot in $differ pixels"
# F12 in the name prompt never reaches the program: the name typed after it loads.
gui_type 2
gui_key F12
gui_wait_file "$shots/screenshot-0002.png" 20
gui_type caves.vmp
gui_key Return
wait_graphics
gui_key F12
gui_wait_file "$shots/screenshot-0003.png" 20
gui_key Escape
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "Esc ended with status $GUI_STATUS"
# The same frame on the headless machine: the pointer at (0, 0), where the window put it.
(cd "$GUI_TMP/g3" && printf 'type 2\ntype caves.vmp\nkey Enter\nmouse 0 0 0\nframes 3\ndump screen %s\nkey Esc\nframes 2\n' \
    "$GUI_TMP/headless.png" | "$headless") >"$GUI_TMP/headless.log" 2>&1 || gui_fail "the headless editor failed"
differ=$(compare -metric AE "$shots/screenshot-0003.png" "$GUI_TMP/headless.png" null: 2>&1)
[ "$differ" = 0 ] || gui_fail "F12 in graphics mode differs from the headless dump in $differ pixels"
# The menu's text screen as the headless machine draws it with the console font: the same.
(cd "$GUI_TMP/g3" && printf 'dump text %s\ntype 3\n' "$GUI_TMP/menu_headless.png" | "$headless") \
    >"$GUI_TMP/headless.log" 2>&1 || gui_fail "the headless editor failed"
differ=$(compare -metric AE "$shots/screenshot-0001.png" "$GUI_TMP/menu_headless.png" null: 2>&1)
[ "$differ" = 0 ] || gui_fail "F12 in the menu differs from the console drawn in the font in $differ pixels"

echo "shell_test: ok"
