#!/usr/bin/env bash
# present_window_bench under a private Xvfb wide enough for its three windows side by side.
# Usage: present_window.sh PRESENT_WINDOW_BENCH [Google Benchmark flags]
set -u
GUI_SCREEN=3900x1000x24
. "$(dirname "$0")/../tests/gui/lib.sh"
[ -n "${VORN_RENDER_DRIVER-}" ] && export SDL_RENDER_DRIVER=$VORN_RENDER_DRIVER || unset SDL_RENDER_DRIVER
program=$1
shift
[ -x "$program" ] || gui_fail "no benchmark at $program"
gui_start_xvfb
"$program" "$@"
