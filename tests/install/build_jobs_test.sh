#!/usr/bin/env bash
# The tests that build a tree of their own take their job count from
# DEB_BUILD_OPTIONS=parallel=N, as a Debian build sets it, else from the
# cores.
set -euo pipefail
source "$(dirname "$0")/build_jobs.sh"
failed=0
cores=$(nproc)
while IFS='|' read -r options want; do
  got=$(DEB_BUILD_OPTIONS=$options build_jobs)
  [[ $got == "${want/cores/$cores}" ]] || {
    echo "DEB_BUILD_OPTIONS='$options': $got jobs, not $want"
    failed=1
  }
done <<'CASES'
parallel=3|3
nocheck parallel=2 noopt|2
  parallel=7  |7
|cores
nocheck|cores
parallel=|cores
parallel=0|cores
parallel=x2|cores
noparallel=5|cores
CASES
got=$(unset DEB_BUILD_OPTIONS && build_jobs)
[[ $got == "$cores" ]] || { echo "without DEB_BUILD_OPTIONS: $got jobs"; failed=1; }
exit $failed
