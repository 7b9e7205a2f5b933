#!/usr/bin/env bash
# lintian, as pedantic as it gets (--pedantic -I -E), finds nothing to
# report in the Debian package that cpack makes: no error, warning, info,
# pedantic or experimental tag.
# Usage: lintian_test.sh CPACK BUILD_DIR hardened|plain
set -euo pipefail
cpack=$1 build=$2 kind=$3
if [[ $kind != hardened ]]; then
  # lintian rightly finds a program without the hardening flags.
  echo "not a hardened optimised build (a sanitizer or fuzz build, or -DDIRVEX_HARDENING=OFF): its package is not one to ship"
  exit 77
fi
for tool in lintian dpkg; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

source "$(dirname "$0")/make_deb.sh"
make_deb "$cpack" "$build" "$tmp"

status=0
# lintian leaves a cache folder in TMPDIR: the test's own, removed with it.
TMPDIR=$tmp lintian --pedantic -I -E --no-cfg "$deb" >"$tmp/tags" 2>"$tmp/err" || status=$?
# As root lintian says that it should not be run so; nothing else may show.
grep -v '^running with root privileges is not recommended!$' "$tmp/err" >&2 || true
tags=$(grep -E '^[A-Z]: ' "$tmp/tags" || true)
if [[ -n $tags || $status -ne 0 ]]; then
  echo "lintian (exit status $status):"
  cat "$tmp/tags"
  exit 1
fi
echo "lintian $(lintian --version | awk '{print $2}'): no tag"
