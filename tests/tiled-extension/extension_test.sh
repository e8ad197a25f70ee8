#!/usr/bin/env bash
# The Tiled extension in Debian's real Tiled, without a display: installed by vmptool into a
# config folder of this test's own (Tiled reads XDG_CONFIG_HOME), never the user's.
#   extension_test.sh CASE VMPTOOL GAME_DIR
# CASE is one of: install read postcard roundtrip edit refuse missing links subfolder project tilesets
set -euo pipefail

case_name=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/without_vmptool.sh"
vmptool=$(realpath "$2")
game_src=$(realpath "$3")

# Status 77 tells CTest the test was skipped.
command -v tiled >/dev/null || { echo "Tiled is not installed (./setup.sh test installs it)"; exit 77; }

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/home" "$T/config" "$T/cache" "$T/run"
chmod 700 "$T/run"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_CACHE_HOME=$T/cache XDG_RUNTIME_DIR=$T/run
export QT_QPA_PLATFORM=offscreen
unset VMPTOOL
cp -r "$game_src" "$T/game"
cd "$T/game"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Tiled's command line; its output in $T/tiled.out, its status returned.
tiled_run() {
    local status=0
    timeout 60 tiled "$@" >"$T/tiled.out" 2>&1 || status=$?
    return $status
}

tiled_ok() {
    tiled_run "$@" || fail "tiled $*: $(cat "$T/tiled.out")"
}

install_extension() {
    "$vmptool" tiled-extension install >"$T/install.out" || fail "install: $(cat "$T/install.out")"
}

# A valid level of random size, tileset, tiles, enemies and unused fields, as the editor could
# have written it: gen_level SEED FILE [TILESET]
gen_level() {
    perl -e '
        my ($seed, $file, $set) = @ARGV;
        srand($seed);
        sub pick { my ($lo, $hi) = @_; return $lo + int(rand($hi - $lo + 1)); }
        $set ||= (1, 1, 3, 3, 2)[pick(0, 4)];
        my ($w, $h);
        my $shape = pick(0, 9);
        if ($shape == 0) { ($w, $h) = (1, 1) }
        elsif ($shape == 1) { ($w, $h) = (2340, 14) }
        elsif ($shape == 2) { ($w, $h) = (14, 2340) }
        elsif ($shape == 3) { ($w, $h) = (181, 181) }
        else { $w = pick(1, 120); my $m = int(32767 / $w); $h = pick(1, $m < 120 ? $m : 120) }
        my $tiles = $set == 1 ? 88 : $set == 3 ? 66 : 256;
        my @kinds = grep { pick(0, 1) } 1 .. 7;
        my @chosen = (0) x 22;
        $chosen[$_ - 1] = 1 for @kinds;
        my $n = @kinds ? pick(0, 30) : 0;
        my $noise = pick(0, 3) == 0;
        my $slots = "";
        for my $i (0 .. 29) {
            if ($i < $n) { $slots .= pack("cs<s<", $kinds[pick(0, $#kinds)], pick(0, $w * 14 - 1), pick(0, $h * 14 - 1)) }
            else { $slots .= pack("cs<s<", 0, $noise ? pick(-32768, 32767) : 0, 0) }
        }
        my $items = pick(0, 1) ? pick(-32768, 32767) : 0;
        my $raw = sub { my $len = shift; pick(0, 1) ? join("", map { chr(pick(0, 255)) } 1 .. $len) : "\0" x $len };
        my $head = pack("s<s<s<s<s<s<c", pick(0, $w * 14 - 1), pick(0, $h * 14 - 1), $w, $h, $n, $items, $set)
            . $slots . $raw->(150) . $raw->(120) . $raw->(220) . pack("c22", @chosen);
        length($head) == 675 or die "header of " . length($head) . " bytes";
        open(my $f, ">:raw", $file) or die "$file: $!";
        print $f $head, join("", map { chr(pick(0, $tiles - 1)) } 1 .. $w * $h);
        close($f);
    ' "$@"
}

# A map as Tiled itself writes it, with the folders of its tilesets left out: what remains is
# the cells, the objects and the properties.
normalised() {
    sed -E 's/(<tileset firstgid="[0-9]+" source=")[^"]*\//\1/' "$1"
}

case $case_name in

install)
    install_extension
    where=$XDG_CONFIG_HOME/tiled/extensions/veldrune
    grep -qF "$where" "$T/install.out" || fail "install does not say where: $(cat "$T/install.out")"
    [ -f "$where/veldrune-level.js" ] || fail "no script in $where"
    [ "$(cat "$where/vmptool.path")" = "$vmptool" ] || fail "vmptool.path names $(cat "$where/vmptool.path")"
    [ ! -e "$where/vmptool" ] && [ ! -L "$where/vmptool" ] || fail "a vmptool link beside the script"
    grep -qF "$vmptool" "$T/install.out" || fail "install does not say which vmptool: $(cat "$T/install.out")"
    tiled_ok --export-formats
    grep -qx ' vmp' "$T/tiled.out" || fail "Tiled does not list the format: $(cat "$T/tiled.out")"

    # Installing again replaces what stands there, links included, and writes through none; the
    # link to vmptool an earlier install left is removed.
    echo "keep" >"$T/victim"
    for f in veldrune-level.js vmptool.path; do
        rm "$where/$f"
        ln -s "$T/victim" "$where/$f"
    done
    ln -s "$T/gone/vmptool" "$where/vmptool"
    install_extension
    [ "$(cat "$T/victim")" = "keep" ] || fail "install wrote through a link"
    for f in veldrune-level.js vmptool.path vmptool; do
        [ ! -L "$where/$f" ] || fail "the link $f is still there"
    done
    # The extension's own folder as a link: refused by name, nothing written through it.
    mkdir -p "$T/other" "$T/linked"
    ln -s "$T/other" "$T/linked/veldrune"
    status=0
    "$vmptool" tiled-extension install --dir "$T/linked" 2>"$T/install.err" || status=$?
    [ "$status" = 1 ] && grep -qF "$T/linked/veldrune is a link" "$T/install.err" ||
        fail "a linked extension folder: $status $(cat "$T/install.err")"
    [ -z "$(ls -A "$T/other")" ] || fail "installed through the linked folder: $(ls "$T/other")"
    tiled_ok --export-formats
    grep -qx ' vmp' "$T/tiled.out" || fail "Tiled does not list the format after a second install"

    # Another extensions folder, by name.
    "$vmptool" tiled-extension install --dir "$T/elsewhere" >"$T/install.out"
    grep -qF "$T/elsewhere/veldrune" "$T/install.out" || fail "--dir: $(cat "$T/install.out")"
    [ -f "$T/elsewhere/veldrune/veldrune-level.js" ] || fail "--dir: no script"

    # An empty --dir is a mistake, not Tiled's own folder.
    status=0
    (cd "$T" && XDG_CONFIG_HOME="$T/empty-dir" "$vmptool" tiled-extension install --dir "") 2>"$T/install.err" || status=$?
    [ "$status" = 2 ] && grep -qF -- "--dir needs a folder" "$T/install.err" ||
        fail "empty --dir: status $status, $(cat "$T/install.err")"
    [ ! -e "$T/empty-dir" ] || fail "empty --dir: installed into Tiled's own folder"

    # Nowhere to tell where Tiled's folder is: an error, not a folder made somewhere else.
    status=0
    (cd "$T" && env -u HOME -u XDG_CONFIG_HOME "$vmptool" tiled-extension install) 2>"$T/install.err" || status=$?
    [ "$status" = 1 ] && grep -qF -- "--dir" "$T/install.err" || fail "no HOME: status $status, $(cat "$T/install.err")"
    [ -z "$(find "$T" -maxdepth 1 -name veldrune)" ] || fail "no HOME: a folder was made"
    ;;

read)
    install_extension
    for level in caves forest; do
        mkdir -p "ref-$level"
        "$vmptool" export "$level.vmp" -o "ref-$level/$level.tmx" --game . || fail "vmptool export $level"
        tiled_ok --export-map tmx "ref-$level/$level.tmx" "ref-$level.tmx"
        tiled_ok --export-map "$level.vmp" "ext-$level.tmx"
        diff <(normalised "ref-$level.tmx") <(normalised "ext-$level.tmx") >"$T/diff" ||
            fail "$level: the map through the extension differs from vmptool's: $(head -20 "$T/diff")"
    done

    # One cache folder a level, kept, and reused: opening again leaves its files untouched.
    cache=$(ls -d "$XDG_CACHE_HOME"/veldrune-tiled/caves-*)
    [ "$(echo "$cache" | wc -l)" = 1 ] || fail "caves has more than one cache folder: $cache"
    [ -f "$cache/cave.tsx" ] && [ -f "$cache/cave.png" ] && [ -f "$cache/sprites/hero.png" ] ||
        fail "the cache lacks the tilesets: $(ls -R "$cache")"
    [ -n "$(ls -d "$XDG_CACHE_HOME"/veldrune-tiled/forest-*)" ] || fail "no cache folder for forest"
    before=$(stat -c '%n %y' "$cache"/*.tsx "$cache"/*.png "$cache"/sprites/*)
    tiled_ok --export-map caves.vmp again.tmx
    [ "$(stat -c '%n %y' "$cache"/*.tsx "$cache"/*.png "$cache"/sprites/*)" = "$before" ] ||
        fail "opening again rewrote unchanged cache files"
    ;;

postcard)
    install_extension
    "$vmptool" render forest.vmp --postcard -o card.png || fail "vmptool render --postcard"
    tiled_ok --export-map forest.vmp level.tmx
    tiled_ok --export-map card.png card.tmx
    diff <(normalised level.tmx) <(normalised card.tmx) >"$T/diff" ||
        fail "the postcard opens as another map than its level: $(head -20 "$T/diff")"
    # Saved as a level, the map is the level the postcard carries.
    tiled_ok --export-map card.png back.vmp
    cmp -s back.vmp forest.vmp || fail "the postcard's map saves as another level"
    # A plain picture is refused, with vmptool's reason.
    "$vmptool" render forest.vmp -o plain.png || fail "vmptool render"
    tiled_run --export-map plain.png plain.tmx && fail "a picture without a level opened"
    grep -q "no level in it" "$T/tiled.out" || fail "no reason for the plain picture: $(cat "$T/tiled.out")"
    ;;

roundtrip)
    install_extension
    levels=(caves.vmp forest.vmp)
    for seed in 1 2 3 4 5 6 7 8; do
        gen_level "$seed" "random$seed.vmp"
        levels+=("random$seed.vmp")
    done
    gen_level 20 vornak.vmp 2
    levels+=(vornak.vmp)
    # Tile numbers past the tileset's 88 tiles.
    perl -e 'local $/; $_ = <STDIN>; my $w = unpack("s<", substr($_, 4, 2));
             for (my $i = 675; $i < length; $i += 3) { substr($_, $i, 1) = chr(88 + $i % 168) } print' \
        <forest.vmp >past.vmp
    levels+=(past.vmp)
    cp caves.vmp "my cave.vmp"
    levels+=("my cave.vmp")
    # Without a project (tilesets in the cache), then with one (the game's tilesets in tiled/).
    for setting in "no project" "project"; do
        [ "$setting" = "project" ] && "$vmptool" tiled-project >/dev/null
        for level in "${levels[@]}"; do
            tiled_ok --export-map "$level" out.tmx
            tiled_ok --export-map out.tmx back.vmp
            cmp "$level" back.vmp || fail "$level ($setting): TMX and back differs"
            # Opened and saved as Tiled's Save does, from the map read in.
            tiled_ok --export-map "$level" direct.vmp
            cmp "$level" direct.vmp || fail "$level ($setting): opened and saved differs"
            rm back.vmp direct.vmp
        done
    done
    grep -q 'source="[^"]*tiled/sprites.tsx"' out.tmx || fail "with the project, the map does not use tiled/"
    ;;

edit)
    install_extension
    tiled_ok --export-map caves.vmp caves.tmx
    cp caves.vmp before.vmp
    # Cells (0, 0) and (3, 2) repainted with tiles 1 and 40 (gids 2 and 41); the first enemy
    # (slot 0, a bat at 224, 70) moved 14 pixels right.
    perl -0pi -e '
        s{(<data encoding="csv">\n)(\d+)}{${1}2}
        or die "no cells";
        s{(<data encoding="csv">\n[^\n]*\n[^\n]*\n)((?:\d+,){3})\d+}{$1${2}41}
        or die "no row 2";
        s{(<object id="\d+" name="Bat" type="enemy" gid="\d+" x=")224(" y="70")}{${1}238$2}
        or die "no bat";
    ' caves.tmx
    tiled_ok --export-map caves.tmx caves.vmp
    perl -e 'local $/; $_ = <STDIN>; my $w = unpack("s<", substr($_, 4, 2));
             substr($_, 675, 1) = chr(1); substr($_, 675 + 2 * $w + 3, 1) = chr(40);
             substr($_, 14, 2) = pack("s<", 238); print' <before.vmp >want.vmp
    [ "$(cmp -l before.vmp want.vmp | wc -l)" = 3 ] || fail "the fixture changes other than three bytes"
    cmp caves.vmp want.vmp || fail "the saved level differs from the edit: $(cmp -l caves.vmp want.vmp | head)"
    ;;

refuse)
    install_extension
    tiled_ok --export-map caves.vmp caves.tmx
    cp caves.vmp before.vmp
    # Each broken map, and vmptool's own reason for it.
    for edit in 's{(<data encoding="csv">\n)\d+}{${1}2147483650}' 's{(<data encoding="csv">\n)\d+}{${1}0}'; do
        perl -0pe "$edit" caves.tmx >broken.tmx
        status=0
        "$vmptool" import broken.tmx -o direct.vmp 2>"$T/vmptool.err" || status=$?
        [ "$status" = 1 ] || fail "vmptool takes the broken map ($edit)"
        reason=$(sed -n '2p' "$T/vmptool.err" | sed 's/^ *//')
        [ -n "$reason" ] || fail "vmptool gives no reason: $(cat "$T/vmptool.err")"
        listing=$(ls)
        if tiled_run --export-map broken.tmx caves.vmp; then fail "Tiled saved a broken map ($edit)"; fi
        grep -qF "$reason" "$T/tiled.out" || fail "the reason '$reason' is not given: $(cat "$T/tiled.out")"
        grep -qF "caves.vmp cannot hold this map" "$T/tiled.out" || fail "no refusal: $(cat "$T/tiled.out")"
        cmp before.vmp caves.vmp || fail "the refused save changed the level"
        [ "$(ls)" = "$listing" ] || fail "the refused save left files: $(ls)"
    done
    # The level's tileset changed by hand: one line naming the property and why, not one a cell.
    perl -pe 's{(<property name="tileset" type="int" value=")3(")}{${1}1$2}' caves.tmx >retiled.tmx
    if tiled_run --export-map retiled.tmx caves.vmp; then fail "Tiled saved a map with another tileset"; fi
    grep -qF "map property tileset: 1, but the tiles are of tileset 'cave', the game's tileset 3" "$T/tiled.out" ||
        fail "no one-line refusal of the changed tileset: $(cat "$T/tiled.out")"
    [ "$(grep -c "cell (" "$T/tiled.out")" = 0 ] || fail "the changed tileset is refused cell by cell: $(head "$T/tiled.out")"
    cmp before.vmp caves.vmp || fail "the refused save changed the level"
    ;;

missing)
    install_extension
    where=$XDG_CONFIG_HOME/tiled/extensions/veldrune
    clean_path=$(path_without_vmptool "$T/bins")
    if PATH=$clean_path command -v vmptool >/dev/null; then fail "a vmptool is still on PATH"; fi
    # Found by the path the install recorded, on PATH before it, and by VMPTOOL.
    PATH=$clean_path tiled_ok --export-map caves.vmp recorded.tmx
    mkdir -p "$T/bin"
    printf '#!/bin/sh\necho on-path >>"%s"\nexec "%s" "$@"\n' "$T/path-used" "$vmptool" >"$T/bin/vmptool"
    chmod +x "$T/bin/vmptool"
    PATH=$T/bin:$clean_path tiled_ok --export-map caves.vmp path.tmx
    [ -s "$T/path-used" ] || fail "the vmptool on PATH was not the one run"
    # A build moved away: the recorded path no longer there, PATH still finds one.
    echo "$T/moved/vmptool" >"$where/vmptool.path"
    PATH=$T/bin:$clean_path tiled_ok --export-map caves.vmp moved.tmx
    VMPTOOL=$vmptool tiled_ok --export-map caves.vmp setting.tmx
    VMPTOOL=$vmptool tiled_ok --export-map setting.tmx setting.vmp
    cmp caves.vmp setting.vmp || fail "the level saved through VMPTOOL differs"
    # Nowhere: a clear error for opening and for saving, and nothing written.
    for args in "caves.vmp none.tmx" "setting.tmx none.vmp"; do
        # shellcheck disable=SC2086
        if PATH=$clean_path tiled_run --export-map $args; then fail "tiled $args worked without vmptool"; fi
        grep -qF "vmptool was not found" "$T/tiled.out" || fail "tiled $args: $(cat "$T/tiled.out")"
    done
    [ ! -e none.vmp ] || fail "a level was written without vmptool"
    if VMPTOOL=$T/nothing-here tiled_run --export-map caves.vmp none.tmx; then fail "a VMPTOOL that is not there"; fi
    grep -qF "VMPTOOL names $T/nothing-here, which does not exist" "$T/tiled.out" || fail "bad VMPTOOL: $(cat "$T/tiled.out")"
    ;;

links)
    # Links planted in the cache where opening and saving write: each is removed, none is
    # written through, and the level still opens and saves exactly.
    install_extension
    tiled_ok --export-map caves.vmp first.tmx
    cache=$(ls -d "$XDG_CACHE_HOME"/veldrune-tiled/caves-*)
    incoming=$(dirname "$cache")/.$(basename "$cache").incoming
    mkdir -p "$T/outside"
    for f in incoming map tileset; do echo "keep" >"$T/outside/$f"; done
    ln -s "$T/outside/incoming" "$incoming/caves.tmx"
    ln -s "$T/outside/tileset" "$incoming/cave.tsx"
    rm "$cache/cave.tsx"
    ln -s "$T/outside/tileset" "$cache/cave.tsx"
    rm -r "$cache/sprites"
    mkdir "$T/outside/sprites"
    ln -s "$T/outside/sprites" "$cache/sprites"
    tiled_ok --export-map caves.vmp again.tmx
    ln -sf "$T/outside/map" "$cache/caves.tmx"
    tiled_ok --export-map caves.vmp saved.vmp
    for f in incoming map tileset; do
        [ "$(cat "$T/outside/$f")" = "keep" ] || fail "written through the link to $f"
    done
    [ -z "$(ls "$T/outside/sprites")" ] || fail "sprites written through the link: $(ls "$T/outside/sprites")"
    [ ! -L "$cache/cave.tsx" ] && [ ! -L "$cache/sprites" ] && [ ! -L "$cache/caves.tmx" ] ||
        fail "a link is still in the cache: $(ls -l "$cache")"
    cmp caves.vmp saved.vmp || fail "the level saved past the links differs"
    # The whole .incoming folder a link.
    rm -r "$incoming"
    mkdir "$T/outside/incoming-folder"
    ln -s "$T/outside/incoming-folder" "$incoming"
    tiled_ok --export-map caves.vmp third.tmx
    [ -z "$(ls -A "$T/outside/incoming-folder")" ] || fail "exported through the .incoming link"
    ;;

subfolder)
    # The game folder is found up from the level, in any case, and a level in a subfolder
    # opens and saves exactly.
    install_extension
    mkdir -p levels/deep
    cp caves.vmp levels/deep/a1.vmp
    tiled_ok --export-map levels/deep/a1.vmp a1.tmx
    grep -q '<tileset firstgid="1" source="[^"]*cave.tsx"' a1.tmx || fail "a1 is not drawn with the cave tiles"
    tiled_ok --export-map levels/deep/a1.vmp levels/deep/a1-saved.vmp
    cmp caves.vmp levels/deep/a1-saved.vmp || fail "the level in a subfolder saved differs"
    tiled_ok --export-map a1.tmx levels/a1-back.vmp
    cmp caves.vmp levels/a1-back.vmp || fail "the map saved into a subfolder differs"
    mv graphics GRAPHICS
    mv data Data
    tiled_ok --export-map levels/deep/a1.vmp upper.vmp
    cmp caves.vmp upper.vmp || fail "game folders in capitals: the saved level differs"
    # No game folder anywhere up: the error says what was looked for.
    mkdir -p "$T/lone"
    cp caves.vmp "$T/lone/"
    if tiled_run --export-map "$T/lone/caves.vmp" lone.tmx; then fail "a level without a game folder opened"; fi
    for said in "veldrune.tiled-project" "holds both graphics and data" "$T/lone"; do
        grep -qF "$said" "$T/tiled.out" || fail "the error does not say '$said': $(cat "$T/tiled.out")"
    done
    ;;

project)
    # The project: the game's types and the level format, and what the designer adds kept.
    "$vmptool" tiled-project --game . >"$T/project.out" || fail "tiled-project: $(cat "$T/project.out")"
    [ -f veldrune.tiled-project ] || fail "no project written: $(cat "$T/project.out")"
    [ -f tiled/extensions/veldrune/veldrune-level.js ] || fail "no extension in the project: $(ls -R tiled)"
    [ "$(cat tiled/extensions/veldrune/vmptool.path)" = "$vmptool" ] || fail "the project's vmptool.path"
    for f in wood.tsx wood.png cave.tsx cave.png sprites.tsx sprites/hero.png sprites/boss1.png; do
        [ -f "tiled/$f" ] || fail "tiled-project did not write tiled/$f: $(ls -R tiled)"
    done
    # project_field EXPRESSION: a Perl expression over the project $p, printed.
    project_field() { perl -MJSON::PP -e 'local $/; my $p = decode_json(<STDIN>); print eval($ARGV[0]), "\n"' "$1" <veldrune.tiled-project; }
    types='join(",", map { "$_->{id}:$_->{name}:$_->{type}" } @{$p->{propertyTypes}})'
    [ "$(project_field "$types")" = "1:EnemyKind:enum,2:enemy:class,3:level:class" ] ||
        fail "the types: $(project_field "$types")"
    kinds='join(",", @{(grep { $_->{name} eq "EnemyKind" } @{$p->{propertyTypes}})[0]->{values}})'
    [ "$(project_field "$kinds")" = "Zombie,Bat,Bear,Fishman,Tentacel,Snake,Boss1" ] || fail "the kinds: $(project_field "$kinds")"
    # The designer's own type, folder and command, and a kind list spoilt by hand.
    perl -MJSON::PP -e 'local $/; my $p = decode_json(<STDIN>); push @{$p->{propertyTypes}}, {id => 7, name => "Door", type => "class", members => []};
        push @{$p->{folders}}, "../shared"; $p->{commands} = [{name => "mine"}];
        $_->{values} = ["Nobody"] for grep { $_->{name} eq "EnemyKind" } @{$p->{propertyTypes}};
        print JSON::PP->new->pretty->canonical->encode($p)' <veldrune.tiled-project >"$T/edited"
    mv "$T/edited" veldrune.tiled-project
    "$vmptool" tiled-project >"$T/project.out" || fail "tiled-project again: $(cat "$T/project.out")"
    [ "$(project_field "$types")" = "1:EnemyKind:enum,2:enemy:class,3:level:class,7:Door:class" ] ||
        fail "the types again: $(project_field "$types")"
    [ "$(project_field "$kinds")" = "Zombie,Bat,Bear,Fishman,Tentacel,Snake,Boss1" ] || fail "the kinds again: $(project_field "$kinds")"
    [ "$(project_field 'join(",", @{$p->{folders}}) . " " . $p->{commands}[0]{name}')" = ".,../shared mine" ] ||
        fail "the designer's folders and commands: $(cat veldrune.tiled-project)"
    # A file that is no project is left as it is.
    echo "not json" >"$T/broken"
    cp "$T/broken" veldrune.tiled-project
    status=0
    "$vmptool" tiled-project 2>"$T/project.err" || status=$?
    [ "$status" = 1 ] && grep -qF "is not a Tiled project" "$T/project.err" || fail "a broken project: $status $(cat "$T/project.err")"
    cmp "$T/broken" veldrune.tiled-project || fail "a broken project was overwritten"
    status=0
    "$vmptool" tiled-project --game "$T/none" 2>"$T/project.err" || status=$?
    [ "$status" = 1 ] && grep -qF "$T/none is not a folder" "$T/project.err" || fail "no game folder: $status $(cat "$T/project.err")"
    ;;

tilesets)
    # With a project, maps refer to the game's tilesets in tiled/, which keep what the designer
    # adds: a tile property, a terrain (wang) set, a sprite's collision shape.
    install_extension
    "$vmptool" tiled-project >/dev/null
    "$vmptool" export caves.vmp -o maps/caves.tmx || fail "export with a project"
    grep -q '<tileset firstgid="1" source="../tiled/cave.tsx"' maps/caves.tmx || fail "the map does not use tiled/cave.tsx"
    grep -q 'source="../tiled/sprites.tsx"' maps/caves.tmx || fail "the map does not use tiled/sprites.tsx"
    [ -f tiled/cave.png ] && [ -f tiled/sprites/hero.png ] && [ ! -e maps/cave.tsx ] || fail "the tilesets: $(ls -R tiled maps)"
    perl -0pi -e 's{</tileset>}{ <tile id="5">\n  <properties>\n   <property name="solid" type="bool" value="true"/>\n  </properties>\n </tile>\n <wangsets>\n  <wangset name="ground" type="corner" tile="-1">\n   <wangcolor name="rock" color="#ff0000" tile="-1" probability="1"/>\n   <wangtile tileid="5" wangid="0,1,0,1,0,1,0,1"/>\n  </wangset>\n </wangsets>\n</tileset>} or die' tiled/cave.tsx
    perl -0pi -e 's{(<tile id="2"[^>]*>\n  <image [^>]*/>\n)}{$1  <objectgroup draworder="index" id="2">\n   <object id="1" x="2" y="3" width="10" height="12"/>\n  </objectgroup>\n} or die' tiled/sprites.tsx
    cp tiled/cave.tsx "$T/cave.tsx"
    cp tiled/sprites.tsx "$T/sprites.tsx"
    before=$(stat -c '%n %y' tiled/*.tsx tiled/*.png tiled/sprites/*)
    "$vmptool" export caves.vmp -o maps/caves.tmx || fail "export again"
    tiled_ok --export-map caves.vmp through.vmp
    cmp caves.vmp through.vmp || fail "opened and saved through the extension with the project, the level differs"
    [ "$(stat -c '%n %y' tiled/*.tsx tiled/*.png tiled/sprites/*)" = "$before" ] || fail "unchanged art rewrote the game's tilesets"
    # Tiled itself sees the additions in the map the extension opens.
    tiled_ok --export-map --embed-tilesets caves.vmp embedded.tmx
    for said in 'wangset name="ground"' 'name="solid"' '<object id="1" x="2" y="3" width="10" height="12"/>'; do
        grep -qF "$said" embedded.tmx || fail "Tiled does not see '$said' in the opened map"
    done
    # The game's art changes (and a tile count spoilt by hand): the image and the count are
    # brought up to date, the rest stays.
    perl -pi -e 's/^/\x01/ if $. == 1' graphics/cave.til
    perl -pi -e 's/tilecount="66"/tilecount="60"/' tiled/cave.tsx
    cp tiled/cave.png "$T/cave.png"
    "$vmptool" export caves.vmp -o maps/caves.tmx || fail "export after the art changed"
    ! cmp -s tiled/cave.png "$T/cave.png" || fail "the changed art did not reach tiled/cave.png"
    grep -q 'tilecount="66"' tiled/cave.tsx || fail "the tile count was not mended: $(head -3 tiled/cave.tsx)"
    for said in 'wangset name="ground"' 'name="solid"' 'wangtile tileid="5"'; do
        grep -qF "$said" tiled/cave.tsx || fail "the art's change lost '$said': $(cat tiled/cave.tsx)"
    done
    cmp tiled/sprites.tsx "$T/sprites.tsx" || fail "the sprites tileset changed with the cave art"
    tiled_ok --export-map caves.vmp again.vmp
    cmp caves.vmp again.vmp || fail "after the art changed, the level opened and saved differs"
    # Tile numbers past the tileset's tiles: the game's tileset of every such number.
    perl -e 'local $/; $_ = <STDIN>; substr($_, 675, 3) = chr(88) . chr(200) . chr(255); print' <forest.vmp >past.vmp
    "$vmptool" export past.vmp -o maps/past.tmx || fail "export of a level with numbers past the tiles"
    grep -q 'source="../tiled/wood-numbers.tsx"' maps/past.tmx && [ ! -e maps/past-numbers.tsx ] ||
        fail "the numbers past the tiles are not the game's tileset: $(grep '<tileset' maps/past.tmx)"
    grep -q 'tilecount="168"' tiled/wood-numbers.tsx || fail "wood-numbers.tsx: $(head -3 tiled/wood-numbers.tsx)"
    tiled_ok --export-map maps/past.tmx past-back.vmp
    cmp past.vmp past-back.vmp || fail "a level with numbers past the tiles, through the game's tilesets, differs"
    # A kept tileset that is not one: refused by name, left as it was.
    echo "not a tileset" >tiled/cave.tsx
    status=0
    "$vmptool" export caves.vmp -o maps/caves.tmx 2>"$T/export.err" || status=$?
    [ "$status" = 1 ] && grep -qF "tiled/cave.tsx is not a tileset" "$T/export.err" || fail "a broken tileset: $status $(cat "$T/export.err")"
    [ "$(cat tiled/cave.tsx)" = "not a tileset" ] || fail "the broken tileset was overwritten"
    ;;

*)
    fail "no case $case_name"
    ;;
esac
echo "ok: $case_name"
