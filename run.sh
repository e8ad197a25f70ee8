#!/usr/bin/env bash
# Builds the editor, its headless twin and vmptool, and starts the editor in your game folder,
# game/ beside this script: a copy of the demo game that builds never overwrite, so the levels
# you save there stay. Arguments go to the editor, e.g. ./run.sh forest.vmp or ./run.sh --fullscreen.
# ./run.sh --web [--port N] builds the browser edition instead and serves it on 127.0.0.1.
# Installs only the Debian packages this needs (./setup.sh editor, or web); ./test.sh the rest.
set -euo pipefail

# The editor starts in game/, so paths named relative to where run.sh was started (a level
# such as ../levels/cave2.vmp, the folder of --game) are made absolute first. A bare level name
# (forest.vmp) stays a level of the game folder, as the editor takes it.
caller=$PWD
case $0 in */*) started_as=$0 ;; *) started_as=./$0 ;; esac
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$caller" "$1" ;; esac; }
args=()
options_end=""
while [ $# -gt 0 ]; do
  arg=$1
  shift
  if [ -z "$options_end" ] && [ "$arg" = "--game" ] && [ $# -gt 0 ]; then
    args+=("$arg" "$(absolute "$1")")
    shift
  elif [ -z "$options_end" ] && [ "${arg#--game=}" != "$arg" ] && [ -n "${arg#--game=}" ]; then
    args+=("--game=$(absolute "${arg#--game=}")")
  elif [ -z "$options_end" ] && [ "$arg" = "--" ]; then
    options_end=1
    args+=("$arg")
  elif { [ -n "$options_end" ] || [ "${arg#-}" = "$arg" ]; } && [ "${arg#*/}" != "$arg" ]; then
    args+=("$(absolute "$arg")")
  else
    args+=("$arg")
  fi
done
set -- ${args[@]+"${args[@]}"}

cd "$(dirname "$0")"

log=build/run.log
# Runs one step with its output in the log; on failure shows the log's end and stops.
step() {
  local what=$1
  shift
  echo "run: $what"
  mkdir -p build
  if ! "$@" >"$log" 2>&1; then
    echo "run: failed: $what; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

if [ "${1:-}" = "--web" ]; then
  shift
  port=()
  case "${1:-}" in
    "") ;;
    --port) [ $# -eq 2 ] || { echo "usage: run.sh --web [--port N]" >&2; exit 2; }; port=("$2") ;;
    --port=*) [ $# -eq 1 ] || { echo "usage: run.sh --web [--port N]" >&2; exit 2; }; port=("${1#--port=}") ;;
    *) echo "usage: run.sh --web [--port N]" >&2; exit 2 ;;
  esac
  ./setup.sh web
  step "configuring the browser edition" cmake --preset web
  step "building the browser edition and the demo game (a few minutes the first time)" \
    cmake --build --preset web
  exec python3 platform/web/serve.py build-web/www ${port[@]+"${port[@]}"}
fi

./setup.sh editor
step "configuring the build" cmake --preset default
step "building the editor, vornedit-headless, vmptool and the demo game (a minute the first time)" \
  cmake --build --preset default --target vornedit vornedit-headless vmptool game_data

if [ ! -d game ]; then
  echo "run: making your game folder game/ from the demo game"
  cp -R build/game game
fi
cd game
echo "run: starting the editor in $PWD"
# The editor's messages name commands as they were typed here (`./run.sh --restore caves.vmp`).
export VORNEDIT_STARTED_AS="$started_as"
exec ../build/bin/vornedit "$@"
