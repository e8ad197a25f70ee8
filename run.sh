#!/usr/bin/env bash
# Builds the editor and starts it on the demo game data.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
cd build/game
exec ../bin/vornedit
