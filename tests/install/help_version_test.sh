#!/usr/bin/env bash
# --help and --version print their text on standard output and exit 0
# without starting the dialogue: answers waiting on standard input stay
# unread, and no file in the working directory is created or changed. They
# end the reading of the command line at once, so that whatever follows
# them is not looked at; an option or operand that is refused before them
# gets the usage error instead.
# Usage: help_version_test.sh DIRVEX
set -euo pipefail
dirvex=$1
license=$(cd "$(dirname "$0")/../.." && pwd)/LICENSE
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
# standard input (a file: a pipe's writer could die of SIGPIPE when dirvex
# ends without reading); sets status, out and err.
printf 'yto\n\n' >"$tmp/answers"
run() {
  status=0
  "$dirvex" "$@" <"$tmp/answers" >"$tmp/out" 2>"$tmp/err" || status=$?
  out=$(cat "$tmp/out"; echo .)
  out=${out%.}
  err=$(cat "$tmp/err")
}

run --help
help=$out
for want in 'Usage: dirvex [OPTION]... [QMODEM-FILE [PMCOMM-FILE]]' \
  '-l, --list' '-L, --no-list' '-t, --translate' '-b, --blank' '-a, --append' \
  '-o, --overwrite' '-q, --quiet' '-h, --help' '--version' '      --force' \
  'QMODEM.FON' 'PMCOMM.FON' 'PASWORDS.LST in' 'the working directory' 'fixed words' \
  'standard input' "printf 'yto\\n\\n' | dirvex" \
  'Please correct and re-start.' '130' 'a backup that' 'man dirvex' \
  'dirvex --show [--format=FORMAT] [--encoding=NAME] [--csv | --json]' '--csv' \
  '--json' '--encoding=NAME' 'cp437' '--fields=LIST' 'import it as text' \
  'dirvex --show PMCOMM.FON' 'or --show listed every file' 'escaped' \
  'dirvex --dry-run [--encoding=NAME] [--csv | --json] [OPTION]...' '--dry-run' \
  'dirvex --dry-run -lto QMODEM.FON'; do
  [[ $help == *"$want"* ]] || fail "--help does not mention: $want"
done
[[ $help == *$'\n' ]] || fail "--help does not end with a line end"

version=$'dirvex 1.00\nCopyright (c) 2026 The Dirvex authors\n'
version+=$'License MIT: the MIT License <https://opensource.org/license/mit>.\n'
version+=$'This is free software: you are free to change and redistribute it.\n'
version+=$'There is NO WARRANTY, to the extent permitted by law.\n'
# The licence named is the one in LICENSE.
grep -qx 'MIT License' "$license" || fail "LICENSE is not the MIT licence"
grep -qx 'Copyright (c) 2026 The Dirvex authors' "$license" ||
  fail "LICENSE has another copyright line"

for args in "--help" "-h" "--he" "QMODEM.FON --help" "-h --version" "--help -x" \
  "-lto --help --bogus" "a b c -h" "-lh"; do
  # shellcheck disable=SC2086
  run $args
  [[ $status -eq 0 ]] || fail "dirvex $args: exit status $status"
  [[ $out == "$help" ]] || fail "dirvex $args: not the help text: $out"
  [[ -z $err ]] || fail "dirvex $args: on standard error: $err"
done
for args in "--version" "--vers" "x --version" "--version --help -h" "-q --version --list=x"; do
  # shellcheck disable=SC2086
  run $args
  [[ $status -eq 0 ]] || fail "dirvex $args: exit status $status"
  [[ $out == "$version" ]] || fail "dirvex $args: printed [$out]"
  [[ -z $err ]] || fail "dirvex $args: on standard error: $err"
done

# Usage errors: one line in getopt's words and the hint, status 2, nothing
# on standard output, no file touched.
hint="Try 'dirvex --help' for more information."
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  run $args
  [[ $status -eq 2 ]] || fail "dirvex $args: exit status $status"
  [[ -z $out ]] || fail "dirvex $args: on standard output: $out"
  [[ $err == "$message"$'\n'"$hint" ]] || fail "dirvex $args: on standard error: $err"
done <<'EOF'
--verison|dirvex: unrecognized option '--verison'
-x|dirvex: invalid option -- 'x'
-V|dirvex: invalid option -- 'V'
--list=x|dirvex: option '--list' doesn't allow an argument
--bogus --help|dirvex: unrecognized option '--bogus'
old.fon new.fon third|dirvex: extra operand 'third'
EOF
after=$(snapshot)
[[ $after == "$before" ]] || fail $'files changed:\n'"$before"$'\n---\n'"$after"

# Standard output that takes nothing: a message and status 2.
for option in --version --help; do
  status=0
  "$dirvex" "$option" >/dev/full 2>"$tmp/err" </dev/null || status=$?
  [[ $status -eq 2 ]] || fail "$option to /dev/full: exit status $status"
  grep -q '^dirvex: ' "$tmp/err" || fail "$option to /dev/full: no message"
done

# Options behind "--" are operands: here the Qmodem file "--help".
status=0
"$dirvex" -q -Lbo -- --help PMCOMM.FON </dev/null >"$tmp/out" 2>"$tmp/err" || status=$?
[[ $status -eq 1 ]] || fail "dirvex -q -Lbo -- --help PMCOMM.FON: exit status $status"
[[ ! -s $tmp/out ]] || fail "dirvex -q -Lbo -- --help PMCOMM.FON: on standard output: $(cat "$tmp/out")"
want=$'dirvex: --help: No such file or directory\nPath or file not found or NFG\n'
want+='Please correct and re-start.'
[[ $(tr -d '\r' <"$tmp/err") == "$want" ]] ||
  fail "dirvex -q -Lbo -- --help PMCOMM.FON: on standard error: $(cat "$tmp/err")"
[[ ! -e PMCOMM.FON ]] || fail "PMCOMM.FON made although the Qmodem file is missing"

# Without arguments the dialogue runs as ever.
run
[[ $status -eq 0 ]] || fail "dirvex: exit status $status: $out"
[[ $out == *'0 entries processed; 0 entries converted!'* ]] || fail "no conversion run: $out"
[[ $(stat -c %s PMCOMM.FON 2>/dev/null) == 122 ]] || fail "no PMCOMM.FON with its closing record"
exit $failed
