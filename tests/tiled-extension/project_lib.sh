# A game's Tiled project in Tiled's real window, for the window test and the documentation's
# picture. Source it after tests/gui/lib.sh, with HOME, XDG_CONFIG_HOME, ... set to private
# folders.
#   project_prepare VMPTOOL GAME   the project for GAME, Tiled's settings trusting its extension
#   project_tiled GAME             Tiled's window, no file open; sets GUI_WINDOW
#   project_open PATH              File > Open (Ctrl+O) with PATH typed into Tiled's dialog
#   project_wait_open GAME         until Tiled has the project open
#   project_open_level FILE        opens a level and waits until VELDRUNE_TEST_OPENED is written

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

# Tiled loads a project's extensions a moment after the project opens: a level opened before
# then is "Unrecognized", in an error box. Closed, and opened again until the format is there.
project_no_error() { ! project_have_window "^Error Opening"; }
project_close_error() {
    local box
    box=$(xdotool search --onlyvisible --name "^Error Opening" | head -n 1)
    xdotool windowfocus --sync "$box" && xdotool key Return || gui_fail "cannot close the error box"
    gui_until 10 project_no_error || gui_fail "the error box stays"
}
project_level_shown() { [ -s "$VELDRUNE_TEST_OPENED" ] || project_have_window "^Error Opening"; }
project_open_level() {
    local tries
    for tries in 1 2 3 4 5; do
        project_open "$1"
        gui_until 30 project_level_shown || gui_fail "$1 neither opened nor refused"
        [ -s "$VELDRUNE_TEST_OPENED" ] && return 0
        project_close_error
    done
    gui_fail "$1 did not open: $(tail -n 5 "$GUI_TMP/program.log")"
}
