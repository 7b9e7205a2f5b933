#!/usr/bin/env bash
# The README test in a tree as a release tarball has it: no .git (as `git
# archive` makes it), and here no .ci/ either (a distribution's tarball may
# leave it out). It runs every check that needs neither, and skips, saying
# so, only the comparisons with CI's script and the clean git status.
# Usage: readme_tarball_test.sh SOURCE_DIR BUILD_DIR DIRVEX CMAKE
set -uo pipefail
source=$1 build=$2 dirvex=$3 cmake=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tree=$tmp/dirvex-sources
mkdir "$tree"
excludes=(--exclude=./.git --exclude=./.ci --exclude='./build*')
[[ $(realpath "$build")/ == "$(realpath "$source")"/* ]] &&
  excludes+=("--exclude=./$(realpath --relative-to="$source" "$build")")
tar -C "$source" "${excludes[@]}" -cf - . | tar -C "$tree" -xf -

status=0
out=$(bash "$(dirname "$0")/readme_test.sh" "$tree" "$build" "$dirvex" "$cmake" 2>&1) || status=$?
echo "$out"
# The notes, without those for a tool this machine lacks.
notes=$(grep '^  note: ' <<<"$out" | grep -v ' is not installed' | sed 's/^  note: //' | LC_ALL=C sort -u)
expected="no .ci/run in $tree: not compared with CI's commands
no .ci/run in $tree: the packages are not compared with CI's
not a git checkout ($tree): the clean git status is not checked"
if [[ $status -ne 77 || $notes != "$expected" ]]; then
  echo "FAIL: in a tree without .git and .ci/: exit status $status, notes:"
  echo "$notes"
  echo "expected (exit status 77):"
  echo "$expected"
  exit 1
fi
# A tool this machine lacks is a skip of this test too.
grep -q '^  note: .* is not installed' <<<"$out" && exit 77
exit 0
