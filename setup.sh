#!/usr/bin/env bash
# Installs the Debian packages a kind of work needs, when missing, and says which:
#   ./setup.sh editor   building and running the editor and its tools (what ./run.sh needs)
#   ./setup.sh web      building and serving the browser edition (./run.sh --web)
#   ./setup.sh test     everything: the above, the style checks, the test suite and its tools,
#                       the browser tests' npm packages, and the package build and its checks
# Prints one line a step; apt's own output goes to build/setup.log, shown when a step fails.
set -euo pipefail
cd "$(dirname "$0")"

# One group a line; add a package to the line it belongs with.
editor=(
  cmake ninja-build g++ pkg-config python3                      # the build
  libsdl2-dev libx11-dev libxext-dev libxrender-dev libxi-dev   # the window and its own way to the X server
  libpng-dev zlib1g-dev libpugixml-dev nlohmann-json3-dev libcli11-dev  # the editor's and vmptool's libraries
  libgif-dev                                                    # vmptool's session time-lapses
)
web=(
  cmake ninja-build python3 emscripten nodejs                   # the browser edition
  binaryen                                                      # wasm-dis and wasm-split: the functions that wait, the two parts
  rollup terser                                                 # the page's scripts as one, minified
)
test=(
  clang libclang-rt-dev                                         # the clang, sanitizer and fuzz builds
  clang-format clang-tidy                                       # the style checks
  libgtest-dev libbenchmark-dev git                             # tests and benchmarks (git: levels in a repository)
  xvfb xdotool x11-utils imagemagick                            # tests in a real window
  tiled                                                         # checks of exported maps
  chromium                                                      # the browser edition's tests
  dpkg-dev file lintian desktop-file-utils appstream            # the .deb, its build and its checks
  devscripts                                                    # hardening-check on the package's programs
)

usage() { echo "usage: setup.sh editor|web|test" >&2; exit 2; }
[ $# -eq 1 ] || usage
what=$1
case $what in
  editor) packages=("${editor[@]}"); about="the editor and its tools" ;;
  web) packages=("${web[@]}"); about="the browser edition" ;;
  test) packages=("${editor[@]}" "${web[@]}" "${test[@]}"); about="the build and the whole test suite" ;;
  *) usage ;;
esac
# npm comes with some builds of Node.js; Debian's own Node.js has it as a package of its own.
if [ "$what" = test ] && ! command -v npm >/dev/null; then packages+=(npm); fi
# Each package once, in the order named.
declare -A seen=()
unique=()
for p in "${packages[@]}"; do
  [ -n "${seen[$p]:-}" ] || unique+=("$p")
  seen[$p]=1
done
packages=("${unique[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: the ${#packages[@]} Debian packages for $about are installed"
else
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
    local step_name=$1
    shift
    echo "setup: $step_name"
    if ! "$@" >>"$log" 2>&1; then
      echo "setup: failed: $step_name; the end of $log:" >&2
      tail -n 40 "$log" >&2
      exit 1
    fi
  }

  echo "setup: installing ${#missing[@]} Debian packages for $about: ${missing[*]} (apt's output in $log)"
  step "updating the package lists" $sudo apt-get update -q
  step "installing the packages" $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
if [ "$what" = test ]; then tests/web/setup.sh; fi
[ ${#missing[@]} -eq 0 ] || echo "setup: done"
