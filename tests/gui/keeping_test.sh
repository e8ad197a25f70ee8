#!/usr/bin/env bash
# Keeping the designer's work in the real window: the unsaved mark in the title, Ctrl+Z,
# Ctrl+Y and Ctrl+Shift+Z, the screen after undo and redo, the close question only with unsaved
# work, "Save and leave" on a working and on a full disk, Esc asking as closing does (but not
# where the editor would not end), a save over a level changed on disk, recovery copies on
# Esc, SIGTERM and after 30 s before a kill -9, --restore, and the start's offer of each copy; a
# save that keeps no backup told in the window.
# Usage: keeping_test.sh VORNEDIT GAME_FOLDER (close_request beside VORNEDIT; VORN_FAULT_LIB in
# the environment names the fault library)
set -u
. "$(dirname "$0")/lib.sh"

editor=$(realpath "$1")
game=$(realpath "$2")
close_request=$(dirname "$editor")/close_request
for f in "$editor" "$close_request"; do [ -x "$f" ] || gui_fail "no program at $f"; done
[ -n "${VORN_FAULT_LIB:-}" ] && [ -f "$VORN_FAULT_LIB" ] || gui_fail "no fault library in VORN_FAULT_LIB"

gui_start_xvfb

copy_game() {
    dir="$GUI_TMP/$1"
    cp -r "$game" "$dir" || gui_fail "cannot copy the game folder"
}

title() { xdotool getwindowname "$GUI_WINDOW" 2>/dev/null; }
title_is() { [ "$(title)" = "$1" ]; }
wait_title() { gui_until 20 title_is "$1" || gui_fail "the title is \"$(title)\", not \"$1\""; }

# No window manager runs: the keyboard goes where the pointer or the last focus request put
# it, so each key and trail makes sure the window has it (without it the machine stands still).
focus() { xdotool windowfocus --sync "$GUI_WINDOW" || gui_fail "cannot focus the window"; }
key() {
    focus
    gui_key "$@"
}

# A trail across three cells in the middle of the view (window units of the 1280 x 960 window).
# The editor reads the pointer once a frame, so which cells a fast trail paints depends on the
# frames between its events: the trail shows that a trail is one step.
paint_trail() {
    focus
    xdotool mousemove --window "$GUI_WINDOW" 500 400 mousedown 1 mousemove --window "$GUI_WINDOW" 560 400 \
        mousemove --window "$GUI_WINDOW" 620 400 mouseup 1 || gui_fail "cannot paint"
}

# One cell painted by a click: the mouse driver keeps a press until the editor next asks, so
# the click paints that cell however few frames pass between its press and release, and the
# level bytes are the same in every run, whatever the machine's load.
paint_cell() {
    focus
    xdotool mousemove --window "$GUI_WINDOW" 500 400 click 1 || gui_fail "cannot paint"
}

# Graphics mode: the status area's top-left corner is black, the menu's background blue.
graphics_shown() {
    import -window "$GUI_WINDOW" "$GUI_TMP/corner.png" 2>/dev/null &&
        [ "$(convert "$GUI_TMP/corner.png" -format '%[fx:p{8,8}.r+p{8,8}.g+p{8,8}.b]' info: 2>/dev/null)" = 0 ]
}

start_on() {  # FOLDER [ARGS]: the editor on caves.vmp of FOLDER, its editing screen shown
    local folder=$1
    shift
    gui_start "$GUI_TMP/$folder" "$@" "$editor" caves.vmp
    gui_wait_window 30
    wait_title "caves.vmp - Veldrune Mapeditor"
    gui_until 30 graphics_shown || gui_fail "the editing screen did not appear"
}

# ---- the menu's title; a level's, marked while unsaved; undo and redo take the mark away and back ----
copy_game g1
gui_start "$GUI_TMP/g1" "$editor"
gui_wait_window 30
gui_wait_drawn 30
title_is "Veldrune Mapeditor" || gui_fail "the menu's title is \"$(title)\""
# In the menu Ctrl+Z is the program's (a key code it ignores): the menu still takes "3".
key ctrl+z
focus
gui_type 3
gui_wait_exit 20

start_on g1
paint_trail
wait_title "caves.vmp* - Veldrune Mapeditor"
key ctrl+z
wait_title "caves.vmp - Veldrune Mapeditor"
key ctrl+y
wait_title "caves.vmp* - Veldrune Mapeditor"
key ctrl+z
wait_title "caves.vmp - Veldrune Mapeditor"
key ctrl+shift+z
wait_title "caves.vmp* - Veldrune Mapeditor"
# S: saved, the mark goes; the file holds the trail and the level before is a backup.
key s
wait_title "caves.vmp - Veldrune Mapeditor"
key x
cmp -s "$game/caves.vmp" "$GUI_TMP/g1/caves.vmp" && gui_fail "S did not save the trail"
backup=$(ls "$GUI_TMP/g1/backups/"caves.*.vmp 2>/dev/null | head -n 1)
[ -n "$backup" ] && cmp -s "$backup" "$game/caves.vmp" || gui_fail "no backup of the level S replaced"
# Nothing unsaved: closing ends at once, without a question.
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "closing with nothing unsaved ended with status $GUI_STATUS"
[ ! -e "$GUI_TMP/g1/recovery" ] || gui_fail "a recovery copy with nothing unsaved"

# ---- a save that can keep no backup (backups/ is a link to a folder elsewhere) says so in the
# window once saved, and the level is saved all the same; nothing is written elsewhere ----
copy_game nb
mkdir "$GUI_TMP/elsewhere"
ln -s "$GUI_TMP/elsewhere" "$GUI_TMP/nb/backups"
start_on nb
paint_cell
wait_title "caves.vmp* - Veldrune Mapeditor"
key s
gui_answer_box "No backup kept" Return
wait_title "caves.vmp - Veldrune Mapeditor"
key x
cmp -s "$game/caves.vmp" "$GUI_TMP/nb/caves.vmp" && gui_fail "the save without a backup did not save"
[ -z "$(ls -A "$GUI_TMP/elsewhere")" ] || gui_fail "a backup went through the link"
# The next save, of a level kept nowhere again, tells again; then the program goes on as before.
paint_trail
wait_title "caves.vmp* - Veldrune Mapeditor"
key s
gui_answer_box "No backup kept" Return
key x
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "closing after the saves ended with status $GUI_STATUS"

# ---- the screen after undo and redo is the screen of that level made by hand: the hero moved
# with H and with Up, an enemy placed; the window's picture compared with one session's by hand ----
picture() { import -window "$GUI_WINDOW" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
picture_is() { [ "$(picture)" = "$1" ]; }
picture_is_not() { ! picture_is "$1"; }
# The picture once it stands still (two looks a twentieth of a second apart agree).
still_picture() {
    local a b
    for _ in $(seq 200); do
        a=$(picture)
        sleep 0.05
        b=$(picture)
        [ "$a" = "$b" ] && { echo "$a"; return; }
    done
    gui_fail "the picture does not stand still"
}
pointer_to() { xdotool mousemove --window "$GUI_WINDOW" "$1" "$2" || gui_fail "cannot move the pointer"; }
# KEY (h, or Up) with the pointer at X Y, once the picture shows the pointer there; then waits
# until the picture shows the move.
hero_at() {
    local before
    focus
    pointer_to "$1" "$2"
    before=$(still_picture)
    gui_key "$3"
    gui_until 20 picture_is_not "$before" || gui_fail "$3 at $1 $2 did not move the hero"
}
at_rest() {
    focus
    pointer_to 640 520
}
wait_picture() { gui_until 20 picture_is "$1" || gui_fail "$2: not the picture of that level made by hand"; }

copy_game byhand
start_on byhand
hero_at 400 300 h
at_rest
first=$(still_picture)
hero_at 760 260 h
at_rest
second=$(still_picture)
key Escape
gui_answer_question middle
gui_wait_exit 20

copy_game undone
start_on undone
hero_at 400 300 h
hero_at 760 260 Up
key ctrl+z
at_rest
wait_picture "$first" "the move with Up undone"
key ctrl+y
wait_picture "$second" "the move with Up redone"
key ctrl+z
wait_picture "$first" "the move undone again"
# An enemy placed (the prompt's number typed) and undone: gone, and counted out.
key e 1 Return
focus
pointer_to 560 600
before=$(still_picture)
xdotool click 1
gui_until 20 picture_is_not "$before" || gui_fail "no enemy placed"
key ctrl+z
at_rest
wait_picture "$first" "the enemy undone"
key Escape
gui_answer_question middle
gui_wait_exit 20

# ---- unsaved: the question; Esc goes back; Enter saves and leaves ----
copy_game g2
start_on g2
paint_cell
wait_title "caves.vmp* - Veldrune Mapeditor"
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_answer_question Escape
gui_running || gui_fail "the editor ended on \"Go back\""
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_answer_question Return
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "\"Save and leave\" ended with status $GUI_STATUS"
cmp -s "$game/caves.vmp" "$GUI_TMP/g2/caves.vmp" && gui_fail "\"Save and leave\" did not save"
[ ! -e "$GUI_TMP/g2/recovery/caves.vmp" ] || gui_fail "a recovery copy after \"Save and leave\""
saved_cell=$GUI_TMP/g2/caves.vmp

# ---- "Save and leave" on a full disk: the program's "couldnt save map", still editing ----
copy_game g3
# (A sanitizer build's runtime is content to come after the preloaded library.)
start_on g3 env LD_PRELOAD="$VORN_FAULT_LIB" FAULT_MATCH=caves.vmp FAULT_WRITE_AFTER=1000 FAULT_ERRNO=ENOSPC \
    FAULT_TIMES=2 FAULT_LOG="$GUI_TMP/faults.log" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
paint_cell
wait_title "caves.vmp* - Veldrune Mapeditor"
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_answer_question Return
gui_until 20 test -s "$GUI_TMP/faults.log" || gui_fail "the save did not meet the full disk"
gui_running || gui_fail "the editor ended when the save failed"
title_is "caves.vmp* - Veldrune Mapeditor" || gui_fail "a failed save took the mark away: $(title)"
cmp -s "$game/caves.vmp" "$GUI_TMP/g3/caves.vmp" || gui_fail "the failed save changed the level"
# The program's message waits for a key; then the disk has room again.
key x
"$close_request" "$GUI_WINDOW" || gui_fail "cannot ask the window to close"
gui_answer_question Return
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "the later \"Save and leave\" ended with status $GUI_STATUS"
cmp -s "$saved_cell" "$GUI_TMP/g3/caves.vmp" || gui_fail "the later save is not the painted cell"

# ---- Esc with unsaved work asks: Go back stays, Save and leave saves; the prompt's Esc does not ask ----
copy_game esc
start_on esc
paint_cell
wait_title "caves.vmp* - Veldrune Mapeditor"
key Escape
gui_answer_question Escape
gui_running || gui_fail "the editor ended on \"Go back\" after Esc"
cmp -s "$game/caves.vmp" "$GUI_TMP/esc/caves.vmp" || gui_fail "\"Go back\" after Esc wrote the level"
# The enemy prompt takes no Esc: the editor goes on to the S after it without a question.
key e Escape Return s
wait_title "caves.vmp - Veldrune Mapeditor"
gui_question_shown && gui_fail "Esc at the enemy prompt asked"
key x
cmp -s "$saved_cell" "$GUI_TMP/esc/caves.vmp" || gui_fail "the S after the enemy prompt did not save"
# The cell taken back: unsaved again.
key ctrl+z
wait_title "caves.vmp* - Veldrune Mapeditor"
key Escape
gui_answer_question Return
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "\"Save and leave\" after Esc ended with status $GUI_STATUS"
[ ! -e "$GUI_TMP/esc/recovery/caves.vmp" ] || gui_fail "a recovery copy after \"Save and leave\""
cmp -s "$game/caves.vmp" "$GUI_TMP/esc/caves.vmp" || gui_fail "Esc's \"Save and leave\" did not save the level"
# Nothing unsaved: Esc ends at once.
start_on esc
key Escape
gui_wait_exit 20
[ "$GUI_STATUS" -eq 0 ] || gui_fail "Esc with nothing unsaved ended with status $GUI_STATUS"

# ---- S over a level changed on disk: Go back saves nothing, Save over it keeps the other in backups/ ----
copy_game disk
start_on disk
paint_cell
wait_title "caves.vmp* - Veldrune Mapeditor"
cp "$game/forest.vmp" "$GUI_TMP/disk/caves.vmp"
key s
gui_answer_box "Save over the level?" Escape
cmp -s "$game/forest.vmp" "$GUI_TMP/disk/caves.vmp" || gui_fail "\"Go back\" saved over the changed level"
[ ! -e "$GUI_TMP/disk/backups" ] || gui_fail "\"Go back\" made a backup"
title_is "caves.vmp* - Veldrune Mapeditor" || gui_fail "\"Go back\" took the mark away: $(title)"
key s
gui_answer_box "Save over the level?" Return
wait_title "caves.vmp - Veldrune Mapeditor"
key x
cmp -s "$saved_cell" "$GUI_TMP/disk/caves.vmp" || gui_fail "\"Save over it\" did not save the level"
backup=$(ls "$GUI_TMP/disk/backups/"caves.*.vmp 2>/dev/null | head -n 1)
[ -n "$backup" ] && cmp -s "$backup" "$game/forest.vmp" || gui_fail "the file saved over is not in backups/"
key Escape
gui_wait_exit 20

# ---- Esc ("Leave without saving") and SIGTERM with unsaved work leave recovery/caves.vmp, as S would have saved it ----
for end in Escape TERM; do
    copy_game "end$end"
    start_on "end$end"
    paint_cell
    wait_title "caves.vmp* - Veldrune Mapeditor"
    if [ "$end" = Escape ]; then
        key Escape
        gui_answer_question middle
    else
        kill -TERM "$GUI_PID"
    fi
    gui_wait_exit 20
    expected=0
    [ "$end" = TERM ] && expected=143
    [ "$GUI_STATUS" -eq "$expected" ] || gui_fail "$end ended with status $GUI_STATUS"
    cmp -s "$saved_cell" "$GUI_TMP/end$end/recovery/caves.vmp" ||
        gui_fail "$end: the recovery copy is not what S would have saved"
    cmp -s "$game/caves.vmp" "$GUI_TMP/end$end/caves.vmp" || gui_fail "$end: the level itself changed"
done

# ---- --restore: the copy in place, the level replaced kept, loaded with nothing unsaved ----
gui_start "$GUI_TMP/endTERM" "$editor" --restore caves.vmp
gui_wait_window 30
wait_title "caves.vmp - Veldrune Mapeditor"
cmp -s "$saved_cell" "$GUI_TMP/endTERM/caves.vmp" || gui_fail "--restore did not put the copy in place"
backup=$(ls "$GUI_TMP/endTERM/backups/"caves.*.vmp 2>/dev/null | head -n 1)
[ -n "$backup" ] && cmp -s "$backup" "$game/caves.vmp" || gui_fail "--restore kept no backup of the level"
key Escape
gui_wait_exit 20

# ---- the start offers each recovery copy: Discard moves it into backups/, Keep for later keeps
# it, Restore puts it in place and loads it ----
copy_game offer
mkdir "$GUI_TMP/offer/recovery"
cp "$saved_cell" "$GUI_TMP/offer/recovery/caves.vmp"
cp "$game/caves.vmp" "$GUI_TMP/offer/recovery/forest.vmp"
gui_start "$GUI_TMP/offer" "$editor"
gui_answer_box "Unsaved edits kept" middle
gui_answer_box "Unsaved edits kept" Escape
gui_wait_window 30
gui_wait_drawn 30
title_is "Veldrune Mapeditor" || gui_fail "a level was loaded: $(title)"
[ ! -e "$GUI_TMP/offer/recovery/caves.vmp" ] || gui_fail "Discard left the copy"
backup=$(ls "$GUI_TMP/offer/backups/"caves.*.vmp 2>/dev/null | head -n 1)
[ -n "$backup" ] && cmp -s "$backup" "$saved_cell" || gui_fail "Discard did not keep the copy in backups/"
cmp -s "$GUI_TMP/offer/recovery/forest.vmp" "$game/caves.vmp" || gui_fail "Keep for later did not keep the copy"
key 3
gui_wait_exit 20
gui_start "$GUI_TMP/offer" "$editor"
gui_answer_box "Unsaved edits kept" Return
gui_wait_window 30
wait_title "forest.vmp - Veldrune Mapeditor"
cmp -s "$GUI_TMP/offer/forest.vmp" "$game/caves.vmp" || gui_fail "Restore did not put the copy in place"
[ ! -e "$GUI_TMP/offer/recovery/forest.vmp" ] || gui_fail "Restore left the copy"
backup=$(ls "$GUI_TMP/offer/backups/"forest.*.vmp 2>/dev/null | head -n 1)
[ -n "$backup" ] && cmp -s "$backup" "$game/forest.vmp" || gui_fail "Restore kept no backup of the level"
key Escape
gui_wait_exit 20

# ---- 30 seconds of unsaved work, then kill -9: the copy is there ----
copy_game g4
start_on g4
paint_cell
wait_title "caves.vmp* - Veldrune Mapeditor"
gui_wait_file "$GUI_TMP/g4/recovery/caves.vmp" 60
kill -KILL "$GUI_PID"
gui_wait_exit 20
cmp -s "$saved_cell" "$GUI_TMP/g4/recovery/caves.vmp" || gui_fail "the copy after 30 s is not the unsaved level"

echo "keeping_test: ok"
