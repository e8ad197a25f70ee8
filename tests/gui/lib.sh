# Helpers for tests that drive the editor's real window under Xvfb with xdotool.
# Source this file; every helper waits for what it needs (the display, the window, a file,
# the process's end) with a time limit, never for a fixed time.
#
#   gui_start_xvfb                 a private X server (screen GUI_SCREEN, 1600x1200x24 unless
#                                  set); sets DISPLAY
#   gui_start DIR PROGRAM [ARGS]   start PROGRAM in working directory DIR; sets GUI_PID
#   gui_wait_window [SECONDS]      wait for the editor's window and focus it; sets GUI_WINDOW
#   gui_type TEXT / gui_key KEY..  keyboard input to the window
#   gui_screenshot FILE            the whole screen as an image
#   gui_wait_drawn [SECONDS]       wait until the window shows more than one colour
#   gui_wait_exit [SECONDS]        wait for the program to end; sets GUI_STATUS
#   gui_wait_file FILE [SECONDS]   wait until FILE exists and is not empty
#   gui_cpu_ns                     CPU time of the program so far, in ns
#   gui_answer_box TITLE KEY       answer the shell's question TITLE (Return, Escape, middle)
#   gui_fail MESSAGE               report and end the test with status 1
# Call them directly, not in $(...): they set variables and end the test on failure.
# Cleanup (the program, the X server, the temporary folder) runs when the shell exits.

GUI_TITLE="Veldrune Mapeditor"
# Xvfb has no GPU: start with the renderer the editor would settle on there anyway,
# without first loading an OpenGL that draws on the CPU.
export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-software}
GUI_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vorn-gui.XXXXXX")
GUI_PID=
GUI_WINDOW=
GUI_XVFB_PID=
GUI_STATUS=

# Ends process PID and reaps it. A signal that reaches a child the shell has just forked, before
# it has set its own signal handling, can be lost (the child then goes on to run the program), so
# SIGTERM is sent again until the process is gone, and after two seconds SIGKILL.
gui_stop() {
    local pid=$1 tries=0
    while [ -e "/proc/$pid" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$pid/stat" 2>/dev/null; do
        if [ "$tries" -ge 40 ]; then
            kill -KILL "$pid" 2>/dev/null || true
            break
        fi
        kill "$pid" 2>/dev/null || true
        tries=$((tries + 1))
        sleep 0.05
    done
    wait "$pid" 2>/dev/null || true
}

# Each step may fail (a process killed here reports 143): under `set -e` a failing step would
# end the cleanup there and leave the X server running and the folder behind.
gui_cleanup() {
    [ -n "$GUI_PID" ] && gui_stop "$GUI_PID"
    [ -n "$GUI_XVFB_PID" ] && gui_stop "$GUI_XVFB_PID"
    rm -rf "$GUI_TMP"
}
trap gui_cleanup EXIT
trap 'exit 130' INT TERM

gui_fail() {
    echo "FAIL: $*" >&2
    for log in "$GUI_TMP"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n "${GUI_LOG_LINES:-20}" "$log" >&2; }
    done
    exit 1
}

# Repeat a command until it succeeds or SECONDS pass (in steps of a twentieth of a second).
gui_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.05
    done
}

gui_require() {
    local tool
    for tool in Xvfb xdotool xdpyinfo import convert; do
        command -v "$tool" >/dev/null || gui_fail "$tool is not installed"
    done
}

gui_display_number_known() { [ -s "$GUI_TMP/display" ]; }

gui_start_xvfb() {
    gui_require
    # Xvfb picks a free display number itself and writes it to the descriptor. It does not reset
    # when its last client leaves: a program started just then (a test's next start) could find
    # no display.
    Xvfb -displayfd 3 -screen 0 "${GUI_SCREEN:-1600x1200x24}" -nolisten tcp -noreset 3>"$GUI_TMP/display" \
        >"$GUI_TMP/xvfb.log" 2>&1 &
    GUI_XVFB_PID=$!
    gui_until 20 gui_display_number_known || gui_fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$GUI_TMP/display")"
    gui_until 20 xdpyinfo >/dev/null 2>&1 || gui_fail "display $DISPLAY does not answer"
}

gui_start() {
    local dir=$1
    shift
    (cd "$dir" && exec "$@") >"$GUI_TMP/program.log" 2>&1 &
    GUI_PID=$!
}

gui_find_window() {
    gui_running || gui_fail "the program ended before its window appeared"
    GUI_WINDOW=$(timeout 1 xdotool search --sync --onlyvisible --name "$GUI_TITLE" 2>/dev/null | head -n 1)
    [ -n "$GUI_WINDOW" ]
}

gui_wait_window() {
    local seconds=${1:-30}
    gui_until "$seconds" gui_find_window || gui_fail "no window \"$GUI_TITLE\" within $seconds s"
    # No window manager runs: give the window the keyboard and put the pointer on it.
    xdotool windowfocus --sync "$GUI_WINDOW" mousemove --window "$GUI_WINDOW" 1 1 >/dev/null 2>&1 ||
        gui_fail "cannot focus the window"
}

gui_type() { xdotool type --delay 30 -- "$1" || gui_fail "cannot type '$1'"; }
gui_key() { xdotool key --delay 30 -- "$@" || gui_fail "cannot press $*"; }

gui_screenshot() { import -window root "$1" || gui_fail "cannot take a screenshot"; }

gui_window_drawn() {
    local colours
    colours=$(import -window "$GUI_WINDOW" "$GUI_TMP/drawn.png" 2>/dev/null &&
        convert "$GUI_TMP/drawn.png" -format %k info: 2>/dev/null) || return 1
    [ "${colours:-0}" -gt 1 ]
}
gui_wait_drawn() {
    gui_until "${1:-30}" gui_window_drawn || gui_fail "the window shows nothing within ${1:-30} s"
}

gui_file_ready() { [ -s "$1" ]; }
gui_wait_file() { gui_until "${2:-30}" gui_file_ready "$1" || gui_fail "no file $1 within ${2:-30} s"; }

# Time the program's threads have spent on a CPU, in ns.
gui_cpu_ns() { cat "/proc/$GUI_PID"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }

gui_running() { kill -0 "$GUI_PID" 2>/dev/null; }
gui_ended() { ! gui_running; }

gui_wait_exit() {
    local seconds=${1:-30}
    gui_until "$seconds" gui_ended || gui_fail "the program did not end within $seconds s"
    GUI_STATUS=0
    wait "$GUI_PID" || GUI_STATUS=$?
    GUI_PID=
}

# The shell's questions, each a message box of its own with a title ("Leave the editor?", "Save
# over the level?", "Unsaved edits kept"): answered with a key (Return gives the first answer,
# Escape the last) or `middle` (a click on the middle one of three), then gone.
gui_box_window() { xwininfo -root -tree | awk -v t="\"$1\"" 'index($0, t) { print $1; exit }'; }
gui_box_shown() { [ -n "$(gui_box_window "$1")" ]; }
# What the box BOX shows, as a checksum.
gui_box_picture() { import -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
# The box BOX that showed PICTURE is gone. Another box of the same title may follow at once,
# even under the same window id (each box opens a display connection of its own): it shows
# another question.
gui_box_closed() { ! xwininfo -id "$1" >/dev/null 2>&1 || [ "$(gui_box_picture "$1")" != "$2" ]; }
gui_box_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# The box has drawn its text and buttons: it takes input by then.
gui_box_drawn() {
    local colours
    gui_box_viewable "$1" && colours=$(import -window "$1" "$GUI_TMP/box.png" 2>/dev/null &&
        convert "$GUI_TMP/box.png" -format %k info: 2>/dev/null) && [ "${colours:-0}" -gt 2 ]
}
# A click on the middle answer of the box BOX: three buttons of one width side by side along
# its bottom, the middle one centred.
gui_click_middle() {
    local box=$1 w h
    w=$(xwininfo -id "$box" | awk '/Width:/ { print $2 }')
    h=$(xwininfo -id "$box" | awk '/Height:/ { print $2 }')
    xdotool mousemove --window "$box" $((w / 2)) $((h - 27)) click 1
}
gui_answer_box() {
    local title=$1 answer=$2 box picture
    gui_until 20 gui_box_shown "$title" || gui_fail "no question \"$title\""
    box=$(gui_box_window "$title")
    gui_until 20 gui_box_drawn "$box" || gui_fail "the question \"$title\" does not show"
    picture=$(gui_box_picture "$box")
    if [ "$answer" = middle ]; then
        gui_click_middle "$box" || gui_fail "cannot answer \"$title\""
    else
        xdotool windowfocus --sync "$box" key "$answer" || gui_fail "cannot answer \"$title\""
    fi
    gui_until 20 gui_box_closed "$box" "$picture" || gui_fail "the question \"$title\" stayed after $answer"
}
# The close question.
gui_question_window() { gui_box_window "Leave the editor?"; }
gui_question_shown() { gui_box_shown "Leave the editor?"; }
gui_answer_question() { gui_answer_box "Leave the editor?" "$1"; }

# ---- the picture in the window, for journeys that point at the program's own pixels ----

# The picture rectangle PL, PT, PW, PH: the largest centred 4:3 part of the window.
picture_rect() {
    local geometry w h
    geometry=$(xdotool getwindowgeometry --shell "$GUI_WINDOW") || gui_fail "no window geometry"
    w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
    h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    PW=$w
    PH=$((w * 3 / 4))
    if [ "$PH" -gt "$h" ]; then
        PH=$h
        PW=$((h * 4 / 3))
    fi
    PL=$(((w - PW) / 2))
    PT=$(((h - PH) / 2))
}

# Window coordinates of the middle of screen pixel (x, y) of the 320 x 200 picture.
wx() { echo $((PL + (2 * $1 * 2 + 1) * PW / 1280)); }
wy() { echo $((PT + (2 * $1 + 1) * PH / 400)); }

# A fingerprint of the picture within screen pixels (x, y) to (x + w - 1, y + h - 1).
region() {
    local x0 y0 x1 y1
    x0=$(wx "$1")
    y0=$(wy "$2")
    x1=$(wx $(($1 + $3)))
    y1=$(wy $(($2 + $4)))
    import -window "$GUI_WINDOW" "$GUI_TMP/region.png" 2>/dev/null &&
        convert "$GUI_TMP/region.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -format '%#' info: 2>/dev/null
}
region_changed() { [ "$(region "$1" "$2" "$3" "$4")" != "$5" ]; }
# Run an action, then wait until the region shows its effect.
act_and_wait() {
    local x=$1 y=$2 w=$3 h=$4
    shift 4
    local before
    before=$(region "$x" "$y" "$w" "$h")
    "$@"
    gui_until 20 region_changed "$x" "$y" "$w" "$h" "$before" || gui_fail "no change at ($x, $y) after: $*"
}

move_to() { xdotool mousemove --window "$GUI_WINDOW" "$(wx "$1")" "$(wy "$2")" || gui_fail "cannot move"; }
press_at() { move_to "$1" "$2" && xdotool mousedown "$3"; }
release() { xdotool mouseup "$1"; }

# A saved level's byte and 16-bit word at an offset, and a value as it should be.
byte() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
word() { od -An -td2 -j "$2" -N2 "$1" | tr -d ' '; }
expect() { [ "$2" = "$3" ] || gui_fail "$1: $2, expected $3"; }

wait_graphics() {
    # The tile preview under the map view shows a tile once the editor runs.
    preview_drawn() {
        import -window "$GUI_WINDOW" "$GUI_TMP/p.png" 2>/dev/null || return 1
        local n
        n=$(convert "$GUI_TMP/p.png" -crop "20x20+$(wx 152)+$(wy 182)" +repage -format %k info: 2>/dev/null)
        [ "${n:-0}" -gt 1 ]
    }
    gui_until 30 preview_drawn || gui_fail "the editor did not start"
}
