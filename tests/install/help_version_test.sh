#!/usr/bin/env bash
# --help and --version print their text on standard output and exit 0
# without starting the dialogue: answers waiting on standard input stay
# unread, and no file in the working directory is created or changed.
# Every other argument is ignored.
# Usage: help_version_test.sh DIRVEX
set -euo pipefail
dirvex=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/work"
cd "$tmp/work"
: >QMODEM.FON  # a directory without records: a run would make PMCOMM.FON
printf 'old' >PASWORDS.LST
snapshot() { find . -printf '%p %s %m %T@\n' | LC_ALL=C sort; }
before=$(snapshot)

failed=0
fail() { echo "$*"; failed=1; }

# Runs dirvex with the arguments given, the answers of a full run on
# standard input; sets status, out and err.
run() {
  status=0
  printf 'yto\n\n' | "$dirvex" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  out=$(cat "$tmp/out"; echo .)
  out=${out%.}
  err=$(cat "$tmp/err")
}

run --help
help=$out
for want in 'Usage: dirvex' 'QMODEM.FON' 'PMCOMM.FON' 'PASWORDS.LST' 'standard input' \
  'Please correct and re-start.' '130' 'man dirvex'; do
  [[ $help == *"$want"* ]] || fail "--help does not mention: $want"
done
[[ $help == *$'\n' ]] || fail "--help does not end with a line end"

for args in "--help" "-h" "QMODEM.FON --help" "-h --version" "--help -x"; do
  # shellcheck disable=SC2086
  run $args
  [[ $status -eq 0 ]] || fail "dirvex $args: exit status $status"
  [[ $out == "$help" ]] || fail "dirvex $args: not the help text: $out"
  [[ -z $err ]] || fail "dirvex $args: on standard error: $err"
done
for args in "--version" "x --version" "--version --help -h"; do
  # shellcheck disable=SC2086
  run $args
  [[ $status -eq 0 ]] || fail "dirvex $args: exit status $status"
  [[ $out == $'dirvex 1.00\n' ]] || fail "dirvex $args: printed [$out]"
  [[ -z $err ]] || fail "dirvex $args: on standard error: $err"
done
after=$(snapshot)
[[ $after == "$before" ]] || fail $'files changed:\n'"$before"$'\n---\n'"$after"

# Standard output that takes nothing: a message and status 2.
status=0
"$dirvex" --version >/dev/full 2>"$tmp/err" </dev/null || status=$?
[[ $status -eq 2 ]] || fail "--version to /dev/full: exit status $status"
grep -q '^dirvex: ' "$tmp/err" || fail "--version to /dev/full: no message"

# Other arguments, and options behind "--", are ignored: the run happens.
run QMODEM.FON -x -- --help
[[ $status -eq 0 ]] || fail "dirvex QMODEM.FON -x -- --help: exit status $status: $out"
[[ $out == *'0 entries processed; 0 entries converted!'* ]] || fail "no conversion run: $out"
[[ $(stat -c %s PMCOMM.FON 2>/dev/null) == 122 ]] || fail "no PMCOMM.FON with its closing record"
exit $failed
