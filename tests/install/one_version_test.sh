#!/usr/bin/env bash
# The version is written once, in project() of CMakeLists.txt: --version,
# the banner, the manual page's header, the package and its changelog all
# show the one the build was configured with, and no source file, script
# or template of the build holds a number of its own. The manual page's
# text, which shows the banner and --version, names that one too.
# Usage: one_version_test.sh VERSION SOURCE_DIR BUILD_DIR DIRVEX
set -euo pipefail
version=$1 source=$2 build=$3 dirvex=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

project=$(grep -m1 -E '^project\(dirvex VERSION ' "$source/CMakeLists.txt")
[[ $project == "project(dirvex VERSION $version "* ]] ||
  fail "CMakeLists.txt: $project, where the build has $version"
# The number, not as part of a longer one.
pattern="(^|[^0-9.])${version//./\\.}($|[^0-9])"
copies=$(grep -rnE "$pattern" "$source/src" "$source/packaging" "$source/CMakeLists.txt" |
  grep -vF "$source/CMakeLists.txt:$(grep -n -m1 -F "$project" "$source/CMakeLists.txt" | cut -d: -f1):" ||
  true)
header=$(grep -m1 '^\.TH ' "$source/doc/dirvex.1")
grep -qE "$pattern" <<<"$header" && copies+=$'\n'"doc/dirvex.1: $header"
[[ -z ${copies//$'\n'/} ]] || fail "the version written again:"$'\n'"$copies"

# What the build made of it.
[[ $("$dirvex" --version | head -n 1) == "dirvex $version" ]] ||
  fail "--version: $("$dirvex" --version | head -n 1)"
: >"$tmp/QMODEM.FON"
banner=$(cd "$tmp" && printf 'nbo\n\n' | "$dirvex" 2>&1 | sed -n 2p | tr -d '\r')
[[ $banner == "* Dirvex $version" ]] || fail "the banner: $banner"
[[ $(grep -m1 '^\.TH ' "$build/dirvex.1") == ".TH DIRVEX 1 "*" \"dirvex $version\" "* ]] ||
  fail "the installed manual page's header: $(grep -m1 '^\.TH ' "$build/dirvex.1")"
[[ $(head -n 1 "$build/changelog") == "dirvex ($version) "* ]] ||
  fail "the changelog: $(head -n 1 "$build/changelog")"
grep -qxF "set(CPACK_PACKAGE_VERSION \"$version\")" "$build/CPackConfig.cmake" ||
  fail "cpack: $(grep 'CPACK_PACKAGE_VERSION ' "$build/CPackConfig.cmake")"
# The manual page's text shows the banner and the --version line.
others=$(grep -noE '[Dd]irvex [0-9]+\.[0-9]+' "$source/doc/dirvex.1" | grep -v " $version\$" || true)
[[ -z $others ]] || fail "doc/dirvex.1 names another version:"$'\n'"$others"
((failed)) || echo "one version: $version"
exit $failed
