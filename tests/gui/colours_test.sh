#!/usr/bin/env bash
# A frame of mode 13h in the real window shows the right colours at the right places: the
# window's picture, sampled at each screen pixel's middle, matches the headless machine's dump
# of the same frame wherever the dump is one colour around that pixel.
# Usage: colours_test.sh VORNEDIT GAME_FOLDER
set -u
. "$(dirname "$0")/lib.sh"

editor=$1
game=$2
headless="$(dirname "$editor")/vornedit-headless"
[ -x "$editor" ] || gui_fail "no editor at $editor"
[ -x "$headless" ] || gui_fail "no headless editor at $headless"
gui_start_xvfb

# A 10 x 10 level never scrolls; the pointer waits below the view, where nothing draws it.
for run in window headless; do
    cp -r "$game" "$GUI_TMP/$run" || gui_fail "cannot copy the game folder"
done
(cd "$GUI_TMP/headless" && "$headless" >"$GUI_TMP/headless.log" 2>&1 <<'SCRIPT'
type 11
type 10
key Enter
type 10
key Enter
type shot
key Enter
type y0
key Enter
mouse 300 195 0
frames 5
dump screen dump.png
key Esc
frames 2
SCRIPT
) || gui_fail "the headless run failed"

gui_start "$GUI_TMP/window" "$editor"
gui_wait_window 30
gui_wait_drawn 30
xdotool mousemove --window "$GUI_WINDOW" 600 1230 2>/dev/null || true
gui_type 11
gui_type 10
gui_key Return
gui_type 10
gui_key Return
gui_type shot
gui_key Return
gui_type y0
gui_key Return

geometry=$(xdotool getwindowgeometry --shell "$GUI_WINDOW")
w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
pw=$w
ph=$((w * 3 / 4))
[ "$ph" -gt "$h" ] && { ph=$h; pw=$((h * 4 / 3)); }
left=$(((w - pw) / 2))
top=$(((h - ph) / 2))
# Pointer below the view: driver y 195 is window row top + 195 * ph / 200.
xdotool mousemove --window "$GUI_WINDOW" $((left + pw * 300 / 640)) $((top + ph * 1955 / 2000)) ||
    gui_fail "cannot move the pointer"

# Sample the window at the middle of every screen pixel.
sample() {
    import -window "$GUI_WINDOW" "$GUI_TMP/window.png" 2>/dev/null || return 1
    convert "$GUI_TMP/window.png" -crop "${pw}x${ph}+${left}+${top}" +repage \
        -sample 320x200\! -depth 8 txt:- 2>/dev/null | tail -n +2 >"$GUI_TMP/window.txt"
    convert "$GUI_TMP/headless/dump.png" -depth 8 txt:- | tail -n +2 >"$GUI_TMP/dump.txt"
    # Fields: "x,y: (r,g,b)". A pixel counts when its 3 x 3 neighbourhood in the dump is one
    # colour; then the window must show that colour within a small tolerance.
    awk -F'[,:() ]+' '
        FNR == NR { c[$1 "," $2] = $4 " " $5 " " $6; next }
        { w[$1 "," $2] = $4 " " $5 " " $6 }
        END {
            checked = 0; bad = 0
            for (y = 1; y < 199; y++) for (x = 1; x < 319; x++) {
                k = x "," y; same = 1
                for (dy = -1; dy <= 1 && same; dy++) for (dx = -1; dx <= 1; dx++)
                    if (c[(x + dx) "," (y + dy)] != c[k]) { same = 0; break }
                if (!same) continue
                split(c[k], a, " "); split(w[k], b, " ")
                checked++
                for (i = 1; i <= 3; i++) { d = a[i] - b[i]; if (d < 0) d = -d; if (d > 12) { bad++; break } }
            }
            printf "%d %d\n", checked, bad
        }' "$GUI_TMP/dump.txt" "$GUI_TMP/window.txt"
}
matches() {
    local result
    result=$(sample) || return 1
    set -- $result
    echo "$1 pixels checked, $2 differ" >"$GUI_TMP/result"
    [ "$1" -gt 20000 ] && [ "$2" -eq 0 ]
}
gui_until 30 matches || gui_fail "the window's colours differ from the frame: $(cat "$GUI_TMP/result" 2>/dev/null)"
cat "$GUI_TMP/result"
# The new level was never saved: Esc asks first.
gui_key Escape
gui_answer_question middle
gui_wait_exit 30
[ "$GUI_STATUS" -eq 0 ] || gui_fail "the editor ended with status $GUI_STATUS"
echo "colours_test: ok"
