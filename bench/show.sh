#!/usr/bin/env bash
# The benchmark of `dirvex --show`: the table of the largest directories
# dirvex handles, a Qmodem file of 32767 entries and a PMcomm file of 32766
# entries and its closing record, against `cat` of a text file of the same
# size (the table itself, saved), both writing to /dev/null.
#
#   bench/show.sh [RUNS]      (default 21 runs of each, interleaved; the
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
cat=$(command -v cat)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench_make_qmodem" 32767 "$work/QMODEM.FON"
"$build/bench_make_qmodem" 32766 "$work/entries.fon"
"$dirvex" -q -Lto "$work/entries.fon" "$work/PMCOMM.FON"

echo "dirvex: $dirvex ($(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown))"
for file in QMODEM.FON PMCOMM.FON; do
  "$dirvex" --show "$work/$file" >"$work/$file.txt"
  echo
  echo "== dirvex --show $file ($(stat -c %s "$work/$file") bytes) against cat of its" \
    "table ($(stat -c %s "$work/$file.txt") bytes)"
  "$build/bench_pair" "$runs" "$dirvex" --show "$work/$file" -- "$cat" "$work/$file.txt"
done
