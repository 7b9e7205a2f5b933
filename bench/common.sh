# shellcheck shell=bash
# What the benchmarks share; bench/run.sh, show.sh and dry_run.sh source it from
# the top of the source tree, with root set to that folder.
# shellcheck disable=SC2034,SC2154 # runs, build and dirvex are theirs, root too

# Sets runs to the run count RUNS (default 21), or ends the script with
# status 2 when it is no count from 1 to 9999; says when it is a smoke run.
bench_runs() {
  runs=${1:-21}
  [[ $runs =~ ^[1-9][0-9]{0,3}$ ]] || { echo "bench: RUNS is a count from 1 to 9999" >&2; exit 2; }
  if ((runs < 15)); then
    echo "bench: $runs runs: a smoke run, too few for figures to quote"
  fi
}

# Ends the script with status 2, naming what is missing and the Debian
# packages PACKAGES (one word, blank-separated) that bring it, unless every
# TOOL is a command.
#   bench_needs PACKAGES TOOL...
bench_needs() {
  local packages=$1 tool missing=()
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if ((${#missing[@]})); then
    echo "bench: missing ${missing[*]} (Debian: apt-get install $packages)" >&2
    exit 2
  fi
}

# Sets build (build-bench/, where the benchmarks' own programs go too) and
# dirvex, the program timed: the one BENCH_DIRVEX names, or else the release
# build of the targets given, the first of which is dirvex.
bench_program() {
  build=$root/build-bench
  if [[ -n ${BENCH_DIRVEX:-} ]]; then
    dirvex=$(realpath "$BENCH_DIRVEX")
    mkdir -p "$build"
    return
  fi
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DDIRVEX_SANITIZE=OFF >/dev/null
  cmake --build "$build" --target "$@" --parallel "$(nproc)" >/dev/null
  dirvex=$build/dirvex
}

# Builds $build/bench_NAME from bench/NAME.c for each NAME given.
bench_c_programs() {
  local prog
  for prog in "$@"; do
    cc -O2 -o "$build/bench_$prog" "$root/bench/$prog.c"
  done
}

# Builds $build/bench_make_qmodem (bench/make_qmodem.cc), which writes the
# benchmarks' Qmodem files with the tests' record encoder.
bench_qmodem_maker() {
  c++ -std=c++20 -O2 -I"$root/tests" -o "$build/bench_make_qmodem" "$root/bench/make_qmodem.cc" \
    "$root/tests/support/qmodem_fixture.cc"
}
