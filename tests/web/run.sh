#!/usr/bin/env bash
# The browser edition's tests in headless Chromium: the page built in build-web/www against the
# headless build in build/ (both built before), and vmptool's diff page from build/. CHROMIUM names
# the browser when it is not on PATH.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root/tests/web"
[ -d node_modules/puppeteer-core ] || ./setup.sh
export WWW="$root/build-web/www" GAME="$root/build-web/game" HEADLESS="$root/build/bin/vornedit-headless"
export VMPTOOL="$root/build/bin/vmptool" VMPTOOL_GAME="$root/build/game"
exec node --test page.test.mjs app.test.mjs diff_page.test.mjs share.test.mjs picker.test.mjs
