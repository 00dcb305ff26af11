#!/usr/bin/env bash
# Shows what a change does to the pictures: builds the program at two commits, draws the gallery
# and the sample (pictures and layout dumps) with each, and compares every file byte for byte.
#   scripts/compare-gallery.sh BEFORE AFTER
# BEFORE and AFTER are commits (anything git rev-parse takes); AFTER may be "." for the working
# tree as it is, uncommitted changes included. Lists every file that differs or exists on one side
# only, and exits 0 when all are identical, 1 when some differ, 2 on an error.
# The builds go to COMPARE_DIR (default: a new temporary folder), which is kept for inspection:
#   COMPARE_DIR/<side>/source    the checkout of that commit, built in its build/default
#   COMPARE_DIR/<side>/output    what it drew
# Remove a checkout with `git worktree remove COMPARE_DIR/<side>/source`.
set -euo pipefail

before=${1:?usage: scripts/compare-gallery.sh BEFORE AFTER}
after=${2:?usage: scripts/compare-gallery.sh BEFORE AFTER}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
work=${COMPARE_DIR:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)

declare -A source_of

# Checks out `commit` into side/source (a detached worktree of its own); "." is the working tree
# itself, used in place and never checked out or removed.
checkout() {
  local side=$1 commit=$2 source="$work/$1/source"
  mkdir -p "$work/$side"
  if [ "$commit" = "." ]; then
    source_of[$side]=$repo
    return
  fi
  source_of[$side]=$source
  local sha
  sha=$(git -C "$repo" rev-parse --verify "$commit^{commit}") || exit 2
  # Only a folder this script made is reused or replaced: never a link or another checkout.
  if [ -L "$source" ]; then
    rm -f "$source"
  elif [ -d "$source" ]; then
    if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" != "$source" ]; then
      echo "compare-gallery: $source is not a checkout made by this script" >&2
      exit 2
    fi
    [ "$(git -C "$source" rev-parse HEAD)" = "$sha" ] && return
    git -C "$repo" worktree remove --force "$source"
  fi
  git -C "$repo" worktree prune
  git -C "$repo" worktree add --detach --quiet "$source" "$sha"
}

# Builds the program of one side and draws with it.
draw() {
  local side=$1 source=${source_of[$1]} output="$work/$1/output"
  # In the checkout's build/default, as the default preset puts it, so that a compiler cache
  # sees the same relative paths as in the repository's own build.
  local build="$source/build/default"
  [ -f "$build/build.ninja" ] || cmake -S "$source" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  echo "compare-gallery: building $side" >&2
  cmake --build "$build" -j2 --target tirelo-widgets >/dev/null
  local program="$build/src/app/tirelo-widgets"

  rm -rf "$output"
  mkdir -p "$output"
  "$program" gallery --out "$output/gallery" >/dev/null
  local request
  for request in snapshot placeholder; do
    "$program" render --request "$request" --dump-layout --out "$output/$request" >/dev/null
  done
  "$program" render --request snapshot --scale 1 --out "$output/snapshot-1x" >/dev/null
  "$program" render --request snapshot --scale 3 --out "$output/snapshot-3x" >/dev/null
  "$program" render --request snapshot --format svg --out "$output/snapshot-svg" >/dev/null
}

checkout before "$before"
checkout after "$after"
draw before
draw after

status=0
while IFS= read -r file; do
  a="$work/before/output/$file" b="$work/after/output/$file"
  if [ ! -e "$a" ]; then
    echo "only after:  $file"
    status=1
  elif [ ! -e "$b" ]; then
    echo "only before: $file"
    status=1
  elif ! cmp -s "$a" "$b"; then
    echo "differs:     $file"
    status=1
  fi
done < <( (cd "$work/before/output" && find . -type f; cd "$work/after/output" && find . -type f) \
  | sed 's|^\./||' | sort -u)

count=$(cd "$work/after/output" && find . -type f | wc -l)
if [ $status -eq 0 ]; then
  echo "compare-gallery: all $count files identical ($before → $after); outputs in $work"
else
  echo "compare-gallery: differences listed above ($before → $after); outputs in $work"
fi
exit $status
