#!/usr/bin/env bash
# The folder every test of the build runs with as TMPDIR: made empty before
# the first test (open to all as /tmp is, for the runs as an unprivileged
# user), and checked to be empty behind the last one, so that a test that
# leaves a file behind, or a tool it runs, fails the run. It is removed then.
# Usage: tmpdir_fixture.sh setup|check DIR
set -euo pipefail
step=$1 dir=$2
case $step in
  setup)
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    mkdir -m 1777 "$dir"
    ;;
  check)
    left=$(cd "$dir" && find . -mindepth 1 -maxdepth 2 | LC_ALL=C sort)
    rm -rf "$dir"
    if [[ -n $left ]]; then
      echo "the tests left in TMPDIR ($dir):"
      echo "$left"
      exit 1
    fi
    echo "the tests left nothing in TMPDIR"
    ;;
  *) echo "usage: tmpdir_fixture.sh setup|check DIR"; exit 2 ;;
esac
