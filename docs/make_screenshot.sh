#!/usr/bin/env bash
# Makes docs/editor.png (the editor on the demo cave level) and docs/menu.png (the enemy
# selection of a new level) from the headless machine's dumps, scaled to the 4:3 picture a
# monitor showed: the text screen as the window scales it, whole factors then a smooth step.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "${BUILD_DIR:-$top/build}/game/." "$work"
cd "$work"
"${BUILD_DIR:-$top/build}/bin/vornedit-headless" <<'SCRIPT'
type 2
type caves.vmp
key Enter
mouse 620 100 0
frames 60
mouse 330 110 0
frames 2
dump screen shot.png
key Esc
frames 2
SCRIPT
convert shot.png -filter point -resize 960x720\! "$top/docs/editor.png"
"${BUILD_DIR:-$top/build}/bin/vornedit-headless" <<'SCRIPT'
type 1
type 1
type 40
key Enter
type 20
key Enter
type lev1
key Enter
type y
type 3
key Enter
type 1
key Enter
frames 1
dump text menu.png
type 0
key Enter
frames 2
key Esc
frames 2
SCRIPT
convert menu.png -filter point -resize 1280x1200\! -filter triangle -resize 960x720\! "$top/docs/menu.png"
