#!/usr/bin/env bash
# ./run.sh hands its arguments to the editor, which it starts in game/: a level or --game folder
# named relative to where run.sh was started still names that file, and a bare level name stays
# a level of the game folder. Runs a copy of run.sh with the setup, the build and the editor
# stood in for by stubs, so nothing is built or installed.
# Usage: run_script_test.sh RUN_SH
set -euo pipefail
run_sh=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

repo=$tmp/repo
mkdir -p "$repo/build/bin" "$repo/build/game" "$repo/game" "$tmp/stubs" "$tmp/elsewhere/levels"
cp "$run_sh" "$repo/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$repo/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$tmp/stubs/cmake"
# The editor's stand-in writes its working folder and then each argument on a line.
printf '#!/bin/sh\npwd\nfor a in "$@"; do printf "%%s\\n" "$a"; done\n' >"$repo/build/bin/vornedit"
chmod +x "$repo/run.sh" "$repo/setup.sh" "$tmp/stubs/cmake" "$repo/build/bin/vornedit"
repo=$(cd "$repo" && pwd -P)
elsewhere=$(cd "$tmp/elsewhere" && pwd -P)

# check FROM EXPECTED -- ARGS: runs run.sh from the folder FROM; the editor must see EXPECTED
# (its working folder, then its arguments, one a line).
check() {
    local from=$1 expected=$2
    shift 3
    local got
    got=$(cd "$from" && PATH="$tmp/stubs:$PATH" "$repo/run.sh" "$@" 2>&1 | grep -v '^run: ') ||
        fail "run.sh $* failed: $got"
    [ "$got" = "$expected" ] || fail "run.sh $* from $from gave
$got
expected
$expected"
}

nl=$'\n'
check "$elsewhere" "$repo/game${nl}forest.vmp" -- forest.vmp
check "$elsewhere" "$repo/game${nl}$elsewhere/levels/cave2.vmp" -- levels/cave2.vmp
check "$elsewhere/levels" "$repo/game${nl}$elsewhere/levels/../x.vmp" -- ../x.vmp
check "$elsewhere" "$repo/game${nl}/abs/a.vmp" -- /abs/a.vmp
check "$elsewhere" "$repo/game${nl}--game${nl}$elsewhere/levels${nl}forest.vmp" -- --game levels forest.vmp
check "$elsewhere" "$repo/game${nl}--game=$elsewhere/levels${nl}--fullscreen" -- --game=levels --fullscreen
check "$elsewhere" "$repo/game${nl}--game${nl}/g" -- --game /g
check "$repo" "$repo/game${nl}$repo/game/forest.vmp" -- game/forest.vmp
check "$repo" "$repo/game${nl}--${nl}$repo/-odd/a.vmp" -- -- -odd/a.vmp
check "$repo" "$repo/game" --
# What the editor refuses it still sees as given.
check "$repo" "$repo/game${nl}--game" -- --game
echo "run.sh passes its arguments on as meant"
