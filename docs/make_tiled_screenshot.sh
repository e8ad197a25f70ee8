#!/usr/bin/env bash
# Makes docs/tiled.png: the demo cave level open in Tiled through the extension, in Tiled's
# real window under a private Xvfb, with the extension installed into a throwaway config folder.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# shellcheck source=../tests/gui/lib.sh
source "$top/tests/gui/lib.sh"
GUI_TITLE="caves.vmp"

mkdir -p "$GUI_TMP/home" "$GUI_TMP/config" "$GUI_TMP/cache" "$GUI_TMP/run" "$GUI_TMP/game" "$GUI_TMP/tmp"
chmod 700 "$GUI_TMP/run"
export HOME=$GUI_TMP/home XDG_CONFIG_HOME=$GUI_TMP/config XDG_CACHE_HOME=$GUI_TMP/cache XDG_RUNTIME_DIR=$GUI_TMP/run
# Tiled's window takes the files of any later plain `tiled FILE` through a socket in the
# temporary folder: a folder of its own, so no other Tiled on the machine opens a map in it.
export TMPDIR=$GUI_TMP/tmp
cp -r "$build/game/." "$GUI_TMP/game"
"$build/bin/vmptool" tiled-extension install >/dev/null

gui_start_xvfb
gui_start "$GUI_TMP/game" tiled --new-instance caves.vmp
gui_wait_window
xdotool windowmove --sync "$GUI_WINDOW" 0 0 windowsize --sync "$GUI_WINDOW" 1600 900
gui_wait_drawn
# Zoomed in twice around the middle of the map view, then a moment for Tiled to paint it.
xdotool mousemove --window "$GUI_WINDOW" 925 470 keydown ctrl click 4 click 4 keyup ctrl mousemove --window "$GUI_WINDOW" 5 5
sleep 1
import -window "$GUI_WINDOW" "$top/docs/tiled.png"
