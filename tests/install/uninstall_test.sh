#!/usr/bin/env bash
# The uninstall command removes exactly what `cmake --install` put, under a
# DESTDIR and without one: other programs' files in the same folders stay,
# and so do the folders that are not the program's own. Its list of files
# is the build's own, so that the install_manifest.txt that cpack and the
# tests write again cannot change what it removes.
# Usage: uninstall_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
script=$build/uninstall.cmake
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
listing() { (cd "$1" && find . | LC_ALL=C sort); }

[[ -f $script ]] || fail "no $script"
if grep -v '^[[:space:]]*#' "$script" | grep -q install_manifest; then
  fail "$script reads install_manifest.txt"
fi

for way in destdir prefix; do
  root=$tmp/$way
  if [[ $way == destdir ]]; then
    prefix=/usr/local base=$root/usr/local settings=("DESTDIR=$root")
  else
    prefix=$root/usr base=$root/usr settings=()
  fi
  # Another program's files, there before the install.
  mkdir -p "$base/bin" "$base/share/man/man1" "$base/share/doc/other"
  for f in bin/other share/man/man1/other.1 share/doc/other/README; do echo other >"$base/$f"; done
  before=$(listing "$root")

  env "${settings[@]}" "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
    { cat "$tmp/install.log"; fail "$way: the install failed"; }
  [[ -x $base/bin/dirvex && -f $base/share/doc/dirvex/examples/QMODEM.FON ]] ||
    fail "$way: nothing installed under $base"

  env "${settings[@]}" "$cmake" -DPREFIX="$prefix" -P "$script" >"$tmp/uninstall.log" 2>&1 ||
    { cat "$tmp/uninstall.log"; fail "$way: the uninstall failed"; }
  after=$(listing "$root")
  [[ $after == "$before" ]] || fail "$way: after the uninstall"$'\n'"$after"$'\n'"not"$'\n'"$before"
  [[ $(grep -c '^-- Removing: ' "$tmp/uninstall.log") -eq 8 ]] ||
    fail "$way: not six files and two folders removed:"$'\n'"$(cat "$tmp/uninstall.log")"

  # Once more: nothing is there, nothing is removed, and that is no error.
  env "${settings[@]}" "$cmake" -DPREFIX="$prefix" -P "$script" >"$tmp/uninstall.log" 2>&1 ||
    { cat "$tmp/uninstall.log"; fail "$way: a second uninstall failed"; }
  [[ $(listing "$root") == "$before" ]] || fail "$way: a second uninstall changed something"
done
echo "uninstalled exactly what was installed"
