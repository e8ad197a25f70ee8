#!/usr/bin/env bash
# Installs the Debian packages the build, the editor and the tests need, when missing.
# Prints one line a step; apt's own output goes to build/setup.log, shown when a step fails.
set -euo pipefail
cd "$(dirname "$0")"

# One group a line; add a package to the line it belongs with.
packages=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config        # the build
  clang-format clang-tidy                                       # the style checks
  libsdl2-dev                                                   # the window
  libpng-dev zlib1g-dev libpugixml-dev nlohmann-json3-dev libcli11-dev
  libgtest-dev libbenchmark-dev                                 # tests and benchmarks
  xvfb xdotool x11-utils imagemagick                            # tests in a real window
  tiled                                                         # checks of exported maps
  emscripten nodejs chromium python3                            # the browser edition and its tests
)
# npm comes with some builds of Node.js; Debian's own Node.js has it as a package of its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} Debian packages are installed"
  tests/web/setup.sh
  exit 0
fi

mkdir -p build
log=build/setup.log
: >"$log"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: installing packages needs root or sudo: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi

# Runs one step with its output in the log; on failure shows the log's end and stops.
step() {
  local what=$1
  shift
  echo "setup: $what"
  if ! "$@" >>"$log" 2>&1; then
    echo "setup: failed: $what; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

echo "setup: ${#missing[@]} packages to install: ${missing[*]} (apt's output in $log)"
step "updating the package lists" $sudo apt-get update -q
step "installing the packages" $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
tests/web/setup.sh
echo "setup: done"
