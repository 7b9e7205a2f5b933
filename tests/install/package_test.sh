#!/usr/bin/env bash
# cpack makes dirvex_1.00_<architecture>.deb holding what the install puts
# in place, with its control fields, as Debian Policy asks: documents over
# 4 KB and the manual page compressed, a changelog, a machine-readable
# copyright file, the program stripped. The package is only looked at, never
# installed.
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR
set -euo pipefail
cpack=$1 build=$2 source=$3
for tool in dpkg dpkg-deb dpkg-shlibdeps file readelf gzip od; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

source "$(dirname "$0")/make_deb.sh"
make_deb "$cpack" "$build" "$tmp"
arch=$(dpkg --print-architecture)
failed=0
fail() { echo "$*"; failed=1; }

# The files, with their modes and owners.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3)
expected='-rwxr-xr-x root/root ./usr/bin/dirvex
-rw-r--r-- root/root ./usr/share/doc/dirvex/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/dirvex/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/dirvex/copyright
-rw-r--r-- root/root ./usr/share/doc/dirvex/examples/QMODEM.FON
-rw-r--r-- root/root ./usr/share/man/man1/dirvex.1.gz'
[[ $files == "$expected" ]] || fail $'files:\n'"$files"$'\nexpected:\n'"$expected"
dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1, $6 }')
[[ -z $dirs ]] || fail $'directories not of mode 0755:\n'"$dirs"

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

# The program links the C++ runtime as shared libraries, and the
# dependencies are those that dpkg-shlibdeps finds for it.
mkdir "$tmp/x" "$tmp/shlibdeps" "$tmp/shlibdeps/debian"
dpkg-deb -x "$deb" "$tmp/x"
needed=$(readelf -dW "$tmp/x/usr/bin/dirvex" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort)
for lib in libc.so.6 libstdc++.so.6 libgcc_s.so.1; do
  grep -qx "$lib" <<<"$needed" || fail "usr/bin/dirvex does not link $lib: $(tr '\n' ' ' <<<"$needed")"
done
: >"$tmp/shlibdeps/debian/control"
shlibdeps=$(cd "$tmp/shlibdeps" && dpkg-shlibdeps -O "$tmp/x/usr/bin/dirvex" 2>/dev/null)
[[ -n ${shlibdeps#shlibs:Depends=} && $(field Depends) == "${shlibdeps#shlibs:Depends=}" ]] ||
  fail "Depends: $(field Depends), where dpkg-shlibdeps finds: $shlibdeps"
# Without dpkg-shlibdeps cpack makes no package, rather than one that
# depends on nothing: run with a PATH of every other command, and without
# CMake's own search of its install prefix.
mkdir "$tmp/path" "$tmp/no-shlibdeps"
# A folder of PATH that is empty, missing or unreadable (a clean chroot's
# /usr/local/bin, root's PATH in a build as another user) adds nothing.
IFS=: read -r -a path_dirs <<<"$PATH"
shopt -s nullglob
for dir in "${path_dirs[@]}"; do
  for program in "$dir"/*; do
    [[ ${program##*/} == dpkg-shlibdeps || -e $tmp/path/${program##*/} ]] ||
      ln -s "$program" "$tmp/path/"
  done
done
shopt -u nullglob
if PATH=$tmp/path "$cpack" -G DEB -D CMAKE_FIND_USE_CMAKE_SYSTEM_PATH=FALSE \
  --config "$build/CPackConfig.cmake" -B "$tmp/no-shlibdeps" >"$tmp/no-shlibdeps.log" 2>&1 ||
  compgen -G "$tmp/no-shlibdeps/*.deb" >/dev/null ||
  ! grep -q 'dpkg-shlibdeps is not installed' "$tmp/no-shlibdeps.log"; then
  fail "without dpkg-shlibdeps: not refused for want of it:"$'\n'"$(cat "$tmp/no-shlibdeps.log")"
fi
version=$("$tmp/x/usr/bin/dirvex" --version)
[[ ${version%%$'\n'*} == 'dirvex 1.00' ]] || fail "the packaged program's version: $version"
sections=$(readelf -SW "$tmp/x/usr/bin/dirvex")
grep -q '\.comment' <<<"$sections" && fail "usr/bin/dirvex has a .comment section"
grep -q '\.symtab' <<<"$sections" && fail "usr/bin/dirvex is not stripped"

# The compressed files, as gzip -9n makes them: no name and no time stamp
# in the header, so two builds of the package give the same bytes; each
# holds its source exactly.
doc=$tmp/x/usr/share/doc/dirvex
for pair in "usr/share/man/man1/dirvex.1.gz:$build/dirvex.1" \
  "usr/share/doc/dirvex/README.md.gz:$source/README.md" \
  "usr/share/doc/dirvex/changelog.gz:$build/changelog"; do
  gz=$tmp/x/${pair%%:*} original=${pair#*:}
  header=$(od -An -tx1 -N10 "$gz" | tr -d ' \n')
  # ID1 ID2 CM, FLG without FNAME, MTIME 0, XFL 2 (best compression).
  [[ $header =~ ^1f8b08(0[0-7]|1[0-7])0000000002 ]] || fail "${pair%%:*}: not as gzip -9n: $header"
  cmp -s <(gzip -dc "$gz") "$original" || fail "${pair%%:*} does not hold $original"
done
# The changelog's first line names the package's version; its trailer the
# Maintainer.
changelog=$(gzip -dc "$doc/changelog.gz")
[[ ${changelog%%$'\n'*} == 'dirvex (1.00) '* ]] ||
  fail "changelog.gz does not start with the version: ${changelog%%$'\n'*}"
grep -qF " -- $(field Maintainer)  " <<<"$changelog" ||
  fail "changelog.gz is not signed by the Maintainer $(field Maintainer)"
# The machine-readable copyright holds the licence of LICENSE word for word.
licence=$(awk 'on { print } prev == "" && $0 == "License: Expat" { on = 1 } { prev = $0 }' \
  "$doc/copyright" | sed -e 's/^ //' -e 's/^\.$//')
[[ $(sed -n '/^Permission/,$p' "$source/LICENSE") == "$licence" ]] ||
  fail "the licence text in usr/share/doc/dirvex/copyright is not that of LICENSE"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$doc/copyright" || fail "usr/share/doc/dirvex/copyright is not in the copyright format 1.0"
exit $failed
