#!/usr/bin/env bash
# The Debian package is reproducible: the sources built in another folder,
# under another name and with the build folder elsewhere, give a package
# byte for byte the same as this build's. Its time stamps are the date of
# the packaging changelog, or SOURCE_DATE_EPOCH when cpack runs with it.
# The second build has this build's settings (its cache's CMAKE_* flags
# and DIRVEX_* options) and objects of its own, and runs under another
# umask, with the jobs of DEB_BUILD_OPTIONS=parallel=N, else one a core.
# Usage: reproducible_test.sh CMAKE CPACK SOURCE_DIR BUILD_DIR hardened|plain
set -euo pipefail
cmake=$1 cpack=$2 source=$(realpath "$3") build=$(realpath "$4") kind=$5
if [[ $kind != hardened ]]; then
  echo "not a hardened optimised build: not the package that ships"
  exit 77
fi
for tool in dpkg dpkg-deb dpkg-shlibdeps file tar; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "$*"; failed=1; }
source "$(dirname "$0")/make_deb.sh"
source "$(dirname "$0")/build_jobs.sh"
unset SOURCE_DATE_EPOCH

# This build's package, time stamps from the changelog, made under umask
# 002; the second below is built and made under umask 077. Neither umask
# shows in the package.
mkdir "$tmp/first"
(umask 002 && make_deb "$cpack" "$build" "$tmp/first")
first=$(compgen -G "$tmp/first/*.deb")

# The same sources in another folder, built with the same settings.
copy=$tmp/elsewhere/dirvex-sources-copy objects=$tmp/elsewhere/objects
mkdir -p "$copy"
excludes=(--exclude=./.git --exclude='./build*')
[[ $build/ == "$source"/* ]] && excludes+=("--exclude=./${build#"$source"/}")
tar -C "$source" "${excludes[@]}" -cf - . | tar -C "$copy" -xf -
settings=()
while IFS= read -r line; do
  settings+=("-D$line")
done < <(grep -E '^(CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER|CMAKE_CXX_FLAGS(_[A-Z]+)?|CMAKE_(EXE|MODULE)_LINKER_FLAGS(_[A-Z]+)?|DIRVEX_[A-Z_]+):(BOOL|STRING|FILEPATH|PATH)=' \
  "$build/CMakeCache.txt")
mkdir "$tmp/second"
(
  umask 077
  {
    "$cmake" -S "$copy" -B "$objects" -DBUILD_TESTING=OFF "${settings[@]}" &&
      "$cmake" --build "$objects" --parallel "$(build_jobs)"
  } >"$tmp/second-build.log" 2>&1 || { cat "$tmp/second-build.log"; exit 1; }
  make_deb "$cpack" "$objects" "$tmp/second"
)
second=$(compgen -G "$tmp/second/*.deb")

if ! cmp "$first" "$second"; then
  # Which files differ, and the programs' build IDs.
  for which in first second; do dpkg-deb -x "$tmp/$which/$(basename "$first")" "$tmp/$which/x"; done
  diff -r "$tmp/first/x" "$tmp/second/x" || true
  for which in first second; do
    echo "$which: $(readelf -n "$tmp/$which/x/usr/bin/dirvex" | grep 'Build ID' || true)"
  done
  fail "the package built in $source and $build and the one built in $copy and $objects differ"
fi

# The archive's members are 0644, as dpkg-deb makes them, whatever the
# umask cpack wrote them under.
for deb in "$first" "$second"; do
  members=$(ar tv "$deb" | awk '{ print $1, $NF }')
  [[ $members == $'rw-r--r-- debian-binary\nrw-r--r-- control.tar.gz\nrw-r--r-- data.tar.'* ]] ||
    fail "$deb: the members' modes: $members"
done

# Every time stamp: the archive's members and the files in them.
# stamps DEB: the distinct modification times, in seconds since the epoch.
stamps() {
  local deb=$1 dir
  dir=$(mktemp -d -p "$tmp")
  (cd "$dir" && ar x "$deb")
  {
    for member in "$dir"/*.tar.*; do
      tar -tvf "$member" --full-time --utc | awk '{ print $4 " " $5 }'
    done
    # ar headers: each member's time at bytes 16 to 27 of its header.
    local offset=8 size
    while ((offset < $(stat -c %s "$deb"))); do
      echo "@$(dd if="$deb" bs=1 skip=$((offset + 16)) count=12 status=none | tr -d ' ')"
      size=$(dd if="$deb" bs=1 skip=$((offset + 48)) count=10 status=none | tr -d ' ')
      offset=$((offset + 60 + size + size % 2))
    done
  } | while IFS= read -r stamp; do
    if [[ $stamp == @* ]]; then echo "${stamp#@}"; else date -u -d "$stamp" +%s; fi
  done | sort -u
}
changelog_date=$(gzip -dc <(dpkg-deb --fsys-tarfile "$first" | tar -xOf - ./usr/share/doc/dirvex/changelog.gz) |
  sed -n 's/^ -- .*>  //p' | head -n 1)
changelog_epoch=$(date -u -d "$changelog_date" +%s)
[[ $(stamps "$first") == "$changelog_epoch" ]] ||
  fail "time stamps other than the changelog's $changelog_date ($changelog_epoch): $(stamps "$first" | tr '\n' ' ')"
mkdir "$tmp/epoch"
SOURCE_DATE_EPOCH=1234567890 make_deb "$cpack" "$build" "$tmp/epoch"
[[ $(stamps "$deb") == 1234567890 ]] ||
  fail "SOURCE_DATE_EPOCH=1234567890: time stamps $(stamps "$deb" | tr '\n' ' ')"
((failed)) || echo "the two builds' packages are the same $(stat -c %s "$first") bytes"
exit $failed
