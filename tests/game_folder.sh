#!/usr/bin/env bash
# The demo game folder is the generator's alone: tests and benchmarks work in copies of it.
#   game_folder.sh record GAME_DIR MANIFEST    note every file and its checksum
#   game_folder.sh compare GAME_DIR MANIFEST   fail, naming them, if files came, went or changed
set -euo pipefail
mode=$1 game=$2 manifest=$3
[ -d "$game" ] || { echo "no game folder at $game" >&2; exit 1; }
list() { (cd "$game" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
case $mode in
record) list >"$manifest" ;;
compare)
    [ -f "$manifest" ] || { echo "no record of $game to compare with" >&2; exit 1; }
    if ! changes=$(diff "$manifest" <(list)); then
        echo "$game changed while the tests ran (< before, > after):" >&2
        echo "$changes" >&2
        exit 1
    fi
    ;;
*) echo "usage: game_folder.sh record|compare GAME_DIR MANIFEST" >&2; exit 2 ;;
esac
