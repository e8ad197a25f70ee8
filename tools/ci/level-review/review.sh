#!/usr/bin/env bash
# Level review for a pull or merge request: for every level (.vmp, any case) changed between the
# request's base and HEAD, vmptool check on it (as annotations on GitHub), pictures of it before
# and after, diff's picture and page, and a summary in Markdown with diff's lines and the
# pictures. It needs git and vmptool only, and no display. Run it from inside the repository.
#
# The base is, in this order: VMP_REVIEW_BASE; GitLab's CI_MERGE_REQUEST_DIFF_BASE_SHA; the
# merge base of HEAD and GitHub's GITHUB_BASE_REF (as origin/NAME, else NAME); GitLab's
# CI_COMMIT_BEFORE_SHA on a push; else HEAD's first parent.
# Also read: VMPTOOL (the program, by default vmptool on PATH), VMP_REVIEW_OUT (the folder for
# the summary and the pictures, by default level-review), GITHUB_STEP_SUMMARY (the summary is
# added to it), GITHUB_ACTIONS (annotations), CI_JOB_URL (links to the pictures in GitLab's
# artifacts).
# Exit status: 0 reviewed, no errors; 1 check found errors in a changed level; 2 trouble (no git
# repository, no base, no vmptool).
set -uo pipefail

say() { printf 'level-review: %s\n' "$*" >&2; }
trouble() {
  say "$*"
  exit 2
}

vmptool=${VMPTOOL:-vmptool}
command -v -- "$vmptool" >/dev/null 2>&1 || trouble "no vmptool: put it on PATH or name it in VMPTOOL"
top=$(git rev-parse --show-toplevel 2>/dev/null) || trouble "not inside a git repository"
cd "$top" || trouble "cannot enter the repository"

# A commit named by the host, as data: never an option, and it must be a commit.
commit_of() {
  [ -n "$1" ] || return 1
  git rev-parse --verify --quiet --end-of-options "$1^{commit}" 2>/dev/null
}

base=""
if [ -n "${VMP_REVIEW_BASE:-}" ]; then
  base=$(commit_of "$VMP_REVIEW_BASE") || trouble "VMP_REVIEW_BASE names no commit: $VMP_REVIEW_BASE"
elif [ -n "${CI_MERGE_REQUEST_DIFF_BASE_SHA:-}" ]; then
  base=$(commit_of "$CI_MERGE_REQUEST_DIFF_BASE_SHA") ||
    trouble "the merge request's base $CI_MERGE_REQUEST_DIFF_BASE_SHA is not in the clone (fetch more history: GIT_DEPTH 0)"
elif [ -n "${GITHUB_BASE_REF:-}" ]; then
  target=$(commit_of "refs/remotes/origin/$GITHUB_BASE_REF") || target=$(commit_of "$GITHUB_BASE_REF") ||
    trouble "the base branch $GITHUB_BASE_REF is not in the clone (check out with fetch-depth: 0)"
  base=$(git merge-base "$target" HEAD) || trouble "no common commit of HEAD and $GITHUB_BASE_REF"
elif [ -n "${CI_COMMIT_BEFORE_SHA:-}" ] && [ "${CI_COMMIT_BEFORE_SHA//0/}" != "" ]; then
  base=$(commit_of "$CI_COMMIT_BEFORE_SHA") || trouble "the commit before the push is not in the clone"
else
  base=$(commit_of "HEAD~1") || trouble "HEAD has no parent to compare with (set VMP_REVIEW_BASE)"
fi
head=$(commit_of HEAD) || trouble "no HEAD commit"

out=${VMP_REVIEW_OUT:-level-review}
mkdir -p -- "$out" || trouble "cannot make $out"
out=$(cd -- "$out" && pwd) || trouble "cannot enter $out"
work=$(mktemp -d) || trouble "cannot make a temporary folder"
trap 'rm -rf -- "$work"' EXIT
summary="$out/summary.md"

# Text for Markdown that may hold HTML: a file's name can hold anything.
html() {
  printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'
}
# A picture in the summary: a link into GitLab's artifacts where the job has a URL, else the
# file beside the summary.
picture() {
  local file=$1 alt=$2
  if [ -n "${CI_JOB_URL:-}" ] && [ -n "${CI_PROJECT_DIR:-}" ] && [[ $out == "$CI_PROJECT_DIR"/* ]]; then
    printf '<img alt="%s" src="%s/artifacts/raw/%s/%s">' "$alt" "$CI_JOB_URL" "${out#"$CI_PROJECT_DIR"/}" "$file"
  else
    printf '<img alt="%s" src="%s">' "$alt" "$file"
  fi
}

# The changed levels, their names as git has them, NUL-separated so that any name works.
statuses=()
paths=()
while IFS= read -r -d '' status && IFS= read -r -d '' path; do
  statuses+=("$status")
  paths+=("$path")
done < <(git -c core.quotepath=off diff -z --name-status --no-renames --diff-filter=AMD "$base" "$head" -- \
  ':(glob,icase)**/*.vmp')

{
  printf '## Levels changed\n\n'
  printf 'From <code>%s</code> to <code>%s</code>: %d level(s).\n\n' "$(git rev-parse --short "$base")" \
    "$(git rev-parse --short "$head")" "${#paths[@]}"
} >"$summary"

failed=0
checked=()
for i in "${!paths[@]}"; do
  path=${paths[$i]}
  status=${statuses[$i]}
  n=$(printf '%03d' $((i + 1)))
  folder=$(dirname -- "$path")
  before="$work/$n-before.vmp"
  after="$work/$n-after.vmp"
  : >"$before"
  : >"$after"
  [ "$status" = A ] || git cat-file blob "$base:$path" >"$before" 2>/dev/null
  [ "$status" = D ] || git cat-file blob "$head:$path" >"$after" 2>/dev/null
  case $status in
    A) what="added" ;;
    D) what="removed" ;;
    *) what="changed" ;;
  esac
  {
    printf '### %s. <code>%s</code> (%s)\n\n' "$((i + 1))" "$(html "$path")" "$what"
  } >>"$summary"

  # Each version drawn with the game folder the level lies in, in the checked-out tree.
  shown=()
  if [ "$status" != A ] && "$vmptool" render "$before" -o "$out/$n-before.png" --game "$folder" >"$work/log" 2>&1; then
    shown+=("$(picture "$n-before.png" before)")
  fi
  if [ "$status" != D ] && "$vmptool" render "$after" -o "$out/$n-after.png" --game "$folder" >"$work/log" 2>&1; then
    shown+=("$(picture "$n-after.png" after)")
  fi
  lines=""
  if [ "$status" = M ]; then
    "$vmptool" diff "$before" "$after" --png "$out/$n-diff.png" --html "$out/$n.html" --game "$folder" \
      >"$work/diff" 2>"$work/log"
    if [ $? -le 1 ]; then
      lines=$(cat "$work/diff")
      shown+=("$(picture "$n-diff.png" "changes marked")")
    else
      lines="(vmptool diff could not compare them: $(cat "$work/log"))"
    fi
  fi
  {
    if [ -n "$lines" ]; then
      printf '<pre>\n%s\n</pre>\n\n' "$(html "$lines")"
    fi
    if [ "${#shown[@]}" -gt 0 ]; then
      printf '%s\n' "${shown[@]}"
      printf '\n'
      [ -f "$out/$n.html" ] && printf 'Before and after on one page, with a slider: <code>%s.html</code>\n\n' "$n"
    else
      [ "$status" = D ] || printf 'No pictures: %s\n\n' "$(html "$(tail -n 1 "$work/log" 2>/dev/null)")"
    fi
  } >>"$summary"
  [ "$status" = D ] || checked+=("$path")
done

# check on the levels as they are now, with the game folder each lies in.
if [ "${#checked[@]}" -gt 0 ]; then
  format=text
  [ "${GITHUB_ACTIONS:-}" = true ] && format=github
  "$vmptool" check --format "$format" -- "${checked[@]}" >"$work/check" 2>&1
  status=$?
  cat "$work/check"
  [ "$status" -eq 0 ] || failed=1
  # The summary gets the lines, not the workflow commands.
  "$vmptool" check -- "${checked[@]}" >"$work/check" 2>&1
  printf '### vmptool check\n\n<pre>\n%s\n</pre>\n' "$(html "$(cat "$work/check")")" >>"$summary"
fi

if [ -n "${GITHUB_STEP_SUMMARY:-}" ]; then
  if [ -n "${GITHUB_ACTIONS:-}" ]; then
    # A job summary shows no files of its own: the pictures are in the artifact.
    sed -e 's|<img alt="\([^"]*\)" src="\([^"]*\)">|\1: <code>\2</code> (in the artifact)|' "$summary" \
      >>"$GITHUB_STEP_SUMMARY"
  else
    cat "$summary" >>"$GITHUB_STEP_SUMMARY"
  fi
fi
say "${#paths[@]} level(s) reviewed; the summary and the pictures are in $out"
exit "$failed"
