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

# What is not the install's own is never removed: what is refused or passed
# over leaves the fake root as it was, is named on standard error, and
# makes the exit status non-zero.
# uninstall_in SETTINGS... -- ARGS...: runs the uninstall with the
# environment settings and cmake arguments given; sets status and err.
uninstall_in() {
  local settings=()
  while [[ $1 != -- ]]; do settings+=("$1"); shift; done
  shift
  status=0
  env "${settings[@]}" "$cmake" "$@" -P "$script" >"$tmp/out.log" 2>"$tmp/err.log" || status=$?
  err=$(cat "$tmp/err.log")
}

# A merged-/usr fake root (bin a link to usr/bin) with the Debian package's
# program in usr/bin, and a build installed in usr/local.
merged=$tmp/merged
mkdir -p "$merged/usr/bin" "$merged/usr/share/man/man1"
ln -s usr/bin "$merged/bin"
echo "the Debian package's dirvex" >"$merged/usr/bin/dirvex"
echo "the Debian package's page" >"$merged/usr/share/man/man1/dirvex.1"
before=$(listing "$merged")
# -DPREFIX=$PREFIX with PREFIX unset in the shell, and a relative PREFIX:
# refused before anything is looked at, with DESTDIR and without.
for settings in "DESTDIR=$merged" "DESTDIR="; do
  for prefix in "" usr local/..; do
    uninstall_in "$settings" -- -DPREFIX="$prefix"
    [[ $status -ne 0 && $err == *PREFIX* ]] ||
      fail "$settings -DPREFIX=$prefix: exit status $status, not refused: $err"
    [[ $(listing "$merged") == "$before" ]] ||
      fail "$settings -DPREFIX=$prefix: the fake root changed:"$'\n'"$(listing "$merged")"
  done
done
# PREFIX=/ in the fake root: bin/dirvex lies behind the bin link, and is
# passed over, named; the package's usr/bin/dirvex stays.
uninstall_in "DESTDIR=$merged" -- -DPREFIX=/
[[ $status -ne 0 ]] || fail "PREFIX=/ over a merged /usr: exit status 0"
[[ $err == *"Passed over: bin/dirvex: $merged/bin is a symbolic link"* ]] ||
  fail "PREFIX=/ over a merged /usr: bin/dirvex not named as passed over: $err"
[[ $(listing "$merged") == "$before" ]] ||
  fail "PREFIX=/ over a merged /usr: the fake root changed:"$'\n'"$(listing "$merged")"

# A prefix that is a link (usr/local to opt/local) is resolved and the
# install under it removed; a folder link below the prefix is not
# followed out of it, and a folder where a file was is left.
linked=$tmp/linked
mkdir -p "$linked/opt/local" "$linked/usr" "$linked/elsewhere/doc/dirvex/examples"
ln -s ../opt/local "$linked/usr/local"
"$cmake" --install "$build" --prefix "$linked/usr/local" >"$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "the install through a linked prefix failed"; }
uninstall_in -- -DPREFIX="$linked/usr/local"
[[ $status -eq 0 && -z $(find "$linked/opt/local" ! -type d) ]] ||
  fail "a linked prefix: exit status $status, left: $(find "$linked/opt/local" ! -type d) $err"
"$cmake" --install "$build" --prefix "$linked/usr/local" >"$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "the second install through a linked prefix failed"; }
for f in README.md copyright changelog examples/QMODEM.FON; do
  echo "not the install's" >"$linked/elsewhere/doc/dirvex/$f"
done
rm -r "$linked/opt/local/share/doc"
ln -s ../../../elsewhere/doc "$linked/opt/local/share/doc"
rm "$linked/opt/local/share/man/man1/dirvex.1"
mkdir "$linked/opt/local/share/man/man1/dirvex.1"
outside=$(listing "$linked/elsewhere")
uninstall_in -- -DPREFIX="$linked/usr/local"
[[ $status -ne 0 ]] || fail "a folder link below the prefix: exit status 0"
for f in README.md copyright changelog examples/QMODEM.FON; do
  [[ $err == *"Passed over: share/doc/dirvex/$f: $linked/opt/local/share/doc is a symbolic link"* ]] ||
    fail "share/doc/dirvex/$f behind a folder link not named as passed over: $err"
done
[[ $err == *"Passed over: $linked/opt/local/share/man/man1/dirvex.1: not a regular file"* ]] ||
  fail "a folder in the place of the manual page not named as passed over: $err"
[[ $(listing "$linked/elsewhere") == "$outside" ]] || fail "files outside the prefix were removed"
[[ ! -e $linked/opt/local/bin/dirvex && -d $linked/opt/local/share/man/man1/dirvex.1 ]] ||
  fail "a folder link below the prefix: bin/dirvex left, or the folder removed"
echo "uninstalled exactly what was installed; refused or passed over the rest"
