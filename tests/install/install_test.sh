#!/usr/bin/env bash
# An install into a temporary DESTDIR puts exactly the program, its manual
# page and its documentation in place, and the installed program converts
# the installed example.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

DESTDIR="$tmp/root" "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" ||
  { cat "$tmp/install.log"; exit 1; }

expected='usr/bin/dirvex
usr/share/doc/dirvex/README.md
usr/share/doc/dirvex/changelog
usr/share/doc/dirvex/copyright
usr/share/doc/dirvex/examples/QMODEM.FON
usr/share/man/man1/dirvex.1'
actual=$(cd "$tmp/root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
  printf 'installed files:\n%s\nexpected:\n%s\n' "$actual" "$expected"
  exit 1
fi
[[ -x $tmp/root/usr/bin/dirvex ]] || { echo "usr/bin/dirvex is not executable"; exit 1; }

# The scripted run of the manual page's example, in a fresh directory.
mkdir "$tmp/work"
cp "$tmp/root/usr/share/doc/dirvex/examples/QMODEM.FON" "$tmp/work/"
status=0
(cd "$tmp/work" && printf 'yto\n\n' | "$tmp/root/usr/bin/dirvex" >"$tmp/out" 2>&1) || status=$?
if [[ $status -ne 0 ]] || ! grep -q '6 entries processed; 5 entries converted!' "$tmp/out"; then
  echo "the installed program's run ended with status $status:"
  cat "$tmp/out"
  exit 1
fi
size=$(stat -c %s "$tmp/work/PMCOMM.FON")
[[ $size -eq $((6 * 122)) ]] || { echo "PMCOMM.FON has $size bytes, not 732"; exit 1; }
mode=$(stat -c %a "$tmp/work/PASWORDS.LST")
[[ $mode == 600 ]] || { echo "PASWORDS.LST has mode $mode"; exit 1; }
echo "installed: $(tr '\n' ' ' <<<"$actual")"
