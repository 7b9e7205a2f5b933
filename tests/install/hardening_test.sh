#!/usr/bin/env bash
# An optimised build makes a hardened program, as a Debian build with
# dpkg-buildflags (hardening=+all) would: a position-independent executable,
# bound at start (BIND_NOW) with its relocations read-only after that
# (GNU_RELRO), the stack protector in, and its code compiled so that libc
# calls with a buffer of known size are checked (_FORTIFY_SOURCE).
# Usage: hardening_test.sh DIRVEX BUILD_DIR hardened|plain
set -euo pipefail
dirvex=$1 build=$2 kind=$3
if [[ $kind != hardened ]]; then
  echo "not a hardened optimised build (a sanitizer or fuzz build, or -DDIRVEX_HARDENING=OFF): no hardening to check"
  exit 77
fi
command -v readelf >/dev/null || { echo "readelf is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

header=$(readelf -hW "$dirvex")
dynamic=$(readelf -dW "$dirvex")
segments=$(readelf -lW "$dirvex")
symbols=$(readelf --dyn-syms -W "$dirvex")
[[ $header == *"Type:"*"DYN"* ]] || fail "not a position-independent executable: $(grep Type: <<<"$header")"
grep -Eq '\(FLAGS_1\).*Flags:.* PIE' <<<"$dynamic" || fail "no PIE in FLAGS_1"
grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*Flags:.* NOW' <<<"$dynamic" ||
  fail "not bound at start (BIND_NOW)"
grep -q GNU_RELRO <<<"$segments" || fail "no GNU_RELRO segment"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector (__stack_chk_fail)"

# Fortified calls: libc calls whose buffer size the compiler knows but
# cannot prove large enough go through their checked forms.
chk=$(awk '$8 ~ /^__[a-z0-9_]+_chk(@|$)/ && $8 !~ /^__stack_chk/ { print $8 }' <<<"$symbols")
[[ -n $chk ]] || fail "no fortified call (__*_chk) in the program"
# And a probe compiled exactly as the program's main.cc shows that those
# flags fortify such a call.
command=$(grep -m1 '"command": .*dirvex_main\.dir/src/run/main\.cc\.o' "$build/compile_commands.json" |
  sed -e 's/^ *"command": "//' -e 's/",\{0,1\}$//')
[[ -n $command ]] || { echo "no compile command for src/run/main.cc in $build"; exit 1; }
read -r -a words <<<"$command"
flags=()
for ((i = 1; i < ${#words[@]}; ++i)); do
  case ${words[i]} in
    -o | -c) ((++i)) ;;
    *) flags+=("${words[i]}") ;;
  esac
done
for want in -D_FORTIFY_SOURCE= -fstack-protector-strong -fstack-clash-protection -fPIE; do
  [[ " ${flags[*]} " == *" $want"* ]] || fail "main.cc is compiled without $want"
done
if [[ $(uname -m) == x86_64 || $(uname -m) == i?86 ]]; then
  [[ " ${flags[*]} " == *" -fcf-protection"* ]] || fail "main.cc is compiled without -fcf-protection"
fi
cat >"$tmp/probe.cc" <<'PROBE'
#include <unistd.h>
int probe(int fd, unsigned long n) {
  char buffer[16];
  return ::read(fd, buffer, n) > 0 ? buffer[0] : 0;
}
PROBE
"${words[0]}" "${flags[@]}" -o "$tmp/probe.o" -c "$tmp/probe.cc" ||
  fail "the probe does not compile with main.cc's flags"
if [[ -f $tmp/probe.o ]]; then
  grep -q '__read_chk' <<<"$(readelf -sW "$tmp/probe.o")" ||
    fail "main.cc's flags do not fortify a read into a buffer of known size: ${flags[*]}"
fi
exit $failed
