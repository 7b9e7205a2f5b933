#!/usr/bin/env bash
# cpack makes dirvex_1.00_<architecture>.deb holding what the install puts
# in place, with its control fields. The package is only looked at, never
# installed.
# Usage: package_test.sh CPACK BUILD_DIR
set -euo pipefail
cpack=$1 build=$2
for tool in dpkg dpkg-deb dpkg-shlibdeps file readelf; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$tmp/dirvex_1.00_$arch.deb
[[ -f $deb ]] || { echo "no $deb:"; ls "$tmp"; cat "$tmp/cpack.log"; exit 1; }
failed=0
fail() { echo "$*"; failed=1; }

# The files, with their modes and owners.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3)
expected='-rwxr-xr-x root/root ./usr/bin/dirvex
-rw-r--r-- root/root ./usr/share/doc/dirvex/README.md
-rw-r--r-- root/root ./usr/share/doc/dirvex/examples/QMODEM.FON
-rw-r--r-- root/root ./usr/share/man/man1/dirvex.1'
[[ $files == "$expected" ]] || fail $'files:\n'"$files"$'\nexpected:\n'"$expected"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == dirvex ]] || fail "Package: $(field Package)"
[[ $(field Version) == 1.00 ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
maintainer='^[^<>]+ <[^<>@]+@[^<>]+>$'  # Name <address>
[[ $(field Maintainer) =~ $maintainer ]] || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
summary=${description%%$'\n'*}
[[ $summary == 'convert a Qmodem dialing directory into a PMcomm one' ]] ||
  fail "Description summary: $summary"
long=$(sed -n '2,$p' <<<"$description")
[[ $(wc -l <<<"$long") -ge 3 && $long == *PMCOMM.FON* ]] || fail "long description: $long"

# The dependencies are those dpkg-shlibdeps finds for the program: none
# for a static program, libc6 for one linked to the C library.
mkdir "$tmp/x"
dpkg-deb -x "$deb" "$tmp/x"
if readelf -d "$tmp/x/usr/bin/dirvex" | grep -q NEEDED; then
  [[ $(field Depends) == *libc6* ]] || fail "Depends: $(field Depends)"
else
  [[ -z $(field Depends) ]] || fail "a static program with Depends: $(field Depends)"
fi
version=$("$tmp/x/usr/bin/dirvex" --version)
[[ ${version%%$'\n'*} == 'dirvex 1.00' ]] || fail "the packaged program's version: $version"
exit $failed
