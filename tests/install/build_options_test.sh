#!/usr/bin/env bash
# What a packager decides, the build leaves to the packager: warnings are
# errors with -DDIRVEX_WERROR=ON only (CI set in the environment changes
# nothing); the hardening flags come in front of the packager's
# CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, so that the packager's win;
# -DDIRVEX_HARDENING=OFF leaves them out. Each case configures a tree of
# its own (nothing is built) and compiles a probe with the flags of the
# program's main.cc there.
# Usage: build_options_test.sh CMAKE SOURCE_DIR CXX_COMPILER
set -euo pipefail
cmake=$1 source=$2 cxx=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

# configure NAME ARGS...: a release tree in $tmp/NAME, configured with CI
# set as many build systems set it; the trees run side by side. Each starts
# from an empty flag environment: the flags a packager exports (dh_auto_test
# runs this test with dpkg-buildflags' CXXFLAGS and LDFLAGS) would become
# the trees' CMAKE_CXX_FLAGS and linker flags. To show that they do not,
# the test exports such flags itself when its caller has none.
if [[ -z ${CXXFLAGS:-}${CPPFLAGS:-}${LDFLAGS:-} ]]; then
  export CXXFLAGS="-fno-stack-protector -U_FORTIFY_SOURCE" LDFLAGS="-Wl,-z,lazy"
fi
configure() {
  local name=$1
  shift
  env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS CI=true "$cmake" -S "$source" -B "$tmp/$name" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" -DBUILD_TESTING=OFF "$@" \
    >"$tmp/$name.log" 2>&1
}
configure packager -DDIRVEX_WERROR=OFF "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=1 -fno-stack-protector" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,lazy" &
configure plain -DDIRVEX_HARDENING=OFF -DDIRVEX_WERROR=ON &
configure default &
# A distribution's build (debhelper's build type None), without tests and
# without GoogleTest.
configure distribution -DCMAKE_BUILD_TYPE=None -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON &
for name in packager plain default distribution; do
  wait -n || { cat "$tmp"/*.log; exit 1; }
done

# The compile commands of a tree.
source "$(dirname "$0")/main_flags.sh"
commands() { grep '"command"' "$tmp/$1/compile_commands.json"; }
# What the preprocessor says of those flags: the fortify level glibc takes
# and whether the stack protector is on.
cat >"$tmp/probe.cc" <<'PROBE'
#include <cstring>
#ifdef __USE_FORTIFY_LEVEL
int fortify = __USE_FORTIFY_LEVEL;
#else
int fortify = 0;
#endif
#ifdef __SSP_STRONG__
int protector = 1;
#else
int protector = 0;
#endif
PROBE
probe() {
  main_flags "$tmp/$1"
  "$cxx" "${flags[@]}" -E -P "$tmp/probe.cc" 2>"$tmp/probe.err" | grep -E '^int (fortify|protector) =' |
    tr -d ';' | awk '{ printf "%s=%s ", $2, $4 }' || { cat "$tmp/probe.err"; }
}

# -Werror on every compile command with DIRVEX_WERROR=ON, on none without.
[[ $(commands default | grep -c -e ' -Werror ' || true) -eq 0 ]] ||
  fail "CI set, DIRVEX_WERROR not given: -Werror on a compile command"
[[ $(commands packager | grep -c -e ' -Werror ' || true) -eq 0 ]] ||
  fail "CI set, -DDIRVEX_WERROR=OFF: -Werror on a compile command"
[[ $(commands plain | grep -vc -e ' -Werror ' || true) -eq 0 ]] ||
  fail "-DDIRVEX_WERROR=ON: a compile command without -Werror"

[[ $(probe default) == "fortify=2 protector=1 " || $(probe default) == "fortify=3 protector=1 " ]] ||
  fail "default: $(probe default)"
[[ $(probe packager) == "fortify=1 protector=0 " ]] ||
  fail "the packager's -D_FORTIFY_SOURCE=1 -fno-stack-protector do not win: $(probe packager)"
# The packager's plain define (as dpkg-buildflags gives it, not behind a
# -U) is the only one: no "redefined" warning, which -Werror would make an
# error in every file.
for level in 1 2; do
  configure "fortify$level" -DDIRVEX_WERROR=ON "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=$level" ||
    { cat "$tmp/fortify$level.log"; exit 1; }
  main_flags "$tmp/fortify$level"
  "$cxx" "${flags[@]}" -o "$tmp/probe.o" -c "$tmp/probe.cc" 2>"$tmp/probe.err" ||
    fail "-D_FORTIFY_SOURCE=$level: the probe does not compile with -Werror: $(cat "$tmp/probe.err")"
  [[ ! -s $tmp/probe.err ]] || fail "-D_FORTIFY_SOURCE=$level: $(cat "$tmp/probe.err")"
  [[ $(probe "fortify$level") == "fortify=$level protector=1 " ]] ||
    fail "-D_FORTIFY_SOURCE=$level: $(probe "fortify$level")"
done
[[ $(probe plain) == "fortify=0 protector=0 " ]] || fail "-DDIRVEX_HARDENING=OFF: $(probe plain)"
main_flags "$tmp/plain"
for flag in -D_FORTIFY_SOURCE -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
  [[ " ${flags[*]} " != *" $flag"* ]] || fail "-DDIRVEX_HARDENING=OFF: main.cc compiled with $flag"
done

# The link: the packager's -z lazy comes behind the default -z now.
link=$(cat "$tmp/packager/CMakeFiles/dirvex.dir/link.txt")
[[ $link == *"-z,now"*"-Wl,-z,lazy"* ]] || fail "the packager's linker flags do not come last: $link"
link=$(cat "$tmp/plain/CMakeFiles/dirvex.dir/link.txt")
[[ $link != *"-z,now"* ]] || fail "-DDIRVEX_HARDENING=OFF: linked with -z now: $link"
# The C++ runtime: linked in by default, shared in a distribution's build,
# and the install puts the build's program in place.
static_runtime() { grep -q -e '-static-libstdc++' "$tmp/$1/CMakeFiles/dirvex.dir/link.txt"; }
static_runtime default || fail "RelWithDebInfo: dirvex does not link the C++ runtime in"
! static_runtime distribution ||
  fail "build type None: dirvex links the C++ runtime in (DIRVEX_STATIC_RUNTIME defaults to ON)"
grep -q '"[^"]*/dirvex"' "$tmp/distribution/cmake_install.cmake" &&
  ! grep -q 'shared-runtime' "$tmp/distribution/cmake_install.cmake" ||
  fail "build type None: the install does not put the build's dirvex in place"
echo "default: $(probe default); packager: $(probe packager); hardening off: $(probe plain)"
exit $failed
