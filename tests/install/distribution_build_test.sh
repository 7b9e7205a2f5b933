#!/usr/bin/env bash
# A distribution builds the package with dpkg-buildpackage and the ten-line
# debhelper packaging of packaging/dh/ (what goes into debian/), and no
# patch. The packaging is copied into a scratch copy of the tree, as a
# release tarball has it (no .git, no .ci/), its changelog made from the
# build's one version; then
#   1. dpkg-buildpackage -us -uc -b in full: the tests run inside, with the
#      packager's flags (this test skips itself there: the packaging's rules
#      export DIRVEX_DH_BUILD);
#   2. the same with DEB_BUILD_OPTIONS=nocheck, in a second folder, under
#      umask 002;
#   3. and again from a third folder, under umask 077, as an unprivileged
#      user.
# The package of the full build is clean for lintian --pedantic, its Depends
# are what dpkg-shlibdeps finds in its program (the C++ runtime shared), its
# version is the build's, and hardening-check finds everything but what
# README.md says it cannot (control-flow protection on Debian 12; stack
# clash probes it only finds in large stack frames). The two nocheck builds
# give the same bytes, and those of the full build.
# Usage: distribution_build_test.sh SOURCE_DIR BUILD_DIR VERSION normal|sanitize
set -euo pipefail
source=$(realpath "$1") build=$(realpath "$2") version=$3 kind=$4
if [[ -n ${DIRVEX_DH_BUILD:-} ]]; then
  echo "inside the distribution build that this test runs: not run again"
  exit 77
fi
if [[ $kind == sanitize ]]; then
  echo "a sanitizer build: the distribution build is its own, and runs in the plain tree"
  exit 77
fi
for tool in dpkg-buildpackage dh dpkg-deb dpkg-shlibdeps lintian hardening-check setpriv; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
source "$(dirname "$0")/build_jobs.sh"
tmp=$(mktemp -d) outside=
trap 'rm -rf "$tmp" ${outside:+"$outside"}' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
arch=$(dpkg --print-architecture)
deb_name=dirvex_${version}_$arch.deb

# The tree as a tarball has it, with debian/ from packaging/dh/ and its
# changelog the build's.
tree() {
  local dest=$1
  mkdir -p "$dest"
  if command -v git >/dev/null && git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [[ -e $f && $f != .ci/* ]] && printf '%s\0' "$f"; done |
      tar --null -T - -cf -) | tar -C "$dest" -xf -
  else
    tar -C "$source" --exclude=./.git --exclude=./.ci --exclude='./build*' \
      --exclude="./$(realpath --relative-to="$source" "$build")" -cf - . | tar -C "$dest" -xf -
  fi
  [[ ! -e $dest/debian ]] || { echo "the tree has a debian/ of its own"; exit 1; }
  cp -rL "$source/packaging/dh" "$dest/debian"
  cp "$build/changelog" "$dest/debian/changelog"
}

jobs=$(build_jobs)
# dpkg_build FOLDER UMASK [setpriv ARGS...]: dpkg-buildpackage in
# FOLDER/dirvex-VERSION (the package lands in FOLDER), with the environment
# of the moment; the log in $tmp/NAME.log, NAME the folder's name.
dpkg_build() {
  local folder=$1 mask=$2
  shift 2
  local name=${folder##*/} started=$SECONDS status=0
  (cd "$folder/dirvex-$version" && umask "$mask" &&
    "$@" env HOME="$folder/home" dpkg-buildpackage -us -uc -b) >"$tmp/$name.log" 2>&1 ||
    status=$?
  echo "$name: dpkg-buildpackage, exit status $status, $((SECONDS - started)) s"
  if ((status)) || [[ ! -f $folder/$deb_name ]]; then
    tail -n 80 "$tmp/$name.log"
    fail "$name: no $deb_name"
    return 1
  fi
}

# 1. In full, as root, umask 022.
mkdir -p "$tmp/full/home"
tree "$tmp/full/dirvex-$version"
DEB_BUILD_OPTIONS="parallel=$jobs" dpkg_build "$tmp/full" 022 || exit 1
grep -qE '^100% tests passed' "$tmp/full.log" || fail "full: no tests ran, or not all passed"
grep -q 'DIRVEX_DH_BUILD' "$tmp/full/dirvex-$version/debian/rules" || fail "rules: no DIRVEX_DH_BUILD"

# 2. nocheck, a second folder, umask 002.
mkdir -p "$tmp/second/home"
tree "$tmp/second/dirvex-$version"
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" DEB_BUILD_PROFILES=nocheck \
  dpkg_build "$tmp/second" 002 || exit 1
! grep -qE 'tests passed' "$tmp/second.log" || fail "second: tests ran under nocheck"
grep -q 'BUILD_TESTING=OFF' "$tmp/second.log" || fail "second: not configured without the tests"

# 3. nocheck, a third folder, umask 077, as an unprivileged user (when the
# test runs as root). The folder it builds in is its own, in the test's
# folder when the user can get there, else (a TMPDIR closed to others) in
# /tmp.
third=$tmp/third
as_user=()
if ((EUID == 0)); then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 0711 "$tmp"
  if ! "${as_user[@]}" test -x "$tmp"; then
    outside=$(mktemp -d -p /tmp dirvex-distribution-build.XXXXXX)
    chmod 0711 "$outside"
    third=$outside/third
  fi
fi
mkdir -p "$third/home"
tree "$third/dirvex-$version"
((EUID != 0)) || chown -R nobody:nogroup "$third"
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" DEB_BUILD_PROFILES=nocheck \
  dpkg_build "$third" 077 "${as_user[@]}" || exit 1

deb=$tmp/full/$deb_name
cmp "$tmp/second/$deb_name" "$third/$deb_name" ||
  fail "the two nocheck builds (second folder, umask 002; third, umask 077, unprivileged) differ"
cmp "$deb" "$tmp/second/$deb_name" || fail "the full build and the nocheck build differ"

# The package.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
status=0
TMPDIR=$tmp lintian --pedantic -I -E --no-cfg "$deb" >"$tmp/tags" 2>"$tmp/lintian.err" || status=$?
grep -v '^running with root privileges is not recommended!$' "$tmp/lintian.err" >&2 || true
if [[ $status -ne 0 || -n $(grep -E '^[A-Z]: ' "$tmp/tags" || true) ]]; then
  fail "lintian (exit status $status):"$'\n'"$(cat "$tmp/tags")"
fi
mkdir "$tmp/x" "$tmp/shlibdeps" "$tmp/shlibdeps/debian"
dpkg-deb -x "$deb" "$tmp/x"
program=$tmp/x/usr/bin/dirvex
: >"$tmp/shlibdeps/debian/control"
shlibdeps=$(cd "$tmp/shlibdeps" && dpkg-shlibdeps -O "$program" 2>/dev/null)
shlibdeps=${shlibdeps#shlibs:Depends=}
[[ -n $shlibdeps && $(field Depends) == "$shlibdeps" ]] ||
  fail "Depends: $(field Depends), where dpkg-shlibdeps finds: $shlibdeps"
[[ $shlibdeps == *libstdc++6* ]] || fail "the program does not link the shared C++ runtime: $shlibdeps"
[[ $("$program" --version | head -n 1) == "dirvex $version" ]] ||
  fail "the packaged program's version: $("$program" --version | head -n 1)"
while IFS= read -r line; do
  case $line in
    "$program:" | *": yes"*) ;;
    " Stack clash protection: unknown, no -fstack-clash-protection instructions found") ;;
    " Control flow integrity: no, not found!") ;;
    *) fail "hardening-check:$line" ;;
  esac
done < <(hardening-check "$program" 2>&1 || true)
((failed)) || echo "three distribution builds, one package of $(stat -c %s "$deb") bytes"
exit $failed
