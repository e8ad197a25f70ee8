# path_without_vmptool DIR: prints a PATH on which no vmptool is found but every other program
# of PATH still is. Each PATH folder that holds a vmptool (/usr/bin, with the package installed)
# stands in as a folder under DIR of links to all its programs but vmptool, so that Tiled,
# timeout and the rest stay where the test finds them.
path_without_vmptool() {
    local root=$1 dir n=0 out="" program
    local IFS=:
    for dir in $PATH; do
        [ -n "$dir" ] || continue
        if [ -x "$dir/vmptool" ]; then
            n=$((n + 1))
            mkdir -p "$root/path-$n"
            for program in "$dir"/*; do
                [ "${program##*/}" = vmptool ] || ln -sf "$program" "$root/path-$n/"
            done
            dir=$root/path-$n
        fi
        out=${out:+$out:}$dir
    done
    printf '%s\n' "$out"
}
