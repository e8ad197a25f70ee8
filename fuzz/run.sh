#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer:
# the `fuzz` preset) and runs each one from its corpus, all at once, for FUZZ_SECONDS (default
# 60) seconds.
#
#   fuzz/run.sh                     every target
#   fuzz/run.sh mapfile textread    only these
#   FUZZ_SECONDS=3600 fuzz/run.sh   longer
#   FUZZ_BUILD=DIR fuzz/run.sh      build in DIR instead of build-fuzz
#
# The corpus each target grows is kept in build-fuzz/fuzz/corpus/TARGET, so later runs go on
# from it. A finding stops its target, leaves the input in build-fuzz/fuzz/findings/TARGET and
# makes the script fail; copy that input into fuzz/regressions/TARGET once it is mended, and
# every build replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
# Absolute paths: a target may change its working folder (the game data target does).
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(mapfile blit box textread gamedata tiledimport artimport)

# The fuzz preset names clang and clang++, found on PATH.
if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: no clang++ on PATH (libFuzzer needs clang; ./setup.sh test installs it)" >&2
  exit 1
fi
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzz_all
# The sanitizers stop on a float converted to an integer it does not fit, as on any finding.
if ! ctest --test-dir "$build" -R '^sanitizer[.]' --output-on-failure >"$build/sanitizer_probe.log" 2>&1; then
  echo "fuzz/run.sh: the fuzz build's sanitizers do not stop on float-to-integer overflow" >&2
  cat "$build/sanitizer_probe.log" >&2
  exit 1
fi

# Largest inputs worth trying: a map file of the largest level, a game folder's changes, a Tiled
# map a little larger than our export of the demo levels, a picture or palette a little larger
# than our exports of the demo game's art.
declare -A max_len=([mapfile]=33442 [blit]=512 [box]=64 [textread]=256 [gamedata]=8192 [tiledimport]=262144
  [artimport]=8192)

work="$build/fuzz"
# The files the targets write in every run go to a memory file system when there is one.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/vorn-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/findings/$t" "$work/logs"
  inputs=("$work/corpus/$t" "$work/seeds/$t")
  [ -d "fuzz/regressions/$t" ] && inputs+=("$PWD/fuzz/regressions/$t")
  FUZZ_SCRATCH="$scratch/$t" ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -max_len="${max_len[$t]}" \
      -print_final_stats=1 -artifact_prefix="$work/findings/$t/" "${inputs[@]}" \
      >"$work/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FINDING; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$t.log" | tail -1)
  cov=$( (grep -o 'cov: [0-9]*' "$work/logs/$t.log" || true) | tail -1 | cut -d' ' -f2)
  ft=$( (grep -o 'ft: [0-9]*' "$work/logs/$t.log" || true) | tail -1 | cut -d' ' -f2)
  corpus=$(find "$work/corpus/$t" -type f | wc -l)
  printf '%-9s %-7s %9s runs  cov %5s  ft %6s  corpus %5s  (%s)\n' "$t" "$result" "${runs:-?}" "${cov:-?}" \
    "${ft:-?}" "$corpus" "$work/logs/$t.log"
  if [ "$result" = FINDING ]; then
    grep -m1 -E 'ERROR|fuzz check failed|runtime error' "$work/logs/$t.log" || true
    ls "$work/findings/$t" | sed 's/^/  finding: /'
  fi
done
exit $status
