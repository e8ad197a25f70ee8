#!/usr/bin/env bash
# Builds everything and passes the whole test suite, the sanitizer build included.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)
cmake --preset default -DVORN_WERROR=ON >/dev/null
cmake --build --preset default
ctest --preset default -j "$jobs"
cmake --preset asan -DVORN_WERROR=ON >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$jobs"
# Every fuzz target for a minute from its corpus (FUZZ_SECONDS=N for longer).
fuzz/run.sh
