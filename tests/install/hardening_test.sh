#!/usr/bin/env bash
# An optimised build makes a hardened program, as a Debian build with
# dpkg-buildflags (hardening=+all) would: a position-independent executable,
# bound at start (BIND_NOW) with its relocations read-only after that
# (GNU_RELRO), the stack protector in, and its code compiled so that libc
# calls with a buffer of known size are checked (_FORTIFY_SOURCE).
# Usage: hardening_test.sh BUILD_DIR hardened|plain PROGRAM...
set -euo pipefail
build=$1 kind=$2
shift 2
if [[ $kind != hardened ]]; then
  echo "not a hardened optimised build (a sanitizer or fuzz build, or -DDIRVEX_HARDENING=OFF): no hardening to check"
  exit 77
fi
command -v readelf >/dev/null || { echo "readelf is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

# Both links of the program: the build's and the Debian package's.
for program in "$@"; do
  header=$(readelf -hW "$program")
  dynamic=$(readelf -dW "$program")
  segments=$(readelf -lW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  [[ $header == *"Type:"*"DYN"* ]] ||
    fail "$program: not a position-independent executable: $(grep Type: <<<"$header")"
  grep -Eq '\(FLAGS_1\).*Flags:.* PIE' <<<"$dynamic" || fail "$program: no PIE in FLAGS_1"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*Flags:.* NOW' <<<"$dynamic" ||
    fail "$program: not bound at start (BIND_NOW)"
  grep -q GNU_RELRO <<<"$segments" || fail "$program: no GNU_RELRO segment"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program: no stack protector (__stack_chk_fail)"
  # Fortified calls: libc calls whose buffer size the compiler knows but
  # cannot prove large enough go through their checked forms.
  chk=$(awk '$8 ~ /^__[a-z0-9_]+_chk(@|$)/ && $8 !~ /^__stack_chk/ { print $8 }' <<<"$symbols")
  [[ -n $chk ]] || fail "$program: no fortified call (__*_chk)"
done

# hardening-check (devscripts) agrees, but for what README.md says it
# cannot show: control-flow protection, which Debian 12's start files do
# not have (so no program there is marked), and stack clash probes, which
# it finds only in a function with a large stack frame.
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
have_hardening_check=0
if command -v hardening-check >/dev/null; then
  have_hardening_check=1
  for program in "$@"; do
    report=$(hardening-check "$program" 2>&1 || true)
    while IFS= read -r line; do
      case $line in
        "$program:" | *": yes"*) ;;
        " Stack clash protection: unknown, no -fstack-clash-protection instructions found") ;;
        " Control flow integrity: no, not found!")
          tr -s ' \n' '  ' <"$readme" | grep -qF '"Control flow integrity: no"' ||
            fail "$program: $line, and README.md does not say so"
          ;;
        *) fail "$program: hardening-check:$line" ;;
      esac
    done <<<"$report"
  done
fi

# And a probe compiled exactly as the program's main.cc shows that those
# flags fortify such a call.
source "$(dirname "$0")/main_flags.sh"
main_flags "$build"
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
"$compiler" "${flags[@]}" -o "$tmp/probe.o" -c "$tmp/probe.cc" ||
  fail "the probe does not compile with main.cc's flags"
if [[ -f $tmp/probe.o ]]; then
  grep -q '__read_chk' <<<"$(readelf -sW "$tmp/probe.o")" ||
    fail "main.cc's flags do not fortify a read into a buffer of known size: ${flags[*]}"
fi
if ((!failed && !have_hardening_check)); then
  echo "hardening-check is not installed (the rest passed)"
  exit 77
fi
exit $failed
