#!/usr/bin/env bash
# What the real editor costs a designer's machine, in its window under Xvfb on the demo cave
# level, beside floors measured in the same run. Fails when a figure misses its goal.
#
#   start-up    process start -> the menu's first blue pixel on screen, watched from outside,
#               against a bare SDL2 window with the same renderer showing one blue frame
#               (fastest and median of STARTS (default 5) interleaved starts each; goal: at
#               most 1.2 x); the menu's last key -> the first editor frame (its tile preview
#               shows), below 150 ms
#   idle        pointer still, at the menu and in the editor: the editor's CPU and the X
#               server's, as a share of one core, the median of WINDOWS (default 3) windows
#               of SECONDS (default 10); goal: at most 0.05%; floor: a bare loop that sleeps
#               70 times a second
#   moving      pointer moving across the map view all the time, the same; goal: editor and
#               X server together at most 4%; floor: a window that only takes the same motion
#
# The editor runs as a designer starts it: the renderer is the backend's own choice unless
# SDL_RENDER_DRIVER is set. present_probe (LD_PRELOAD) stamps each presentation and each key
# and counts the heap allocations of each phase.
# Usage: editor_cpu.sh VORNEDIT GAME_FOLDER PRESENT_PROBE FLOORS [SECONDS]
set -u
chosen_driver=${SDL_RENDER_DRIVER-}
. "$(dirname "$0")/../tests/gui/lib.sh"
[ -n "$chosen_driver" ] || unset SDL_RENDER_DRIVER

editor=$1
game=$2
probe=$3
floors=$4
seconds=${5:-10}
windows=${WINDOWS:-3}
starts=${STARTS:-5}
[ -x "$editor" ] || gui_fail "no editor at $editor"
[ -d "$game" ] || gui_fail "no game folder at $game"
[ -f "$probe" ] || gui_fail "no probe at $probe"
[ -x "$floors" ] || gui_fail "no floor programs at $floors"

startup_ratio_limit=1.2
editor_limit_ms=150
idle_limit=0.05
moving_limit=4
log="$GUI_TMP/probe.log"

probe_said() { grep -q "$1" "$log" 2>/dev/null; }
menu_shown() { probe_said ' menu$'; }
editor_shown() { probe_said ' editor$'; }
presents() { grep -c '^present' "$log"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -g | head -n 1; }
below() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; }
verdict() { if below "$1" "$2"; then echo ok; else echo OVER; fi; }
cpu_of() { cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }

gui_start_xvfb
cp -r "$game" "$GUI_TMP/game" || gui_fail "cannot copy the game folder"
screen_w=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')
screen_h=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2] }')

# ---- start-up: exec to the first blue pixel, the editor and a bare window in turn ----

# Both windows are 1280 x 960 and centred (no window manager runs): the pixel 8, 8 into the
# window is the menu's blue top-left text cell.
watch_x=$(((screen_w - 1280) / 2 + 8))
watch_y=$(((screen_h - 960) / 2 + 8))
startup_ms() {  # PROGRAM...: ms from exec to the blue pixel
    local t0 seen pid
    (cd "$GUI_TMP/game" && "$floors" watch "$watch_x" "$watch_y" 0000AA 20 >"$GUI_TMP/seen") &
    local watcher=$!
    sleep 0.2  # the watcher is connected and looking
    t0=$(date +%s%N)
    (cd "$GUI_TMP/game" && exec "$@") >/dev/null 2>&1 &
    pid=$!
    wait "$watcher" || { kill "$pid"; gui_fail "no blue pixel from $*"; }
    seen=$(cat "$GUI_TMP/seen")
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo $(((seen - t0) / 1000000))
}
editor_starts=() bare_starts=()
for ((i = 0; i < starts; i++)); do
    editor_starts+=("$(startup_ms "$editor")")
    bare_starts+=("$(startup_ms "$floors" window)")
done
editor_start_fast=$(printf '%s\n' "${editor_starts[@]}" | fastest)
editor_start_median=$(printf '%s\n' "${editor_starts[@]}" | median)
bare_start_fast=$(printf '%s\n' "${bare_starts[@]}" | fastest)
bare_start_median=$(printf '%s\n' "${bare_starts[@]}" | median)
startup_ratio=$(awk -v a="$editor_start_fast" -v b="$bare_start_fast" 'BEGIN { printf "%.2f", a / b }')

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

# Over $seconds: SHARE and SERVER (% of one core: the program with pid $1, the X server),
# and with the probe loaded (a second argument) FRAMES (presentations) and ALLOCS.
measure() {
    local pid=$1 probed=${2:-} p0=0 p1=0 a0=0 a1=0 t0 t1 c0 c1 x0 x1
    [ -n "$probed" ] && a0=$(allocations_now) && p0=$(presents)
    c0=$(cpu_of "$pid") x0=$(cpu_of "$GUI_XVFB_PID") t0=$(date +%s%N)
    sleep "$seconds"
    c1=$(cpu_of "$pid") x1=$(cpu_of "$GUI_XVFB_PID") t1=$(date +%s%N)
    [ -n "$probed" ] && p1=$(presents) && a1=$(allocations_now)
    SHARE=$(awk -v d="$((c1 - c0))" -v ns="$((t1 - t0))" 'BEGIN { printf "%.2f", 100 * d / ns }')
    SERVER=$(awk -v d="$((x1 - x0))" -v ns="$((t1 - t0))" 'BEGIN { printf "%.2f", 100 * d / ns }')
    FRAMES=$((p1 - p0))
    ALLOCS=$((a1 - a0))
}

# The median of several windows, since one machine shared with other work can give a window
# far off the rest. Sets SHARE, SERVER and BOTH (medians), SHARES (all the program's), FRAMES
# and ALLOCS (totals).
measure_windows() {
    local shares=() servers=() boths=() frames=0 allocs=0 i
    for ((i = 0; i < windows; i++)); do
        measure "$@"
        shares+=("$SHARE")
        servers+=("$SERVER")
        boths+=("$(awk -v a="$SHARE" -v b="$SERVER" 'BEGIN { printf "%.2f", a + b }')")
        frames=$((frames + FRAMES))
        allocs=$((allocs + ALLOCS))
    done
    SHARES="${shares[*]}"
    SHARE=$(printf '%s\n' "${shares[@]}" | median)
    SERVER=$(printf '%s\n' "${servers[@]}" | median)
    BOTH=$(printf '%s\n' "${boths[@]}" | median)
    FRAMES=$frames ALLOCS=$allocs
}

# Sweeps across the view, a step every 10 ms, so every frame sees the pointer moved; until
# stop_sweeping.
start_sweeping() {
    local sweep=() x
    for ((x = 30; x <= 290; x += 4)); do sweep+=(mousemove --window "$1" "$(wx "$x")" "$(wy $((40 + x / 3)))" sleep 0.01); done
    for ((x = 290; x >= 30; x -= 4)); do sweep+=(mousemove --window "$1" "$(wx "$x")" "$(wy $((150 - x / 3)))" sleep 0.01); done
    (while :; do xdotool "${sweep[@]}" >/dev/null 2>&1 || exit; done) &
    MOVER=$!
    sleep 0.5
}
stop_sweeping() {
    kill "$MOVER" 2>/dev/null
    wait "$MOVER" 2>/dev/null
}

# ---- the editor's session ----

gui_start "$GUI_TMP/game" env LD_PRELOAD="$probe" VORN_PROBE_LOG="$log" "$editor"
gui_until 30 menu_shown || gui_fail "the menu did not show"
gui_wait_window 30
sleep 1

measure_windows "$GUI_PID"
menu_share=$SHARE menu_server=$SERVER menu_both=$BOTH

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

measure_windows "$GUI_PID" probed
idle_share=$SHARE idle_server=$SERVER idle_both=$BOTH idle_shares=$SHARES idle_frames=$FRAMES idle_allocs=$ALLOCS
start_sweeping "$GUI_WINDOW"
measure_windows "$GUI_PID" probed
stop_sweeping
moving_share=$SHARE moving_server=$SERVER moving_both=$BOTH moving_shares=$SHARES moving_frames=$FRAMES
moving_allocs=$ALLOCS

gui_key Escape
gui_wait_exit 30

# The menu's last answer to the editor on screen: the probe's clock on both sides.
editor_at=$(awk '$1 == "present" && $5 == "editor" { print $2; exit }' "$log")
last_key=$(awk -v e="$editor_at" '$1 == "key" && $2 < e { k = $2 } END { print k }' "$log")
to_editor=$(((editor_at - last_key) / 1000000))

# ---- the floors ----

gui_start "$GUI_TMP" "$floors" sleep
sleep 0.5
measure_windows "$GUI_PID"
sleeper_share=$SHARE sleeper_server=$SERVER sleeper_both=$BOTH
kill "$GUI_PID"
wait "$GUI_PID" 2>/dev/null

GUI_TITLE="floor: motion"
gui_start "$GUI_TMP" "$floors" motion
gui_wait_window 30
start_sweeping "$GUI_WINDOW"
measure_windows "$GUI_PID"
stop_sweeping
motion_share=$SHARE motion_server=$SERVER motion_both=$BOTH
kill "$GUI_PID"
wait "$GUI_PID" 2>/dev/null
GUI_PID=

status=0
for figure in "$startup_ratio $startup_ratio_limit" "$to_editor $editor_limit_ms" "$idle_both $idle_limit" \
    "$menu_both $idle_limit" "$moving_both $moving_limit"; do
    # shellcheck disable=SC2086
    below $figure || status=1
done
echo "renderer: ${SDL_RENDER_DRIVER:-picked by the backend}, window ${W}x${H}; CPU as % of one core, medians of $windows windows of $seconds s"
printf 'start-up, exec -> first blue pixel: editor %s ms (median %s), bare SDL2 window %s ms (median %s), fastest of %d each: %s x (goal <= %s) %s\n' \
    "$editor_start_fast" "$editor_start_median" "$bare_start_fast" "$bare_start_median" "$starts" "$startup_ratio" \
    "$startup_ratio_limit" "$(verdict "$startup_ratio" "$startup_ratio_limit")"
printf 'start-up, last menu key -> editor shown: %d ms (goal <= %d ms) %s\n' "$to_editor" "$editor_limit_ms" \
    "$(verdict "$to_editor" "$editor_limit_ms")"
printf '%-34s %8s %9s %9s\n' "" program "X server" together
printf '%-34s %7s%% %8s%% %8s%%   (goal <= %s%%) %s\n' "idle editor" "$idle_share" "$idle_server" "$idle_both" \
    "$idle_limit" "$(verdict "$idle_both" "$idle_limit")"
printf '%-34s %7s%% %8s%% %8s%%   (goal <= %s%%) %s\n' "idle menu" "$menu_share" "$menu_server" "$menu_both" \
    "$idle_limit" "$(verdict "$menu_both" "$idle_limit")"
printf '%-34s %7s%% %8s%% %8s%%\n' "floor: a bare 70 Hz sleeper" "$sleeper_share" "$sleeper_server" "$sleeper_both"
printf '%-34s %7s%% %8s%% %8s%%   (goal <= %s%%) %s\n' "editor, pointer moving" "$moving_share" "$moving_server" \
    "$moving_both" "$moving_limit" "$(verdict "$moving_both" "$moving_limit")"
printf '%-34s %7s%% %8s%% %8s%%\n' "floor: a window taking the motion" "$motion_share" "$motion_server" "$motion_both"
echo "editor windows: idle ($idle_shares), moving ($moving_shares); frames presented: $idle_frames idle, $moving_frames moving"
echo "heap allocations: $idle_allocs while idle, $moving_allocs while moving"
exit $status
