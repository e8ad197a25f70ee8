#!/usr/bin/env bash
# The browser tests' driver from npm, into tests/web/node_modules, as package-lock.json pins it.
set -euo pipefail
cd "$(dirname "$0")"
if [ -d node_modules/puppeteer-core ] && [ node_modules/.package-lock.json -nt package-lock.json ]; then
  exit 0
fi
mkdir -p ../../build
log=../../build/setup-npm.log
echo "setup: installing the browser tests' npm packages into tests/web/node_modules"
if ! npm ci --no-audit --no-fund >"$log" 2>&1; then
  echo "setup: failed: npm ci in tests/web; the end of build/setup-npm.log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
