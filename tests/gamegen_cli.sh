#!/usr/bin/env bash
# gamegen's command line: a usage for --help, unknown options refused, nothing made for either.
#   gamegen_cli.sh GAMEGEN
set -euo pipefail
gamegen=$(realpath "$1")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$T"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$gamegen" --help >out.txt || fail "--help: status $?"
grep -q '^usage: gamegen' out.txt || fail "--help: $(cat out.txt)"
for args in "--frobnicate" "-x dir" "" "a b"; do
    status=0
    # shellcheck disable=SC2086
    "$gamegen" $args 2>err.txt || status=$?
    [ "$status" = 2 ] || fail "'$args': status $status"
    grep -q '^usage: gamegen' err.txt || fail "'$args': no usage: $(cat err.txt)"
done
[ -z "$(ls -A | grep -v -e out.txt -e err.txt)" ] || fail "something was made: $(ls -A)"
"$gamegen" -- -game >/dev/null || fail "-- -game: status $?"
[ -f ./-game/data/ulvane.pal ] || fail "-- -game made no game folder"
echo "ok"
