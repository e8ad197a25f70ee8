#!/usr/bin/env bash
# The browser edition's figures (bench/web/page_bench.mjs) on build-web/www.
# SECONDS_IDLE=N measures the idle tab for N seconds (default 10).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ -d "$root/tests/web/node_modules/puppeteer-core" ] || "$root/tests/web/setup.sh"
export WWW="$root/build-web/www"
if [ ! -f "$WWW/vornedit.wasm" ]; then
    echo "bench/web/run.sh: no page in $WWW; build it first: cmake --preset web && cmake --build --preset web" >&2
    exit 1
fi
exec node "$root/bench/web/page_bench.mjs"
