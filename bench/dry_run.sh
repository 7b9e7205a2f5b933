#!/usr/bin/env bash
# The benchmark of `dirvex --dry-run`: the preview of the largest
# directory dirvex converts (32766 entries, every one with a password, the
# list wanted, no companion files), side by side with the conversion of
# the same file that it previews. The preview must stay under 0.1 s.
#
#   bench/dry_run.sh [RUNS]   (default 21 runs of each, interleaved; the
#                              figures quoted are medians of 21, and a count
#                              as low as 1 makes a quick smoke run)
#
# Needs: cmake, a C and C++ compiler (Debian: apt-get install cmake g++).
# It installs nothing. BENCH_DIRVEX=PROGRAM times that program instead of
# building one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/common.sh
bench_runs "${1:-}"

bench_needs "cmake g++" cmake cc c++

bench_program dirvex
bench_c_programs pair
bench_qmodem_maker

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench_make_qmodem" 32766 "$work/QMODEM.FON"
cd "$work"

echo "dirvex: $dirvex ($(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown))"
echo
echo "== 32766 entries, list wanted, every entry with a password, no companion files:"
echo "   dirvex --dry-run -lto against the conversion dirvex -q -lto"
PAIR_LABELS="dry-run conversion" "$build/bench_pair" "$runs" \
  "$dirvex" --dry-run -lto QMODEM.FON PMCOMM.FON -- "$dirvex" -q -lto QMODEM.FON PMCOMM.FON |
  tee "$work/figures"
# The preview's median, in ms, against its bound.
median=$(awk '{ print $2 }' "$work/figures")
if awk -v m="$median" 'BEGIN { exit !(m < 100) }'; then
  echo "  the preview takes $median ms: under 0.1 s"
else
  echo "  the preview takes $median ms: NOT under 0.1 s"
fi
