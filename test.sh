#!/usr/bin/env bash
# Builds everything and passes the whole test suite: the style checks, the g++ build with every
# test, a clang build with the unit tests and clang-tidy, the sanitizer build with every test,
# and a minute of each fuzz target. CI builds treat warnings as errors. Each step prints when it
# starts, so that the run's time (within half an hour on two cores) can be read per step.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh test
jobs=$(nproc)
step() { echo "=== $* (at $SECONDS s)"; }

step "formatting"
tools/lint.sh --format

step "g++ build and tests"
cmake --preset default -DVORN_WERROR=ON >/dev/null
cmake --build --preset default
ctest --preset default -j "$jobs"

# The headless editor, the tools and their tests need no SDL: configured where pkg-config finds none,
# and the pacing tests (the frame policy the window and the page share) built and run there.
step "configure without SDL, and its pacing tests"
tools/without_sdl.sh cmake --preset tools -DVORN_WERROR=ON >/dev/null
cmake --build --preset tools --target pacing_tests
build-tools/bin/pacing_tests --gtest_brief=1

step "clang build"
cmake --preset clang -DVORN_WERROR=ON >/dev/null
cmake --build --preset clang
ctest --preset clang -j "$jobs" -L unit

# The program, the machine and the tools, with the clang build's compilation database. The
# tests, benchmarks and fuzz targets pass too (tools/lint.sh alone checks every source), but
# would double this step's time.
step "clang-tidy"
tools/lint.sh --tidy --build build-clang editor font graphics maprender mouse platform tools

step "sanitizer build and tests"
cmake --preset asan -DVORN_WERROR=ON >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$jobs"

# Every fuzz target for a minute from its corpus (FUZZ_SECONDS=N for longer).
step "fuzzing"
cmake --preset fuzz -DVORN_WERROR=ON >/dev/null
fuzz/run.sh

# The browser edition, built with Emscripten and tested in headless Chromium against the
# headless build above.
step "browser edition build and tests"
cmake --preset web -DVORN_WERROR=ON >/dev/null
cmake --build --preset web
tests/web/run.sh

echo "=== all passed in $SECONDS s"
