#!/usr/bin/env bash
# A game's Tiled project in Tiled's real window under a private Xvfb, with no extension
# installed for the user: File > Open (Ctrl+O) takes the project, whose own extension then
# opens a level, and Tiled gives the enemies' kind the project's type, EnemyKind.
#   project_gui_test.sh VMPTOOL GAME_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vmptool=$(realpath "$1")
game_src=$(realpath "$2")
source "$here/../gui/lib.sh"
source "$here/project_lib.sh"
command -v tiled >/dev/null || { echo "Tiled is not installed (setup.sh installs it)"; exit 77; }

mkdir -p "$GUI_TMP/home" "$GUI_TMP/config" "$GUI_TMP/cache" "$GUI_TMP/run" "$GUI_TMP/game" "$GUI_TMP/tmp"
chmod 700 "$GUI_TMP/run"
export HOME=$GUI_TMP/home XDG_CONFIG_HOME=$GUI_TMP/config XDG_CACHE_HOME=$GUI_TMP/cache XDG_RUNTIME_DIR=$GUI_TMP/run
# A temporary folder of its own: Tiled's window takes files that other Tiled processes of the
# same user hand over through a socket there (see gui_test.sh).
export TMPDIR=$GUI_TMP/tmp
export VELDRUNE_TEST_OPENED=$GUI_TMP/opened.tmx
unset VMPTOOL QT_QPA_PLATFORM
game=$GUI_TMP/game
cp -r "$game_src/." "$game"
project_prepare "$vmptool" "$game"

gui_start_xvfb
project_tiled "$game"
project_open "$game/veldrune.tiled-project"
project_wait_open "$game"
project_open_level "$game/caves.vmp"
grep -q '<property name="kind" propertytype="EnemyKind" value="Bat"/>' "$VELDRUNE_TEST_OPENED" ||
    gui_fail "the enemies' kind is not of the type EnemyKind: $(grep -m3 'name="kind"' "$VELDRUNE_TEST_OPENED")"
echo "ok"
