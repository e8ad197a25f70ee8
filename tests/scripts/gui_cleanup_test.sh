#!/usr/bin/env bash
# The GUI helpers' cleanup ends the program and the X server and removes the temporary folder
# also in a script that runs under `set -e` and leaves with the program still running, where
# waiting for a killed process reports a failure. Stand-in processes, so no X server is needed;
# they hold none of the test's output open, so one left running fails the test, not its runner.
# Usage: gui_cleanup_test.sh LIB_SH
set -uo pipefail
lib=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT

for mode in "set -euo pipefail" "set -uo pipefail"; do
    bash -c "$mode"'
        source "$1"
        sleep "300.$3" >/dev/null 2>&1 & GUI_PID=$!
        sleep "301.$3" >/dev/null 2>&1 & GUI_XVFB_PID=$!
        echo "$GUI_PID $GUI_XVFB_PID $GUI_TMP" >"$2"
        exit 0' cleanup "$lib" "$out" "$$"
    status=$?
    read -r program xvfb folder <"$out"
    left=()
    # Looked for by their unique arguments, so a number the system has given to a new process
    # since is not taken for one of them.
    for pid in "$program" "$xvfb"; do
        if { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q "sleep 30[01]\.$$ "; then
            kill "$pid"
            left+=("$pid")
        fi
    done
    if [ -e "$folder" ]; then
        rm -rf "$folder"
        fail "$mode: $folder is left behind"
    fi
    [ ${#left[@]} -eq 0 ] || fail "$mode: processes ${left[*]} still ran after the cleanup"
    [ "$status" -eq 0 ] || fail "$mode: the script's end failed with status $status"
done
echo "the GUI cleanup leaves nothing behind"
