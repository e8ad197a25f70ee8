#!/usr/bin/env bash
# Runs a command on a view of this machine without SDL2: pkg-config finds no sdl2 (nor SDL2_*),
# and, where the script may make a private mount namespace (root with unshare), SDL's headers
# and CMake files are hidden too. The check that the tools build needs no SDL:
#
#   tools/without_sdl.sh cmake --preset tools
#   tools/without_sdl.sh cmake --build --preset tools
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: tools/without_sdl.sh COMMAND [ARG...]" >&2; exit 2; }

view=$(mktemp -d)
trap 'rm -rf "$view"' EXIT
IFS=: read -r -a pc_path <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_path[@]}"; do
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    case "$(basename "$pc")" in
      sdl2.pc | SDL2_*.pc) ;;
      *) [ -e "$view/$(basename "$pc")" ] || ln -s "$pc" "$view/" ;;
    esac
  done
done
export PKG_CONFIG_LIBDIR=$view

if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && unshare -m true 2>/dev/null; then
  # An empty folder over each of SDL's folders, seen only by the command.
  exec unshare -m bash -c '
    for d in /usr/include/SDL2 /usr/lib/*/cmake/SDL2 /usr/lib/*/cmake/SDL2_ttf /usr/lib/cmake/SDL2; do
      [ -d "$d" ] && mount -t tmpfs -o ro,size=4k none "$d"
    done
    exec "$@"' _ "$@"
fi
exec "$@"
