#!/usr/bin/env bash
# The level review script of tools/ci run as the hosts run it: in a temporary repository with a
# base branch and a branch of two commits on it, with the variables GitHub Actions and GitLab CI
# set, it writes the summary, the pictures and the pages, annotations on GitHub, and fails for a
# level check finds errors in.
# Usage: level_review_test.sh REVIEW_SCRIPT VMPTOOL GAME_FOLDER
set -uo pipefail
script=$(realpath -- "$1") vmptool=$(realpath -- "$2") game=$(realpath -- "$3")
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf -- "$tmp"' EXIT
fails=0
fail() {
  echo "FAIL: $*" >&2
  fails=$((fails + 1))
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 has: $2"; }

export HOME=$tmp/home GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=Designer GIT_AUTHOR_EMAIL=d@example.org \
  GIT_COMMITTER_NAME=Designer GIT_COMMITTER_EMAIL=d@example.org
unset GITHUB_ACTIONS GITHUB_BASE_REF GITHUB_STEP_SUMMARY CI_MERGE_REQUEST_DIFF_BASE_SHA CI_JOB_URL \
  CI_PROJECT_DIR CI_COMMIT_BEFORE_SHA VMP_REVIEW_BASE VMP_REVIEW_OUT
mkdir -p "$HOME"
repo=$tmp/levels
mkdir -p "$repo"
cp -r "$game"/. "$repo"/
cd "$repo" || exit 1
git init -q -b main . && git add -A && git commit -qm "the game" || exit 1
base=$(git rev-parse HEAD)
git checkout -q -b feature
# One commit paints cells of forest.vmp and adds a level with a space in its name; the next adds
# a level whose enemy count is wrong.
python3 - <<'PY'
b = bytearray(open('forest.vmp', 'rb').read())
w = b[4] | b[5] << 8
for x in range(3, 6):
    b[675 + 2 * w + x] = 7
open('forest.vmp', 'wb').write(b)
open('new hall.vmp', 'wb').write(open('caves.vmp', 'rb').read())
PY
git add -A && git commit -qm "forest painted, a hall" || exit 1
python3 -c "
b = bytearray(open('caves.vmp', 'rb').read()); b[8] = 29
open('BAD.VMP', 'wb').write(b)"
git add -A && git commit -qm "a bad level" || exit 1

# GitHub Actions on a pull request into main.
summary=$tmp/github-summary.md
: >"$summary"
GITHUB_ACTIONS=true GITHUB_BASE_REF=main GITHUB_STEP_SUMMARY=$summary VMPTOOL=$vmptool \
  bash "$script" >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 1 ] || fail "GitHub: status $status, not 1 for the bad level: $(cat "$tmp/err")"
has "$tmp/out" "::error file=BAD.VMP"
out=$repo/level-review
for f in 001-after.png 002-before.png 002-after.png 002-diff.png 002.html 003-after.png summary.md; do
  [ -s "$out/$f" ] || fail "GitHub: no $f in $(ls "$out")"
done
[ ! -e "$out/001-before.png" ] || fail "an added level has no before"
has "$out/summary.md" "3 level(s)."
has "$out/summary.md" "### 1. <code>BAD.VMP</code> (added)"
has "$out/summary.md" "### 2. <code>forest.vmp</code> (changed)"
has "$out/summary.md" "### 3. <code>new hall.vmp</code> (added)"
has "$out/summary.md" "cells 3-4, row 2: 0 -&gt; 7"
has "$out/summary.md" '<img alt="changes marked" src="002-diff.png">'
has "$out/summary.md" "BAD.VMP:8: error:"
has "$summary" "### 2. <code>forest.vmp</code> (changed)"
has "$summary" "changes marked: <code>002-diff.png</code> (in the artifact)"
lacks "$summary" "::error"
# The pictures are the levels as render draws them.
"$vmptool" render forest.vmp -o "$tmp/forest.png" >/dev/null 2>&1
cmp -s "$tmp/forest.png" "$out/002-after.png" || fail "002-after.png is not forest.vmp as render draws it"
git show "$base:forest.vmp" >"$tmp/old.vmp"
"$vmptool" render "$tmp/old.vmp" -o "$tmp/old.png" --game . >/dev/null 2>&1
cmp -s "$tmp/old.png" "$out/002-before.png" || fail "002-before.png is not the base's forest.vmp"
rm -rf "$out"

# GitLab CI on a merge request whose base is the first commit: links into the job's artifacts.
git rm -q BAD.VMP && git commit -qm "no bad level" || exit 1
CI_MERGE_REQUEST_DIFF_BASE_SHA=$base CI_JOB_URL=https://gitlab.example.org/levels/-/jobs/7 CI_PROJECT_DIR=$repo \
  VMPTOOL=$vmptool bash "$script" >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 0 ] || fail "GitLab: status $status: $(cat "$tmp/err")"
has "$out/summary.md" "2 level(s)."
has "$out/summary.md" '<img alt="before" src="https://gitlab.example.org/levels/-/jobs/7/artifacts/raw/level-review/001-before.png">'
lacks "$tmp/out" "::error"
rm -rf "$out"

# Only the last commit, as on a push: a level removed; the summary says so and draws no after.
CI_COMMIT_BEFORE_SHA=$(git rev-parse HEAD~1) VMP_REVIEW_OUT=$tmp/push VMPTOOL=$vmptool bash "$script" \
  >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 0 ] || fail "push: status $status: $(cat "$tmp/err")"
has "$tmp/push/summary.md" "### 1. <code>BAD.VMP</code> (removed)"
[ -s "$tmp/push/001-before.png" ] || fail "push: no before picture of the removed level"

# Trouble: a base that is not in the clone, a base that would be an option, no vmptool.
GITHUB_BASE_REF=nosuch VMPTOOL=$vmptool bash "$script" >/dev/null 2>"$tmp/err"
[ $? -eq 2 ] || fail "an unknown base branch is not trouble"
has "$tmp/err" "the base branch nosuch is not in the clone"
VMP_REVIEW_BASE=--output=$tmp/x VMPTOOL=$vmptool bash "$script" >/dev/null 2>"$tmp/err"
[ $? -eq 2 ] || fail "an option for a base is not trouble"
[ ! -e "$tmp/x" ] || fail "the base was taken as an option"
VMPTOOL=$tmp/none bash "$script" >/dev/null 2>"$tmp/err"
[ $? -eq 2 ] || fail "no vmptool is not trouble"
has "$tmp/err" "no vmptool"

[ "$fails" -eq 0 ] && echo "level review: all passed"
exit $((fails > 0))
