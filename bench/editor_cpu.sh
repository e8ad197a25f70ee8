#!/usr/bin/env bash
# What the real editor costs a designer's machine, in its window under Xvfb, beside floors
# measured in the same run, interleaved with them: each figure the fastest and the median
# of its repetitions, and the ratios to the floor's. Fails when a figure misses its goal.
#
#   start-up    process start -> the menu's first blue pixel on screen, watched from outside,
#               against a bare SDL2 window with the same renderer showing one blue frame, in
#               the locale the editor opens its window in (LC_ALL=C: its X input method is the
#               C locale's, which loads faster than a UTF-8 one) (STARTS (default 5) starts
#               each, in turn; goal: at most 1.1 x);
#               the menu's last key -> the first editor frame (its tile preview shows), below
#               150 ms
#   memory      RSS and PSS half a second after that first pixel, the same starts against the
#               same bare window (goal: RSS at most 1.2 x); and in the editor after the rounds
#   idle        pointer still, at the menu and in the editor: the editor's CPU and the X
#               server's, as a share of one core, the median of WINDOWS (default 3) windows
#               of SECONDS (default 10); goal: at most 0.05%; floor: a bare loop that sleeps
#               70 times a second
#   moving      pointer moving across the map view all the time, on the demo cave level;
#               floor: a window that only takes the same motion (goal: editor and X server
#               together at most 1.15 x)
#   scrolling   pointer at the view's right edge of a wide level, so every frame changes the
#               whole view (1200 x 720 pixels of the window); floors: a sender that writes a
#               1200 x 720 MIT-SHM image anew and sends it 70 times a second (goal: at most
#               1.15 x on medians), and one that sends the same image again each time, writing
#               nothing
#
# Moving and scrolling take turns with their floors, WINDOWS rounds of SECONDS each; each
# round starts the senders afresh (a sender stopped between rounds would catch up on its
# deadlines once let go, and cost less than it does). The windows lie side by side on a wide
# screen: the editor's centred, the floors' at the edges.
#
# The editor runs as a designer starts it: the renderer is the backend's own choice unless
# SDL_RENDER_DRIVER is set. present_probe (LD_PRELOAD) stamps each presentation and each key
# and counts the heap allocations of each phase.
# Usage: editor_cpu.sh VORNEDIT GAME_FOLDER PRESENT_PROBE FLOORS [SECONDS]
set -u
chosen_driver=${SDL_RENDER_DRIVER-}
# Tall enough for the 1280 x 960 window and its frame, as the editor places itself.
GUI_SCREEN=${GUI_SCREEN:-3900x1100x24}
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

startup_ratio_limit=1.1
editor_limit_ms=150
idle_limit=0.05
moving_ratio_limit=1.15
scrolling_ratio_limit=1.15
rss_ratio_limit=1.2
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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# RSS and PSS of process $1 in MB.
memory_of() { awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { printf "%.1f %.1f", r / 1024, p / 1024 }' "/proc/$1/smaps_rollup"; }

gui_start_xvfb
cp -r "$game" "$GUI_TMP/game" || gui_fail "cannot copy the game folder"
screen_w=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')
screen_h=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2] }')

# ---- start-up: exec to the first blue pixel, the editor and a bare window in turn ----

# Both windows are 1280 x 960 (no window manager runs): the bare one centred, the editor's
# centred with room for a frame above it, 16 pixels lower. The pixel watched is 8, 8 into the
# editor's window, the menu's blue top-left text cell, and inside the bare one's blue.
watch_x=$(((screen_w - 1280) / 2 + 8))
watch_y=$(((screen_h - 960) / 2 + 16 + 8))
# PROGRAM...: sets START_MS (exec to the blue pixel) and START_RSS, START_PSS (MB, half a
# second after it).
startup() {
    local t0 seen pid
    (cd "$GUI_TMP/game" && "$floors" watch "$watch_x" "$watch_y" 0000AA 20 >"$GUI_TMP/seen") &
    local watcher=$!
    sleep 0.2  # the watcher is connected and looking
    t0=$(date +%s%N)
    (cd "$GUI_TMP/game" && exec "$@") >/dev/null 2>&1 &
    pid=$!
    wait "$watcher" || { kill "$pid"; gui_fail "no blue pixel from $*"; }
    seen=$(cat "$GUI_TMP/seen")
    sleep 0.5
    read -r START_RSS START_PSS < <(memory_of "$pid")
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    START_MS=$(((seen - t0) / 1000000))
}
editor_starts=() bare_starts=() editor_rss=() bare_rss=() editor_pss=() bare_pss=()
for ((i = 0; i < starts; i++)); do
    startup "$editor"
    editor_starts+=("$START_MS") editor_rss+=("$START_RSS") editor_pss+=("$START_PSS")
    startup env LC_ALL=C "$floors" window
    bare_starts+=("$START_MS") bare_rss+=("$START_RSS") bare_pss+=("$START_PSS")
done
# fastest / median of the named array
fast_of() { local -n a=$1; printf '%s\n' "${a[@]}" | fastest; }
median_of() { local -n a=$1; printf '%s\n' "${a[@]}" | median; }
editor_start_fast=$(fast_of editor_starts) editor_start_median=$(median_of editor_starts)
bare_start_fast=$(fast_of bare_starts) bare_start_median=$(median_of bare_starts)
startup_ratio=$(ratio "$editor_start_fast" "$bare_start_fast")
startup_ratio_median=$(ratio "$editor_start_median" "$bare_start_median")
rss_ratio=$(ratio "$(median_of editor_rss)" "$(median_of bare_rss)")
pss_ratio=$(ratio "$(median_of editor_pss)" "$(median_of bare_pss)")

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
    # Each pass is one xdotool; stopping ends the pass under way too, so that the pointer
    # goes nowhere after stop_sweeping.
    (
        trap 'kill "$pass" 2>/dev/null; exit' TERM
        while :; do
            xdotool "${sweep[@]}" >/dev/null 2>&1 &
            pass=$!
            wait "$pass" || exit
        done
    ) &
    MOVER=$!
    sleep 0.5
}
stop_sweeping() {
    kill "$MOVER" 2>/dev/null
    wait "$MOVER" 2>/dev/null
}

# ---- the floors that run beside the editor's session ----

gui_start "$GUI_TMP" "$floors" sleep
sleep 0.5
measure_windows "$GUI_PID"
sleeper_share=$SHARE sleeper_server=$SERVER sleeper_both=$BOTH
kill "$GUI_PID"
wait "$GUI_PID" 2>/dev/null

GUI_TITLE="floor: motion"
gui_start "$GUI_TMP" "$floors" motion
gui_wait_window 30
motion_pid=$GUI_PID motion_window=$GUI_WINDOW
shm_pid=
floors_cleanup() {
    [ -n "$shm_pid" ] && kill "$shm_pid" 2>/dev/null
    kill "$motion_pid" 2>/dev/null
    gui_cleanup
}
trap floors_cleanup EXIT
GUI_TITLE="Veldrune Mapeditor"

# A round of an MIT-SHM sender started afresh: sets BOTH and SHARE as measure does.
# ARGUMENTS: what the sender is given after its size.
measure_sender() {
    "$floors" shm 1200 720 "$@" >"$GUI_TMP/shm.log" 2>&1 &
    shm_pid=$!
    sleep 0.5
    kill -0 "$shm_pid" 2>/dev/null || gui_fail "the MIT-SHM sender did not start: $(cat "$GUI_TMP/shm.log")"
    measure "$shm_pid"
    kill "$shm_pid" 2>/dev/null
    wait "$shm_pid" 2>/dev/null
    shm_pid=
    BOTH=$(awk -v a="$SHARE" -v b="$SERVER" 'BEGIN { printf "%.2f", a + b }')
}

# ---- the editor's session ----

# A level as wide as a level may be, of random tiles, so that scrolling right never ends
# within the rounds and every frame changes the whole view.
"${editor%/*}/vmptool" new --tileset 3 --size 2340x14 --enemies 1 -o "$GUI_TMP/game/wide.vmp" >/dev/null ||
    gui_fail "cannot make the wide level"
python3 - "$GUI_TMP/game/wide.vmp" <<'PY' || gui_fail "cannot fill the wide level"
import random, sys
data = bytearray(open(sys.argv[1], "rb").read())
rng = random.Random(27)
data[675:] = bytes(rng.randrange(66) for _ in range(len(data) - 675))
open(sys.argv[1], "wb").write(data)
PY

gui_start "$GUI_TMP/game" env LD_PRELOAD="$probe" VORN_PROBE_LOG="$log" "$editor"
gui_until 30 menu_shown || gui_fail "the menu did not show"
gui_wait_window 30
sleep 1

measure_windows "$GUI_PID"
menu_share=$SHARE menu_server=$SERVER menu_both=$BOTH

# "2: Load map", the wide level's name, Enter.
gui_type 2
gui_type wide.vmp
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
rest() { xdotool mousemove --window "$GUI_WINDOW" "$(wx 160)" "$(wy 100)" || gui_fail "cannot move the pointer"; }
rest
sleep 1

measure_windows "$GUI_PID" probed
idle_share=$SHARE idle_server=$SERVER idle_both=$BOTH idle_shares=$SHARES idle_frames=$FRAMES idle_allocs=$ALLOCS

# Rounds: the editor with the pointer moving, the motion floor, the editor scrolling, the
# writing and the re-sending MIT-SHM floors; *_boths, *_progs (program alone) of each.
moving_boths=() moving_progs=() motion_boths=() motion_progs=() scroll_boths=() scroll_progs=() shm_boths=()
shm_progs=() write_boths=() write_progs=() moving_frames=0 moving_allocs=0 scroll_frames=0 scroll_allocs=0
for ((round = 0; round < windows; round++)); do
    start_sweeping "$GUI_WINDOW"
    measure "$GUI_PID" probed
    stop_sweeping
    moving_boths+=("$(awk -v a="$SHARE" -v b="$SERVER" 'BEGIN { printf "%.2f", a + b }')") moving_progs+=("$SHARE")
    moving_frames=$((moving_frames + FRAMES)) moving_allocs=$((moving_allocs + ALLOCS))

    start_sweeping "$motion_window"
    measure "$motion_pid"
    stop_sweeping
    motion_boths+=("$(awk -v a="$SHARE" -v b="$SERVER" 'BEGIN { printf "%.2f", a + b }')") motion_progs+=("$SHARE")

    xdotool mousemove --window "$GUI_WINDOW" "$(wx 308)" "$(wy 100)" || gui_fail "cannot move the pointer"
    sleep 0.5
    measure "$GUI_PID" probed
    rest
    scroll_boths+=("$(awk -v a="$SHARE" -v b="$SERVER" 'BEGIN { printf "%.2f", a + b }')") scroll_progs+=("$SHARE")
    scroll_frames=$((scroll_frames + FRAMES)) scroll_allocs=$((scroll_allocs + ALLOCS))

    measure_sender write
    write_boths+=("$BOTH") write_progs+=("$SHARE")

    measure_sender
    shm_boths+=("$BOTH") shm_progs+=("$SHARE")
done
sleep 1
read -r editing_rss editing_pss < <(memory_of "$GUI_PID")
editing_large=$(awk '/^AnonHugePages:/ { print $2 / 1024 }' "/proc/$GUI_PID/smaps_rollup")

gui_key Escape
gui_wait_exit 30
kill "$motion_pid" 2>/dev/null
wait "$motion_pid" 2>/dev/null

# The menu's last answer to the editor on screen: the probe's clock on both sides.
editor_at=$(awk '$1 == "present" && $5 == "editor" { print $2; exit }' "$log")
last_key=$(awk -v e="$editor_at" '$1 == "key" && $2 < e { k = $2 } END { print k }' "$log")
to_editor=$(((editor_at - last_key) / 1000000))

moving_ratio=$(ratio "$(fast_of moving_boths)" "$(fast_of motion_boths)")
moving_ratio_median=$(ratio "$(median_of moving_boths)" "$(median_of motion_boths)")
scroll_ratio=$(ratio "$(fast_of scroll_boths)" "$(fast_of write_boths)")
scroll_ratio_median=$(ratio "$(median_of scroll_boths)" "$(median_of write_boths)")
resend_ratio=$(ratio "$(fast_of scroll_boths)" "$(fast_of shm_boths)")
resend_ratio_median=$(ratio "$(median_of scroll_boths)" "$(median_of shm_boths)")
scroll_program_ratio=$(ratio "$(median_of scroll_progs)" "$(median_of write_progs)")

status=0
for figure in "$startup_ratio $startup_ratio_limit" "$to_editor $editor_limit_ms" "$idle_both $idle_limit" \
    "$menu_both $idle_limit" "$moving_ratio_median $moving_ratio_limit" \
    "$scroll_ratio_median $scrolling_ratio_limit" \
    "$rss_ratio $rss_ratio_limit"; do
    # shellcheck disable=SC2086
    below $figure || status=1
done
echo "renderer: ${SDL_RENDER_DRIVER:-picked by the backend}, window ${W}x${H}, LANG=${LANG-} LC_ALL=${LC_ALL-}"
echo "CPU as % of one core over $seconds s windows; fastest and median of $windows rounds, $starts starts"
printf '%-30s %17s %17s %15s %s\n' "" "ours" "floor" "ratio" ""
row() {  # WHAT OURS_FAST OURS_MEDIAN FLOOR_FAST FLOOR_MEDIAN RATIO_FAST RATIO_MEDIAN GOAL UNIT [JUDGED]
    # The goal judges the ratio of the fastest, or the one JUDGED names (6 or 7).
    local judged=$6
    [ "${10:-}" = 7 ] && judged=$7
    printf '%-30s %8s %8s %8s %8s %7s %7s  (goal <= %s x) %s\n' "$1" "$2$9" "$3$9" "$4$9" "$5$9" "$6" "$7" "$8" \
        "$(verdict "$judged" "$8")"
}
echo "                               (fastest, median for each; ratios of the fastest, of the medians)"
echo "                               (scrolling and moving: the goals judge the medians)"
row "scrolling, editor + X" "$(fast_of scroll_boths)" "$(median_of scroll_boths)" "$(fast_of write_boths)" \
    "$(median_of write_boths)" "$scroll_ratio" "$scroll_ratio_median" "$scrolling_ratio_limit" % 7
printf '%-30s %8s %8s %8s %8s %7s %7s\n' "  against re-sending" "$(fast_of scroll_boths)%" "$(median_of scroll_boths)%" \
    "$(fast_of shm_boths)%" "$(median_of shm_boths)%" "$resend_ratio" "$resend_ratio_median"
row "pointer moving, editor + X" "$(fast_of moving_boths)" "$(median_of moving_boths)" "$(fast_of motion_boths)" \
    "$(median_of motion_boths)" "$moving_ratio" "$moving_ratio_median" "$moving_ratio_limit" % 7
row "exec -> menu on screen" "$editor_start_fast" "$editor_start_median" "$bare_start_fast" "$bare_start_median" \
    "$startup_ratio" "$startup_ratio_median" "$startup_ratio_limit" ms
printf '%-30s %8s %8s %8s %8s %7s          (goal <= %s x) %s\n' "RSS at the menu (MB)" "$(fast_of editor_rss)" \
    "$(median_of editor_rss)" "$(fast_of bare_rss)" "$(median_of bare_rss)" "$rss_ratio" "$rss_ratio_limit" \
    "$(verdict "$rss_ratio" "$rss_ratio_limit")"
printf '%-30s %8s %8s %8s %8s %7s\n' "PSS at the menu (MB)" "$(fast_of editor_pss)" "$(median_of editor_pss)" \
    "$(fast_of bare_pss)" "$(median_of bare_pss)" "$pss_ratio"
echo "the program alone (medians): scrolling $(median_of scroll_progs)% against the writing sender's $(median_of write_progs)% ($scroll_program_ratio x) and the re-sending one's $(median_of shm_progs)%; moving $(median_of moving_progs)% against $(median_of motion_progs)%"
echo "each round (editor + X): scrolling ${scroll_boths[*]}; writing ${write_boths[*]}; re-sending ${shm_boths[*]}; moving ${moving_boths[*]}; motion ${motion_boths[*]}"
echo "editing the wide level after the rounds: RSS $editing_rss MB, PSS $editing_pss MB, of them on large pages $editing_large MB"
printf 'start-up, last menu key -> editor shown: %d ms (goal <= %d ms) %s\n' "$to_editor" "$editor_limit_ms" \
    "$(verdict "$to_editor" "$editor_limit_ms")"
printf '%-34s %8s %9s %9s\n' "" program "X server" together
printf '%-34s %7s%% %8s%% %8s%%   (goal <= %s%%) %s\n' "idle editor" "$idle_share" "$idle_server" "$idle_both" \
    "$idle_limit" "$(verdict "$idle_both" "$idle_limit")"
printf '%-34s %7s%% %8s%% %8s%%   (goal <= %s%%) %s\n' "idle menu" "$menu_share" "$menu_server" "$menu_both" \
    "$idle_limit" "$(verdict "$menu_both" "$idle_limit")"
printf '%-34s %7s%% %8s%% %8s%%\n' "floor: a bare 70 Hz sleeper" "$sleeper_share" "$sleeper_server" "$sleeper_both"
echo "editor windows idle: $idle_shares; frames presented: $idle_frames idle, $moving_frames moving, $scroll_frames scrolling"
echo "heap allocations: $idle_allocs while idle, $moving_allocs while moving ($moving_frames frames), $scroll_allocs while scrolling ($scroll_frames frames)"
exit $status
