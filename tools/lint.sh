#!/usr/bin/env bash
# The C++ style, checked: clang-format (.clang-format) on every C++ source, then clang-tidy
# (.clang-tidy) on every source of a build's compilation database. Fails on any finding.
#
#   tools/lint.sh                    both; clang-tidy with build-clang's compile_commands.json
#   tools/lint.sh --build DIR        clang-tidy with DIR's compile_commands.json instead
#   tools/lint.sh --changed          clang-tidy only on the sources changed against the merge
#                                    base with main (every source when a header or a
#                                    .clang-tidy changed)
#   tools/lint.sh --format           formatting only
#   tools/lint.sh --tidy             clang-tidy only
#   tools/lint.sh --fix-format       reformat the sources in place instead of checking
#   tools/lint.sh ... DIR...         only the sources under these folders
#
# LINT_JOBS=N runs N clang-tidy processes at once (default: the number of processors).
# CLANG_FORMAT and CLANG_TIDY name other binaries than those on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-clang
mode=all
format_only=false
tidy_only=false
fix_format=false
folders=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --changed) mode=changed; shift ;;
    --format) format_only=true; shift ;;
    --tidy) tidy_only=true; shift ;;
    --fix-format) fix_format=true; format_only=true; shift ;;
    -*) echo "usage: tools/lint.sh [--build DIR] [--changed] [--format | --tidy | --fix-format] [DIR...]" >&2; exit 2 ;;
    *) folders+=("${1%/}"); shift ;;
  esac
done
clang_format=${CLANG_FORMAT:-clang-format}
clang_tidy=${CLANG_TIDY:-clang-tidy}
jobs=${LINT_JOBS:-$(nproc)}

# Our C++ sources: the tracked ones, or in a tree without git every one outside the build folders.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- '*.cpp' '*.h'
  else
    find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort
  fi
}
mapfile -t files < <(if [ ${#folders[@]} -gt 0 ]; then sources | grep -E "^($(IFS='|'; echo "${folders[*]}"))/"; else sources; fi)

if $fix_format; then
  printf '%s\n' "${files[@]}" | xargs -r "$clang_format" -i
  exit 0
fi
if ! $tidy_only; then
  if ! printf '%s\n' "${files[@]}" | xargs -r "$clang_format" --dry-run -Werror; then
    echo "lint: formatting differs from .clang-format (tools/lint.sh --fix-format reformats)" >&2
    exit 1
  fi
  echo "lint: formatting ok (${#files[@]} files)"
  $format_only && exit 0
fi

db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
  echo "lint: no $db (configure that build first, e.g. cmake --preset clang)" >&2
  exit 1
fi
# The database's sources that are ours, in the order of the tree.
declare -A in_db
while IFS= read -r f; do in_db[$f]=1; done < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db")
units=()
for f in "${files[@]}"; do
  [[ $f == *.cpp ]] && [ -n "${in_db[$PWD/$f]:-}" ] && units+=("$f")
done
if [ "$mode" = changed ]; then
  base=$(git merge-base HEAD main)
  mapfile -t changed < <({
    git diff --name-only "$base" -- '*.cpp' '*.h' '*.clang-tidy'
    git ls-files --others --exclude-standard -- '*.cpp' '*.h' '*.clang-tidy'
  } | sort -u)
  if ! printf '%s\n' "${changed[@]}" | grep -q -E '\.h$|\.clang-tidy$'; then
    declare -A is_changed
    for f in "${changed[@]}"; do is_changed[$f]=1; done
    picked=()
    for f in "${units[@]}"; do [ -n "${is_changed[$f]:-}" ] && picked+=("$f"); done
    units=("${picked[@]}")
  fi
fi
if [ ${#units[@]} -eq 0 ]; then
  echo "lint: no sources for clang-tidy"
  exit 0
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# A source built into several targets (the fuzz replayer) is checked once, with its first
# compile command: clang-tidy would check it once for each.
awk '
  /^\{$/ { block = ""; file = ""; inside = 1; next }
  inside && /^\},?$/ {
    inside = 0
    if (!(file in seen)) { seen[file] = 1; blocks[n++] = block }
    next
  }
  inside { block = block $0 "\n"; if ($0 ~ /^ *"file": /) { file = $0; sub(/,$/, "", file) } }
  END {
    print "["
    for (i = 0; i < n; i++) printf "{\n%s}%s\n", blocks[i], (i < n - 1 ? "," : "")
    print "]"
  }' "$db" >"$logs/compile_commands.json"
export clang_tidy logs
tidy_one() {
  local log="$logs/${1//\//_}.log"
  "$clang_tidy" -p "$logs" --quiet --warnings-as-errors='*' "$1" >"$log" 2>&1 || echo "$1" >>"$logs/failed"
}
export -f tidy_one
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy_one "$1"' _ {}
if [ -f "$logs/failed" ]; then
  sort "$logs/failed" | while IFS= read -r f; do
    grep -v -E '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?(generated|treated as errors?)\.?$' \
      "$logs/${f//\//_}.log" || true
  done
  echo "lint: clang-tidy found problems in $(wc -l <"$logs/failed") of ${#units[@]} sources" >&2
  exit 1
fi
echo "lint: clang-tidy ok (${#units[@]} sources)"
