#!/usr/bin/env bash
# CPU time of idle_loop's unchanged frames in a real window under Xvfb, as a share of one
# core; fails above 3%.
# Usage: idle_cpu.sh IDLE_LOOP [SECONDS]
set -u
. "$(dirname "$0")/../tests/gui/lib.sh"

program=$1
seconds=${2:-10}
limit=3
[ -x "$program" ] || gui_fail "no program at $program"

said() { grep -q "^$1" "$GUI_TMP/program.log"; }
said_start() { said start; }
said_end() { said end; }

gui_start_xvfb
gui_start "$GUI_TMP" "$program" "$seconds"
gui_until 30 said_start || gui_fail "idle_loop did not start"
cpu0=$(gui_cpu_ns)
t0=$(date +%s.%N)
gui_until $((${seconds%.*} + 30)) said_end || gui_fail "idle_loop did not finish"
cpu1=$(gui_cpu_ns)
t1=$(date +%s.%N)
kill "$GUI_PID"

awk -v d="$((cpu1 - cpu0))" -v t0="$t0" -v t1="$t1" -v limit="$limit" '
BEGIN {
    share = 100 * d / 1e9 / (t1 - t0)
    printf "idle loop: %.2f%% of one core over %.1f s (limit %d%%)\n", share, t1 - t0, limit
    exit share < limit ? 0 : 1
}'
