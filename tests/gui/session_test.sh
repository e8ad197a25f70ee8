#!/usr/bin/env bash
# Sessions on record in the real window: a session recorded as the designer works (trails,
# undo and redo, a save), replayed headless in sync, taken over headless and in the window at
# a frame to end with the window's bytes; a headless session replayed in the window with the
# replay's keys.
# Usage: session_test.sh VORNEDIT GAME_FOLDER (the headless editor and vmptool beside VORNEDIT)
set -u
. "$(dirname "$0")/lib.sh"

editor=$1
game=$2
bin=$(dirname "$editor")
headless=$bin/vornedit-headless
vmptool=$bin/vmptool
[ -x "$editor" ] || gui_fail "no editor at $editor"
[ -x "$headless" ] || gui_fail "no headless editor at $headless"
[ -d "$game" ] || gui_fail "no game folder at $game"

gui_start_xvfb

copy_game() { cp -r "$game" "$GUI_TMP/$1" || gui_fail "cannot copy the game folder"; }
title() { xdotool getwindowname "$GUI_WINDOW" 2>/dev/null; }
title_is() { [ "$(title)" = "$1" ]; }
title_has() { case "$(title)" in *"$1"*) return 0 ;; esac; return 1; }
wait_title() { gui_until 30 title_is "$1" || gui_fail "the title is \"$(title)\", not \"$1\""; }
wait_title_has() { gui_until 30 title_has "$1" || gui_fail "the title is \"$(title)\", without \"$1\""; }
focus() { xdotool windowfocus --sync "$GUI_WINDOW" || gui_fail "cannot focus the window"; }
key() {
    focus
    gui_key "$@"
}
click_at() {
    focus
    xdotool mousemove --window "$GUI_WINDOW" "$1" "$2" click 1 || gui_fail "cannot click"
}
graphics_shown() {
    import -window "$GUI_WINDOW" "$GUI_TMP/corner.png" 2>/dev/null &&
        [ "$(convert "$GUI_TMP/corner.png" -format '%[fx:p{8,8}.r+p{8,8}.g+p{8,8}.b]' info: 2>/dev/null)" = 0 ]
}
replay_frame() { title | sed -n 's/^Replay .*frame \([0-9]*\) of.*/\1/p'; }

# ---- recorded in the window: on by default, into sessions/ of the game folder ----
copy_game rec
gui_start "$GUI_TMP/rec" "$editor" caves.vmp
gui_wait_window 30
wait_title "caves.vmp - Veldrune Mapeditor"
gui_until 30 graphics_shown || gui_fail "the editing screen did not appear"
focus
xdotool mousemove --window "$GUI_WINDOW" 500 400 mousedown 1 mousemove --window "$GUI_WINDOW" 560 400 \
    mousemove --window "$GUI_WINDOW" 620 400 mouseup 1 || gui_fail "cannot paint"
wait_title "caves.vmp* - Veldrune Mapeditor"
key ctrl+z
wait_title "caves.vmp - Veldrune Mapeditor"
key ctrl+y
wait_title "caves.vmp* - Veldrune Mapeditor"
click_at 700 500
key s
wait_title "caves.vmp - Veldrune Mapeditor"
key x
click_at 760 560
wait_title "caves.vmp* - Veldrune Mapeditor"
key ctrl+z
wait_title "caves.vmp - Veldrune Mapeditor"
# The screen as the window shows it, once nothing changes any more (the pointer off the view).
xdotool mousemove --window "$GUI_WINDOW" 640 930 || gui_fail "cannot move the pointer"
# The same picture in two captures running (each wait's step takes a new one).
shown_twice() {
    import -window "$GUI_WINDOW" "$GUI_TMP/now.png" 2>/dev/null || return 1
    if [ -e "$GUI_TMP/before.png" ] &&
        [ "$(compare -metric AE "$GUI_TMP/before.png" "$GUI_TMP/now.png" null: 2>&1)" = 0 ]; then
        return 0
    fi
    mv "$GUI_TMP/now.png" "$GUI_TMP/before.png"
    return 1
}
gui_until 20 shown_twice || gui_fail "the window does not settle"
key F12
gui_wait_file "$GUI_TMP/rec/screenshots/screenshot-0001.png"
key Escape
gui_wait_exit 30
[ "$GUI_STATUS" -eq 0 ] || gui_fail "the recorded session ended with status $GUI_STATUS"
cmp -s "$game/caves.vmp" "$GUI_TMP/rec/caves.vmp" && gui_fail "the session saved nothing"
sessions=("$GUI_TMP"/rec/sessions/*.vrec)
[ "${#sessions[@]}" -eq 1 ] && [ -s "${sessions[0]}" ] || gui_fail "no session recorded: ${sessions[*]}"
session=${sessions[0]}
"$vmptool" session info "$session" >"$GUI_TMP/info.txt" || gui_fail "session info failed"
save_frame=$(sed -n 's/^  frame \([0-9]*\) *caves.vmp: .*sha256.*/\1/p' "$GUI_TMP/info.txt" | head -n 1)
[ -n "$save_frame" ] || gui_fail "session info lists no save: $(cat "$GUI_TMP/info.txt")"
shot_frame=$(sed -n 's/^  frame \([0-9]*\) *screenshot .*/\1/p' "$GUI_TMP/info.txt" | head -n 1)
[ -n "$shot_frame" ] || gui_fail "session info lists no screenshot: $(cat "$GUI_TMP/info.txt")"

# ---- the questions' answers are in the session: Esc with unsaved work, Go back, then Esc and
# Save and leave; the headless replay answers as the designer did, and saves as they did ----
copy_game asked
gui_start "$GUI_TMP/asked" "$editor" caves.vmp
gui_wait_window 30
wait_title "caves.vmp - Veldrune Mapeditor"
gui_until 30 graphics_shown || gui_fail "the editing screen did not appear"
click_at 640 520
wait_title "caves.vmp* - Veldrune Mapeditor"
key Escape
gui_answer_question Escape
wait_title "caves.vmp* - Veldrune Mapeditor"
click_at 700 460
key Escape
gui_answer_question Return
gui_wait_exit 30
cmp -s "$game/caves.vmp" "$GUI_TMP/asked/caves.vmp" && gui_fail "Save and leave saved nothing"
asked=("$GUI_TMP"/asked/sessions/*.vrec)
"$vmptool" session info "${asked[0]}" >"$GUI_TMP/asked.txt" || gui_fail "session info failed"
grep -q "leave (caves.vmp): back" "$GUI_TMP/asked.txt" && grep -q "leave (caves.vmp): save" "$GUI_TMP/asked.txt" ||
    gui_fail "the answers are not in the session: $(cat "$GUI_TMP/asked.txt")"
"$vmptool" session verify "${asked[0]}" --game "$game" 2>"$GUI_TMP/verify-asked.log" ||
    gui_fail "a session with answers does not verify: $(cat "$GUI_TMP/verify-asked.log")"

# ---- replayed headless: in sync, and taken over after the save to the window's bytes ----
"$vmptool" session verify "$session" --game "$game" 2>"$GUI_TMP/verify.log" ||
    gui_fail "the window's session does not verify: $(cat "$GUI_TMP/verify.log")"
copy_game headless
(cd "$GUI_TMP/headless" && printf 'type s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n' |
    "$headless" --replay "$session" --until $((save_frame + 2)) >"$GUI_TMP/headless.log" 2>&1) ||
    gui_fail "the headless take-over failed: $(cat "$GUI_TMP/headless.log")"
cmp -s "$GUI_TMP/rec/caves.vmp" "$GUI_TMP/headless/caves.vmp" ||
    gui_fail "the headless take-over after the save did not save the window's level"
# The headless replay's screen at the screenshot's frame is the window's, pixel for pixel.
copy_game shot
(cd "$GUI_TMP/shot" && printf 'dump screen at.png\n' |
    "$headless" --replay "$session" --until "$shot_frame" >"$GUI_TMP/shot.log" 2>&1)
[ -s "$GUI_TMP/shot/at.png" ] || gui_fail "no headless screen at frame $shot_frame: $(cat "$GUI_TMP/shot.log")"
differ=$(compare -metric AE "$GUI_TMP/rec/screenshots/screenshot-0001.png" "$GUI_TMP/shot/at.png" null: 2>&1)
[ "$differ" = 0 ] || gui_fail "the headless replay's screen at frame $shot_frame differs from the window's in $differ pixels"

# ---- a headless session replayed in the window: the frame in the title, Space, '.', '+',
# Enter takes over ----
copy_game window
(cd "$GUI_TMP/window" && {
    printf 'type 2caves.vmp\nkey Enter\nframes 3\n'
    printf 'mouse 240 80 1\nframes 1\nmouse 280 80 1\nframes 1\nmouse 280 80 0\nframes 1\n'
    printf 'type s\nframes 1\nkey x\nframes 3000\n'
} | "$headless" --record >"$GUI_TMP/recorded.log" 2>&1)
recorded=("$GUI_TMP"/window/sessions/*.vrec)
[ -s "${recorded[0]}" ] || gui_fail "the headless editor recorded nothing"
mv "${recorded[0]}" "$GUI_TMP/headless.vrec"
rm -r "$GUI_TMP/window"
copy_game window
gui_start "$GUI_TMP/window" "$editor" --no-record --replay "$GUI_TMP/headless.vrec"
gui_wait_window 30
wait_title_has "Replay frame"
key space
wait_title_has "paused"
before=$(replay_frame)
key period
gui_until 20 eval '[ "$(replay_frame)" = $((before + 1)) ]' ||
    gui_fail "'.' did not play one frame: $before, then $(replay_frame)"
key plus
wait_title_has "x2"
key Return
wait_title "caves.vmp - Veldrune Mapeditor"
key Escape
gui_wait_exit 30
cmp -s "$game/caves.vmp" "$GUI_TMP/window/caves.vmp" || gui_fail "a replay in the window wrote the level"
[ ! -e "$GUI_TMP/window/sessions" ] || gui_fail "--no-record recorded"

# ---- --until in the window: taken over after the save, saved again: the window's bytes ----
copy_game until
gui_start "$GUI_TMP/until" "$editor" --replay "$session" --until $((save_frame + 2))
gui_wait_window 30
wait_title "caves.vmp - Veldrune Mapeditor"
# The folder's caves.vmp is not the level the session saved (a replay writes nothing): S asks
# before saving over it.
key s
gui_answer_box "Save over the level?" Return
key x
key Escape
gui_wait_exit 30
cmp -s "$GUI_TMP/rec/caves.vmp" "$GUI_TMP/until/caves.vmp" ||
    gui_fail "the window's take-over after the save did not save the recorded level"

# ---- closed during a replay with unsaved edits: "Save and leave" takes over and saves ----
copy_game expected
script='type 2caves.vmp\nkey Enter\nframes 3\nmouse 240 80 1\nframes 1\nmouse 240 80 0\nframes 1\n'
script+='type s\nframes 1\nkey x\nframes 2\nmouse 300 120 1\nframes 1\nmouse 340 120 1\nframes 1\n'
script+='mouse 340 120 0\nframes 1\n'
(cd "$GUI_TMP/expected" && printf "$script"'frames 3000\n' | "$headless" --record >/dev/null 2>&1)
recorded=("$GUI_TMP"/expected/sessions/*.vrec)
mv "${recorded[0]}" "$GUI_TMP/unsaved.vrec"
rm -r "$GUI_TMP/expected"
copy_game expected
(cd "$GUI_TMP/expected" && printf "$script"'type s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n' |
    "$headless" >/dev/null 2>&1) || gui_fail "the expected level was not saved"
copy_game closed
gui_start "$GUI_TMP/closed" "$editor" --no-record --replay "$GUI_TMP/unsaved.vrec"
gui_wait_window 30
wait_title_has "caves.vmp* - Veldrune Mapeditor"
"$bin/close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_answer_question Return
# The folder's level is not the one the replay saved: asked again before saving over it.
gui_answer_box "Save over the level?" Return
gui_wait_exit 30
cmp -s "$GUI_TMP/expected/caves.vmp" "$GUI_TMP/closed/caves.vmp" ||
    gui_fail "\"Save and leave\" during a replay did not save the replayed level"

echo "session_test: ok"
