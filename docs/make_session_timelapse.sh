#!/usr/bin/env bash
# Makes docs/session.gif: a recorded session of a new level being built (a floor painted row
# by row, walls, the hero's start), checked with `vmptool session verify` and turned into a
# time-lapse by `vmptool session timelapse`. Prints the session's info and its verification.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="${BUILD_DIR:-$top/build}/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "${BUILD_DIR:-$top/build}/game/." "$work"
cd "$work"
{
    printf 'type 1\ntype 1\ntype 22\nkey Enter\ntype 13\nkey Enter\ntype built\nkey Enter\ntype y\ntype 0\nkey Enter\nframes 10\n'
    # A floor: tile 4 painted in trails across rows 2 to 11.
    printf 'key a\nframes 1\nkey a\nframes 1\nkey a\nframes 1\nkey a\nframes 1\n'
    for row in 2 3 4 5 6 7 8 9 10 11; do
        y=$((row * 14 + 7))
        for x in $(seq 21 14 300); do printf 'mouse %d %d 1\nframes 1\n' $((2 * x)) $y; done
        printf 'mouse 600 %d 0\nframes 3\n' $y
    done
    # Walls of tile 9 around it.
    printf 'key a\nframes 1\nkey a\nframes 1\nkey a\nframes 1\nkey a\nframes 1\nkey a\nframes 1\n'
    for x in $(seq 21 14 300); do printf 'mouse %d 21 1\nframes 1\n' $((2 * x)); done
    printf 'mouse 600 21 0\nframes 2\n'
    for y in $(seq 21 14 170); do printf 'mouse 42 %d 1\nframes 1\n' "$y"; done
    printf 'mouse 42 170 0\nframes 2\n'
    # The hero's start, a save, and a look at it.
    printf 'mouse 200 90 0\nframes 2\nkey h\nframes 2\ntype s\nframes 1\nkey x\nframes 30\nkey Esc\nframes 2\n'
} | "$bin/vornedit-headless" --record
session=$(ls sessions/*.vrec)
"$bin/vmptool" session info "$session"
"$bin/vmptool" session verify "$session"
"$bin/vmptool" session timelapse "$session" -o "$top/docs/session.gif" --every 4 --fps 25 --scale 2
