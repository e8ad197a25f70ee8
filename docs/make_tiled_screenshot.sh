#!/usr/bin/env bash
# Makes docs/tiled.png: the demo cave level open in Tiled with the game's Tiled project (its
# extension, types and tilesets), a Bat selected so that its typed kind shows, in Tiled's real
# window under a private Xvfb with throwaway config folders.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# shellcheck source=../tests/gui/lib.sh
source "$top/tests/gui/lib.sh"
# shellcheck source=../tests/tiled-extension/project_lib.sh
source "$top/tests/tiled-extension/project_lib.sh"

mkdir -p "$GUI_TMP/home" "$GUI_TMP/config" "$GUI_TMP/cache" "$GUI_TMP/run" "$GUI_TMP/tmp"
chmod 700 "$GUI_TMP/run"
export HOME=$GUI_TMP/home XDG_CONFIG_HOME=$GUI_TMP/config XDG_CACHE_HOME=$GUI_TMP/cache XDG_RUNTIME_DIR=$GUI_TMP/run
# Tiled's window takes the files of any later plain `tiled FILE` through a socket in the
# temporary folder: a folder of its own, so no other Tiled on the machine opens a map in it.
export TMPDIR=$GUI_TMP/tmp
export VELDRUNE_TEST_OPENED=$GUI_TMP/opened.tmx
unset VMPTOOL QT_QPA_PLATFORM
game=$GUI_TMP/game
mkdir -p "$game"
cp -r "$build/game/." "$game"
project_prepare "$build/bin/vmptool" "$game"

gui_start_xvfb
project_tiled "$game"
xdotool windowmove --sync "$GUI_WINDOW" 0 0 windowsize --sync "$GUI_WINDOW" 1600 900
project_open "$game/veldrune.tiled-project"
project_wait_open "$game"
project_open_level "$game/caves.vmp"
# Zoomed in twice around the middle of the map view, then a moment for Tiled to paint it.
xdotool mousemove --window "$GUI_WINDOW" 925 470 keydown ctrl click 4 click 4 keyup ctrl mousemove --window "$GUI_WINDOW" 5 5
sleep 1
import -window "$GUI_WINDOW" "$top/docs/tiled.png"
