#!/usr/bin/env bash
# ./run.sh hands its arguments to the editor, which it starts in game/: a level or --game folder
# named relative to where run.sh was started still names that file, and a bare level name stays
# a level of the game folder. It installs the editor's packages alone, builds the editor, its
# headless twin and vmptool, and says where it starts the editor; --web [--port N] serves the
# page. Runs a copy of run.sh with the setup, the build, the editor and the server stood in for
# by stubs, so nothing is built or installed.
# Usage: run_script_test.sh RUN_SH
set -euo pipefail
run_sh=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

repo=$tmp/repo
mkdir -p "$repo/build/bin" "$repo/build/game" "$repo/game" "$tmp/stubs" "$tmp/elsewhere/levels"
cp "$run_sh" "$repo/run.sh"
# The setup's and cmake's stand-ins note their arguments; the server's prints them.
printf '#!/bin/sh\necho "setup $*" >>"%s/calls"\n' "$tmp" >"$repo/setup.sh"
printf '#!/bin/sh\necho "cmake $*" >>"%s/calls"\n' "$tmp" >"$tmp/stubs/cmake"
printf '#!/bin/sh\necho "python3 $*"\n' >"$tmp/stubs/python3"
# The editor's stand-in writes its working folder and then each argument on a line.
printf '#!/bin/sh\npwd\nfor a in "$@"; do printf "%%s\\n" "$a"; done\n' >"$repo/build/bin/vornedit"
chmod +x "$repo/run.sh" "$repo/setup.sh" "$tmp/stubs/cmake" "$tmp/stubs/python3" "$repo/build/bin/vornedit"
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

# It installs the editor's packages only, builds the three programs and the demo game, and says
# which folder it starts the editor in.
: >"$tmp/calls"
said=$(cd "$elsewhere" && PATH="$tmp/stubs:$PATH" "$repo/run.sh" 2>&1 | grep '^run: starting') || fail "run.sh: $said"
[ "$said" = "run: starting the editor in $repo/game" ] || fail "run.sh said: $said"
grep -qx "setup editor" "$tmp/calls" || fail "setup: $(cat "$tmp/calls")"
grep -qx "cmake --build --preset default --target vornedit vornedit-headless vmptool game_data" "$tmp/calls" ||
  fail "the build: $(cat "$tmp/calls")"

# --web builds the page and serves it, on the port asked for when one is; anything else after
# --web is refused.
for row in "|build-web/www" "--port 9123|build-web/www 9123" "--port=9124|build-web/www 9124"; do
  args=${row%%|*} served=${row#*|}
  : >"$tmp/calls"
  # shellcheck disable=SC2086  # the row's arguments are words
  got=$(cd "$elsewhere" && PATH="$tmp/stubs:$PATH" "$repo/run.sh" --web $args 2>&1 | grep -v '^run: ') ||
    fail "run.sh --web $args: $got"
  [ "$got" = "python3 platform/web/serve.py $served" ] || fail "run.sh --web $args served: $got"
  grep -qx "setup web" "$tmp/calls" || fail "--web setup: $(cat "$tmp/calls")"
done
for args in "--port" "--port 1 2" "--fullscreen"; do
  status=0
  # shellcheck disable=SC2086
  (cd "$elsewhere" && PATH="$tmp/stubs:$PATH" "$repo/run.sh" --web $args >/dev/null 2>&1) || status=$?
  [ "$status" -eq 2 ] || fail "run.sh --web $args: status $status, not 2"
done
echo "run.sh passes its arguments on as meant"
