#!/usr/bin/env bash
# The extension in Tiled's real window under a private Xvfb: a level opens from the command line
# as File > Open would, Ctrl+S saves an edit into it, a flipped tile is refused in Tiled's error
# box with the level left as it was, and a missing vmptool is an error box too.
#   gui_test.sh VMPTOOL GAME_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vmptool=$(realpath "$1")
game_src=$(realpath "$2")
source "$here/../gui/lib.sh"
source "$here/without_vmptool.sh"
command -v tiled >/dev/null || { echo "Tiled is not installed (./setup.sh test installs it)"; exit 77; }

mkdir -p "$GUI_TMP/home" "$GUI_TMP/config" "$GUI_TMP/cache" "$GUI_TMP/run" "$GUI_TMP/game" "$GUI_TMP/tmp"
chmod 700 "$GUI_TMP/run"
export HOME=$GUI_TMP/home XDG_CONFIG_HOME=$GUI_TMP/config XDG_CACHE_HOME=$GUI_TMP/cache XDG_RUNTIME_DIR=$GUI_TMP/run
# Tiled's window, even with --new-instance, listens on a socket in the temporary folder for
# files that any later plain `tiled FILE` of the same user hands over to it (and that one then
# ends at once). In /tmp, a Tiled started anywhere else on the machine would open its file in
# this test's window, as the map the keys below edit and save. A folder of its own keeps
# this Tiled to itself.
export TMPDIR=$GUI_TMP/tmp
unset VMPTOOL QT_QPA_PLATFORM
cp -r "$game_src/." "$GUI_TMP/game"
level=$GUI_TMP/game/caves.vmp
cp "$level" "$GUI_TMP/before.vmp"
"$vmptool" tiled-extension install >/dev/null
cp "$here/test-keys.js" "$XDG_CONFIG_HOME/tiled/extensions/"

have_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
level_changed() { ! cmp -s "$level" "$GUI_TMP/before.vmp"; }
# Tiled waits in its message boxes; it is ended here rather than left to the cleanup.
stop_tiled() {
    kill "$GUI_PID"
    wait "$GUI_PID" 2>/dev/null || true
    GUI_PID=
}

gui_start_xvfb
GUI_TITLE="caves.vmp"
gui_start "$GUI_TMP/game" tiled --new-instance caves.vmp
gui_wait_window
gui_wait_drawn

# Tile 7 painted at (2, 1), saved: that cell's byte and nothing else.
gui_key ctrl+shift+F9 ctrl+s
gui_until 20 level_changed || gui_fail "Ctrl+S did not save the level"
perl -e 'local $/; $_ = <STDIN>; substr($_, 675 + 90 + 2, 1) = chr(7); print' <"$GUI_TMP/before.vmp" >"$GUI_TMP/want.vmp"
cmp "$level" "$GUI_TMP/want.vmp" || gui_fail "the saved level differs from the edit"

# The same tile flipped: Tiled's error box, vmptool's reason, the level as it was.
gui_key ctrl+shift+F10 ctrl+s
gui_until 20 have_window "Error Saving File" || gui_fail "no error box for a flipped tile"
grep -qF "cell (2, 1): flipped horizontally" "$GUI_TMP/program.log" || gui_fail "vmptool's reason is not given"
cmp "$level" "$GUI_TMP/want.vmp" || gui_fail "the refused save changed the level"
stop_tiled

# No vmptool anywhere: opening the level says so.
rm "$XDG_CONFIG_HOME/tiled/extensions/veldrune/vmptool.path"
path=$(path_without_vmptool "$GUI_TMP/bins")
PATH=$path command -v vmptool >/dev/null && gui_fail "a vmptool is still on PATH"
PATH=$path command -v tiled >/dev/null || gui_fail "no Tiled on the PATH without vmptool"
PATH=$path gui_start "$GUI_TMP/game" tiled --new-instance caves.vmp
gui_until 20 have_window "Error Opening" || gui_fail "no error box for a missing vmptool"
stop_tiled
echo "ok"
