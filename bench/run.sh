#!/usr/bin/env bash
# The benchmark: whole runs of the release dirvex against a floor program
# that does only the system work a run cannot avoid, at the largest
# directory dirvex accepts (32766 entries and the closing record) and at
# the size of a real one (200 entries). Every entry has a password, the
# list is wanted, no companion file exists.
#
#   bench/run.sh [RUNS]      (default 21 runs of each, interleaved; the
#                             figures quoted are medians of 21, and a count
#                             as low as 1 makes a quick smoke run)
#
# Needs: cmake, a C and C++ compiler, strace, and GNU time as /usr/bin/time
# (Debian: apt-get install cmake g++ strace time). It installs nothing.
# BENCH_DIRVEX=PROGRAM times that program instead of building one;
# otherwise the 200 entries are also timed with the C++ runtime linked
# shared, as in the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/common.sh
bench_runs "${1:-}"

bench_needs "cmake g++ strace time" cmake cc c++ strace /usr/bin/time

bench_program dirvex dirvex_shared_runtime
if [[ -z ${BENCH_DIRVEX:-} ]]; then
  # The Debian package's program: the same objects, the C++ runtime shared.
  shared_runtime=$build/shared-runtime/dirvex
fi
bench_c_programs floor interleave
bench_qmodem_maker

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'yto\n\n' >"$work/answers"

echo "dirvex: $dirvex ($(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown))"
for count in 32766 200; do
  echo
  echo "== $count entries, list wanted, every entry with a password, no companion files"
  for who in dirvex floor; do
    mkdir -p "$work/$count/$who"
    "$build/bench_make_qmodem" "$count" "$work/$count/$who/QMODEM.FON"
  done
  "$build/bench_interleave" "$runs" "$work/answers" "$work/$count/dirvex" "$dirvex" \
    "$work/$count/floor" "$build/bench_floor"
  if [[ $count == 200 && -n ${shared_runtime:-} ]]; then
    echo "  the C++ runtime shared, as the Debian package links it:"
    "$build/bench_interleave" "$runs" "$work/answers" "$work/$count/dirvex" "$shared_runtime" \
      "$work/$count/floor" "$build/bench_floor"
  fi

  cd "$work/$count/dirvex"
  rss=$(/usr/bin/time -f %M "$dirvex" <"$work/answers" 2>&1 >/dev/null | tail -n 1)
  echo "  peak RSS of dirvex: $rss KiB"
  strace -c -o "$work/strace" "$dirvex" <"$work/answers" >/dev/null
  echo "  system calls of dirvex (strace -c):"
  # Columns: % time, seconds, usecs/call, calls, [errors,] syscall.
  awk '$1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" {
         printf "    %-16s %7d calls %7d errors\n", $NF, $4, (NF == 6) ? $5 : 0 }' \
    "$work/strace" | sort -k2 -n -r
  awk '$NF == "total" { printf "    %-16s %7d calls %7d errors\n", "total", $4, (NF == 6) ? $5 : 0 }' \
    "$work/strace"
  cd "$root"
done
