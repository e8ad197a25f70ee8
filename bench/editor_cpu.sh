#!/usr/bin/env bash
# What the real editor costs a designer's machine, in its window under Xvfb on the demo cave
# level: start-up times, and the CPU share of one core with the pointer still and with the
# pointer moving across the map view. Fails when a figure misses its goal.
#
#   start-up    process start -> the menu on screen; the menu's last key -> the first frame
#               of the editor (its tile preview shows); each below 150 ms
#   idle        pointer still, the median of WINDOWS (default 3) windows of SECONDS (default
#               10); below 1%
#   moving      pointer moving across the view all the time, the same; below 20%
#
# The editor runs as a designer starts it: the renderer is the backend's own choice unless
# SDL_RENDER_DRIVER is set. present_probe (LD_PRELOAD) stamps each presentation and each key
# and counts the heap allocations of each phase.
# Usage: editor_cpu.sh VORNEDIT GAME_FOLDER PRESENT_PROBE [SECONDS]
set -u
chosen_driver=${SDL_RENDER_DRIVER-}
. "$(dirname "$0")/../tests/gui/lib.sh"
[ -n "$chosen_driver" ] || unset SDL_RENDER_DRIVER

editor=$1
game=$2
probe=$3
seconds=${4:-10}
windows=${WINDOWS:-3}
[ -x "$editor" ] || gui_fail "no editor at $editor"
[ -d "$game" ] || gui_fail "no game folder at $game"
[ -f "$probe" ] || gui_fail "no probe at $probe"

startup_limit_ms=150
idle_limit=1
moving_limit=20
log="$GUI_TMP/probe.log"

probe_said() { grep -q "$1" "$log" 2>/dev/null; }
menu_shown() { probe_said ' menu$'; }
editor_shown() { probe_said ' editor$'; }
presents() { grep -c '^present' "$log"; }

gui_start_xvfb
cp -r "$game" "$GUI_TMP/game" || gui_fail "cannot copy the game folder"

started=$(date +%s%N)
gui_start "$GUI_TMP/game" env LD_PRELOAD="$probe" VORN_PROBE_LOG="$log" "$editor"
gui_until 30 menu_shown || gui_fail "the menu did not show"
gui_wait_window 30

# "2: Load map", the demo level's name, Enter.
gui_type 2
gui_type caves.vmp
gui_key Return
gui_until 30 editor_shown || gui_fail "the editor did not start"

# The window's picture: the largest centred 4:3 rectangle.
geometry=$(xdotool getwindowgeometry --shell "$GUI_WINDOW") || gui_fail "no window geometry"
W=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
H=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
PW=$W PH=$((W * 3 / 4))
[ "$PH" -gt "$H" ] && PH=$H PW=$((H * 4 / 3))
PL=$(((W - PW) / 2)) PT=$(((H - PH) / 2))
wx() { echo $((PL + $1 * PW / 320)); }
wy() { echo $((PT + $1 * PH / 200)); }

# The pointer rests in the middle of the view, away from the edges that scroll.
xdotool mousemove --window "$GUI_WINDOW" "$(wx 160)" "$(wy 100)" || gui_fail "cannot move the pointer"
sleep 1

# The heap allocations the editor has made so far, as the probe writes them on SIGUSR1.
marks() { grep -c '^mark' "$log"; }
marks_above() { [ "$(marks)" -gt "$1" ]; }
allocations_now() {
    local n
    n=$(marks)
    kill -USR1 "$GUI_PID"
    gui_until 5 marks_above "$n" || gui_fail "the probe did not answer"
    awk '$1 == "mark" { v = $2 } END { print v }' "$log"
}

measure() {  # sets SHARE (% of one core), FRAMES (presentations), ALLOCS over $seconds
    local p0 p1 t0 t1 c0 c1 a0 a1
    a0=$(allocations_now)
    p0=$(presents)
    c0=$(gui_cpu_ns)
    t0=$(date +%s%N)
    sleep "$seconds"
    c1=$(gui_cpu_ns)
    t1=$(date +%s%N)
    p1=$(presents)
    a1=$(allocations_now)
    SHARE=$(awk -v d="$((c1 - c0))" -v ns="$((t1 - t0))" 'BEGIN { printf "%.2f", 100 * d / ns }')
    FRAMES=$((p1 - p0))
    ALLOCS=$((a1 - a0))
}

# The median of several windows, since one machine shared with other work can give a window
# far off the rest. Sets SHARE (the median), SHARES (all), FRAMES and ALLOCS (totals).
measure_windows() {
    local shares=() frames=0 allocs=0 i
    for ((i = 0; i < windows; i++)); do
        measure
        shares+=("$SHARE")
        frames=$((frames + FRAMES))
        allocs=$((allocs + ALLOCS))
    done
    SHARES="${shares[*]}"
    SHARE=$(printf '%s\n' "${shares[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    FRAMES=$frames ALLOCS=$allocs
}

measure_windows
idle_share=$SHARE idle_shares=$SHARES idle_frames=$FRAMES idle_allocs=$ALLOCS

# Sweeps across the view, a step every 10 ms, so every frame sees the pointer moved.
sweep=()
for ((x = 30; x <= 290; x += 4)); do sweep+=(mousemove --window "$GUI_WINDOW" "$(wx "$x")" "$(wy $((40 + x / 3)))" sleep 0.01); done
for ((x = 290; x >= 30; x -= 4)); do sweep+=(mousemove --window "$GUI_WINDOW" "$(wx "$x")" "$(wy $((150 - x / 3)))" sleep 0.01); done
(while :; do xdotool "${sweep[@]}" >/dev/null 2>&1 || exit; done) &
mover=$!
sleep 0.5
measure_windows
kill "$mover" 2>/dev/null
wait "$mover" 2>/dev/null
moving_share=$SHARE moving_shares=$SHARES moving_frames=$FRAMES moving_allocs=$ALLOCS

gui_key Escape
gui_wait_exit 30

# Start-up: the script's clock before the process started, the probe's after the showing.
menu_at=$(awk '$1 == "present" && $5 == "menu" { print $2; exit }' "$log")
editor_at=$(awk '$1 == "present" && $5 == "editor" { print $2; exit }' "$log")
last_key=$(awk -v e="$editor_at" '$1 == "key" && $2 < e { k = $2 } END { print k }' "$log")
to_menu=$(((menu_at - started) / 1000000))
to_editor=$(((editor_at - last_key) / 1000000))

below() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v < l) }'; }
verdict() { if below "$1" "$2"; then echo ok; else echo OVER; fi; }
status=0
for figure in "$to_menu $startup_limit_ms" "$to_editor $startup_limit_ms" "$idle_share $idle_limit" \
    "$moving_share $moving_limit"; do
    # shellcheck disable=SC2086
    below $figure || status=1
done
echo "renderer: ${SDL_RENDER_DRIVER:-picked by the backend}, window ${W}x${H}"
printf 'start-up: process start -> menu shown      %4d ms (goal < %d ms) %s\n' "$to_menu" "$startup_limit_ms" "$(verdict "$to_menu" "$startup_limit_ms")"
printf 'start-up: last menu key -> editor shown    %4d ms (goal < %d ms) %s\n' "$to_editor" "$startup_limit_ms" "$(verdict "$to_editor" "$startup_limit_ms")"
printf 'idle:   %6s%% of one core, median of %d windows of %s s (%s), %d frames presented (goal < %d%%) %s\n' \
    "$idle_share" "$windows" "$seconds" "$idle_shares" "$idle_frames" "$idle_limit" "$(verdict "$idle_share" "$idle_limit")"
printf 'moving: %6s%% of one core, median of %d windows of %s s (%s), %d frames presented (goal < %d%%) %s\n' \
    "$moving_share" "$windows" "$seconds" "$moving_shares" "$moving_frames" "$moving_limit" "$(verdict "$moving_share" "$moving_limit")"
echo "heap allocations: $idle_allocs while idle ($((windows * seconds * 70)) frames), $moving_allocs while moving ($moving_frames frames presented)"
exit $status
