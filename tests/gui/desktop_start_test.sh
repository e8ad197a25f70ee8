#!/usr/bin/env bash
# The editor as a desktop's menu starts it: HOME an empty folder, the working folder HOME, no
# arguments, on a screen 1000 pixels high. The first start makes the designer's own game
# folder and says where in the window; the window fits the screen; the menu, a new level with an enemy and its save work there. Then, as a file manager
# opens a level (vornedit %f), a long-named level is loaded by its alias, edited and saved
# back under its long name; a second start says nothing of the game folder.
# Usage: desktop_start_test.sh VORNEDIT GAME_FOLDER
set -u
. "$(dirname "$0")/lib.sh"

editor=$1
[ -x "$editor" ] || gui_fail "no editor at $editor"
# A screen 1000 pixels high, where a 960-pixel window and its title bar would not fit.
GUI_SCREEN=1280x1000x24
gui_start_xvfb
home="$GUI_TMP/home"
own="$home/.local/share/veldrune/game"
mkdir -p "$home" || gui_fail "cannot make $home"

# As the desktop starts it, with a home of its own and no data folder named.
start_as_desktop() { gui_start "$home" env -u XDG_DATA_HOME HOME="$home" "$editor" "$@"; }


# The notice of the first start, a message box titled "Your game folder".
notice_window() { xwininfo -root -tree | awk '/"Your game folder"/ { print $1; exit }'; }
notice_shown() { [ -n "$(notice_window)" ]; }
notice_gone() { ! notice_shown; }

# ---- the first start: the own game folder, said in the window ----
start_as_desktop
gui_until 30 notice_shown || gui_fail "no notice of the game folder at the first start"
for made in graphics data caves.vmp forest.vmp; do
    [ -e "$own/$made" ] || gui_fail "the own game folder has no $made"
done
grep -q "Your levels are kept in your game folder" "$GUI_TMP/program.log" || gui_fail "not said on stderr"
grep -q -- "$own" "$GUI_TMP/program.log" || gui_fail "stderr does not say where"
xdotool windowfocus --sync "$(notice_window)" key Return || gui_fail "cannot answer the notice"
gui_until 20 notice_gone || gui_fail "the notice stayed after Return"

# ---- the menu, a new level with a bat, saved in the own game folder ----
gui_wait_window 30
gui_wait_drawn 30
geometry=$(xdotool getwindowgeometry --shell "$GUI_WINDOW") || gui_fail "no window geometry"
eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$' <<<"$geometry")"
[ "$WIDTH" = 960 ] && [ "$HEIGHT" = 720 ] || gui_fail "window ${WIDTH}x$HEIGHT on a 1280x1000 screen"
[ "$Y" -ge 40 ] && [ $((Y + HEIGHT)) -le 1000 ] && [ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] ||
    gui_fail "window at $X,$Y is not whole on the screen, title bar included"
gui_type 11
gui_type 30
gui_key Return
gui_type 20
gui_key Return
gui_type mine
gui_key Return
gui_type y2
gui_key Return
gui_type 0
gui_key Return
picture_rect
wait_graphics
act_and_wait 40 5 22 5 gui_key e
gui_type 2
gui_key Return
act_and_wait 171 120 18 28 press_at 150 120 1
release 1
act_and_wait 20 150 36 5 gui_key s
act_and_wait 20 150 36 5 gui_key x
gui_key Escape
gui_wait_exit 30
expect "editor status" "$GUI_STATUS" 0
grep -q "Could not find" "$GUI_TMP/program.log" && gui_fail "the game's files were not found"
[ -f "$own/mine.vmp" ] || gui_fail "no mine.vmp in the own game folder"
expect "enemies" "$(word "$own/mine.vmp" 8)" 1
[ "$(ls -A "$home")" = ".local" ] || gui_fail "files in the home folder: $(ls -A "$home")"

# ---- a long-named level from the file manager: loaded by its alias, saved under its name ----
long="$own/Team Mates Level.vmp"
cp "$own/caves.vmp" "$long" || gui_fail "cannot copy a level"
start_as_desktop "$long"
gui_wait_window 30
gui_wait_drawn 30
picture_rect
wait_graphics
grep -q "is loaded as TEAMM~1.VMP" "$GUI_TMP/program.log" || gui_fail "not loaded by its alias"
act_and_wait 95 96 8 8 press_at 106 107 1
release 1
act_and_wait 20 150 36 5 gui_key s
act_and_wait 20 150 36 5 gui_key x
gui_key Escape
gui_wait_exit 30
expect "editor status" "$GUI_STATUS" 0
cmp -s "$own/caves.vmp" "$long" && gui_fail "the long-named level was not saved"
ls "$own"/backups/"Team Mates Level."*.vmp >/dev/null 2>&1 || gui_fail "no backup of the long-named level"
for name in "$own"/*; do
    case "$(basename "$name")" in *"~"*) gui_fail "a file by the alias: $name" ;; esac
done
grep -q "Your levels are kept" "$GUI_TMP/program.log" && gui_fail "the game folder was said again"

echo "desktop_start_test: ok"
