#!/usr/bin/env bash
# An install into a temporary DESTDIR puts exactly the program, its manual
# page and its documentation in place, and the installed program converts
# the installed example.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Under a umask that would keep everything private, beside a folder that
# was there before with a mode of its own (as Debian's /usr/local/share,
# 2775): the folders the install makes are 0755, the files 0644 and the
# program 0755, and the folder that was there keeps its mode.
mkdir -p "$tmp/root/usr/share"
chmod 2775 "$tmp/root/usr/share"
(umask 077 && DESTDIR="$tmp/root" "$cmake" --install "$build" --prefix /usr) >"$tmp/install.log" ||
  { cat "$tmp/install.log"; exit 1; }
modes=$(cd "$tmp/root" && find . -mindepth 1 -printf '%m %p\n' | LC_ALL=C sort -k2)
expected_modes='755 ./usr
2775 ./usr/share
755 ./usr/bin
755 ./usr/bin/dirvex
755 ./usr/share/doc
755 ./usr/share/doc/dirvex
644 ./usr/share/doc/dirvex/README.md
644 ./usr/share/doc/dirvex/changelog
644 ./usr/share/doc/dirvex/copyright
755 ./usr/share/doc/dirvex/examples
644 ./usr/share/doc/dirvex/examples/QMODEM.FON
755 ./usr/share/man
755 ./usr/share/man/man1
644 ./usr/share/man/man1/dirvex.1'
expected_modes=$(LC_ALL=C sort -k2 <<<"$expected_modes")
if [[ $modes != "$expected_modes" ]]; then
  printf 'modes under umask 077:\n%s\nexpected:\n%s\n' "$modes" "$expected_modes"
  exit 1
fi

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
