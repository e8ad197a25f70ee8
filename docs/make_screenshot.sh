#!/usr/bin/env bash
# Makes docs/editor.png: the editor on the demo cave level, from the headless machine's
# screen dump, scaled to the 4:3 picture a monitor showed.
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
