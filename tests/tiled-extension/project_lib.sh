# A game's Tiled project in Tiled's real window, for the window test and the documentation's
# picture. Source it after tests/gui/lib.sh, with HOME, XDG_CONFIG_HOME, ... set to private
# folders.
#   project_prepare VMPTOOL GAME   the project for GAME, Tiled's settings trusting its extension
#   project_tiled GAME             Tiled's window, no file open; sets GUI_WINDOW
#   project_open PATH              File > Open (Ctrl+O) with PATH typed into Tiled's dialog
#   project_wait_open GAME         until Tiled has the project open

project_prepare() {
    "$1" tiled-project --game "$2" >/dev/null || gui_fail "vmptool tiled-project failed"
    mkdir -p "$XDG_CONFIG_HOME/tiled/extensions" "$XDG_CONFIG_HOME/mapeditor.org"
    # When a map opens, it is written as Tiled's TMX to VELDRUNE_TEST_OPENED and its first
    # enemy is selected.
    cp "$(dirname "${BASH_SOURCE[0]}")/test-opened.js" "$XDG_CONFIG_HOME/tiled/extensions/"
    # Tiled runs a project's extensions once the designer trusts them ("Enable Extensions",
    # asked once a project): that answer, given in advance. No looking for news or updates.
    cat >"$XDG_CONFIG_HOME/mapeditor.org/tiled.conf" <<CONF
[Install]
CheckForUpdates=false
DisplayNews=false

[Scripting]
EnabledProjects=$2/veldrune.tiled-project
CONF
}

# Tiled's window with no file open is found by its class: its title cannot be found by name.
project_window_shown() {
    gui_running || gui_fail "Tiled ended before its window appeared"
    GUI_WINDOW=$(xdotool search --onlyvisible --class tiled 2>/dev/null | head -n 1)
    [ -n "$GUI_WINDOW" ]
}

project_tiled() {
    gui_start "$1" tiled --new-instance
    gui_until 30 project_window_shown || gui_fail "no Tiled window"
    gui_wait_drawn
}

project_have_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

project_open() {
    xdotool windowfocus --sync "$GUI_WINDOW" key --delay 30 ctrl+o || gui_fail "cannot press Ctrl+O"
    gui_until 20 project_have_window "^Open File" || gui_fail "no Open dialog"
    gui_type "$1"
    gui_key Return
}

project_is_open() { grep -qF "LastSession=$1/veldrune.tiled-session" "$XDG_CONFIG_HOME/mapeditor.org/tiled.conf"; }
project_wait_open() { gui_until 20 project_is_open "$1" || gui_fail "the project did not open"; }
