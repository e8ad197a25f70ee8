#!/usr/bin/env bash
# The Debian package, made from this build as `cmake --build --target package` makes it: what it
# holds, lintian and the desktop's validators on it, and the programs run from it unpacked.
# Usage: package_test.sh BUILD_DIR
# Exits 77 (skipped) when the packaging tools are not installed (./setup.sh test installs them).
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps lintian hardening-check desktop-file-validate appstreamcli update-mime-database file man; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (./setup.sh test installs it)"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/cpack" -D CPACK_OUTPUT_FILE_PREFIX="$tmp" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack could not make the package"; }
debs=("$tmp"/vornedit_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in: $(ls "$tmp")"
deb=${debs[0]}

# What it holds.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/contents"
app=org.veldrune.vornedit
expected=(
  /usr/bin/vornedit /usr/bin/vornedit-headless /usr/bin/vmptool
  /usr/share/vornedit/demo/forest.vmp /usr/share/vornedit/demo/caves.vmp
  /usr/share/vornedit/demo/graphics/wood.til /usr/share/vornedit/demo/data/ulvane.pal
  /usr/share/vornedit/ci/level-review.sh
  /usr/share/man/man1/vornedit.1.gz /usr/share/man/man1/vmptool.1.gz /usr/share/man/man1/vornedit-headless.1.gz
  /usr/share/applications/$app.desktop /usr/share/metainfo/$app.metainfo.xml
  /usr/share/mime/packages/$app.xml /usr/share/thumbnailers/vornedit.thumbnailer
  /usr/share/doc/vornedit/copyright /usr/share/doc/vornedit/changelog.gz
)
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("/usr/share/icons/hicolor/${s}x$s/apps/$app.png"); done
for path in "${expected[@]}"; do grep -qx "$path" "$tmp/contents" || fail "the package holds no $path"; done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng16 libc6; do
  case $depends in *"$lib"*) ;; *) fail "Depends names no $lib: $depends" ;; esac
done

# Debian's and the desktop's checks.
lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log" >&2; fail "lintian found errors"; }
root=$tmp/root
dpkg-deb -x "$deb" "$root"
# The programs a file manager runs on downloaded files (the thumbnailer's vmptool, and the
# editor a level opens in), built with the distribution's hardening: PIE, stack protector,
# fortified functions, read-only relocations bound at start. lintian says the same in its
# hardening- tags.
hardening-check --nocfprotection "$root/usr/bin/vmptool" "$root/usr/bin/vornedit" "$root/usr/bin/vornedit-headless" \
  >"$tmp/hardening.log" 2>&1 || { cat "$tmp/hardening.log" >&2; fail "hardening-check found a program without the hardening"; }
! grep -F "hardening-" "$tmp/lintian.log" || fail "lintian: $(grep -F "hardening-" "$tmp/lintian.log")"
desktop-file-validate "$root/usr/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
# The level type, by name in any case, as the desktop's database takes it.
mkdir -p "$tmp/mime/packages"
cp "$root/usr/share/mime/packages/$app.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" >"$tmp/mime.log" 2>&1 || fail "update-mime-database refused the level type"
grep -q "application/x-veldrune-level:\*\.vmp" "$tmp/mime/globs2" || fail "no *.vmp glob: $(cat "$tmp/mime/globs2")"
grep -q "MimeType=application/x-veldrune-level;" "$root/usr/share/thumbnailers/vornedit.thumbnailer" ||
  fail "the thumbnailer names no level type"
for s in "${sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${s}x$s/apps/$app.png
  file "$icon" | grep -q "PNG image data, $s x $s, 8-bit/color RGBA" || fail "icon $s: $(file "$icon")"
done

# The manual pages: no warnings from man, and every command and option of the programs' help.
bin=$root/usr/bin
for page in vornedit vmptool; do
  LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$tmp/man.err" >"$tmp/$page.txt"
  [ ! -s "$tmp/man.err" ] || fail "man $page: $(cat "$tmp/man.err")"
done
"$bin/vmptool" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF {print $1}' >"$tmp/commands"
[ -s "$tmp/commands" ] || fail "vmptool --help lists no commands"
while read -r command; do
  grep -q "^ *vmptool $command " "$tmp/vmptool.txt" || fail "vmptool(1) has no vmptool $command"
done <"$tmp/commands"
for option in $("$bin/vornedit" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" "$tmp/vornedit.txt" || fail "vornedit(1) does not name $option"
done

# The programs run from where the package puts them.
[ "$("$bin/vornedit" --version)" = "vornedit $(dpkg-deb -f "$deb" Version)" ] || fail "vornedit --version: $("$bin/vornedit" --version)"
[ "$("$bin/vmptool" --version)" = "vmptool $(dpkg-deb -f "$deb" Version)" ] || fail "vmptool --version: $("$bin/vmptool" --version)"

# A game folder of one's own from the demo game the package holds, and the headless editor on a
# script there: it loads a level, draws it and saves it back unchanged.
"$bin/vornedit" --new-game "$tmp/my game" >"$tmp/new-game.out" || fail "--new-game failed"
grep -q -- "--game '$tmp/my game'" "$tmp/new-game.out" || fail "--new-game said: $(cat "$tmp/new-game.out")"
diff -r "$root/usr/share/vornedit/demo" "$tmp/my game" || fail "the new game is not the demo game"
before=$(stat -c %i "$tmp/my game/forest.vmp")
printf 'frames 2\ndump screen %s\ntype s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n' "$tmp/screen.png" |
  "$bin/vornedit-headless" --game "$tmp/my game" forest.vmp >"$tmp/headless.log" 2>&1 ||
  { cat "$tmp/headless.log" >&2; fail "the headless editor on the new game"; }
# A save writes a new file and renames it over the level.
[ "$(stat -c %i "$tmp/my game/forest.vmp")" != "$before" ] || fail "forest.vmp was not saved"
cmp "$root/usr/share/vornedit/demo/forest.vmp" "$tmp/my game/forest.vmp" || fail "forest.vmp changed in a save"
file "$tmp/screen.png" | grep -q "PNG image data, 320 x 200" || fail "no screen: $(file "$tmp/screen.png")"

# The thumbnailer's own command, as a file manager runs it, on a demo level: a PNG whose longer
# side is the size asked for.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/vornedit.thumbnailer")
[ -n "$exec_line" ] || fail "the thumbnailer has no Exec line"
command_line=${exec_line//%i/$root/usr/share/vornedit/demo/forest.vmp}
command_line=${command_line//%s/128}
command_line=${command_line//%o/$tmp/thumbnail.png}
# shellcheck disable=SC2086  # the Exec line's words, as the desktop splits them
PATH="$bin:$PATH" $command_line || fail "the thumbnailer's command failed: $command_line"
picture=$(file "$tmp/thumbnail.png")
[[ $picture =~ PNG\ image\ data,\ ([0-9]+)\ x\ ([0-9]+) ]] || fail "no thumbnail PNG: $picture"
longer=$((BASH_REMATCH[1] > BASH_REMATCH[2] ? BASH_REMATCH[1] : BASH_REMATCH[2]))
[ "$longer" -eq 128 ] || fail "the thumbnail is not 128 pixels on its longer side: $picture"
# ... and on a level no game folder holds (one in Downloads): drawn with the demo game's art.
mkdir -p "$tmp/Downloads"
cp "$root/usr/share/vornedit/demo/caves.vmp" "$tmp/Downloads/friend.vmp"
command_line=${exec_line//%i/$tmp/Downloads/friend.vmp}
command_line=${command_line//%s/32}
command_line=${command_line//%o/$tmp/lone.png}
# shellcheck disable=SC2086
PATH="$bin:$PATH" $command_line || fail "the thumbnailer's command failed on a level outside a game folder"
file "$tmp/lone.png" | grep -q "PNG image data, 32 x 14" || fail "the lone level's thumbnail: $(file "$tmp/lone.png")"
echo "the package holds the editor, its tools and the desktop's files, and passes lintian and the validators"
