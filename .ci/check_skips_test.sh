#!/usr/bin/env bash
# CI's check of skipped tests (.ci/run's check_skips, as it stands there),
# on a real ctest run of a small project whose tests skip as this project's
# do: a GoogleTest skip with its message, and scripts that exit 77 after
# saying why. A skip for want of a package that CI installs, or of a
# command one of them ships, fails the check and is named, wherever the
# script says it; any other skip is only listed. .ci/run runs it before it
# relies on check_skips; it is no test of the product, so not one of ctest's.
# Usage: .ci/check_skips_test.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 source=$2
ctest=$(dirname "$cmake")/ctest
command -v dpkg-query >/dev/null || { echo "dpkg-query is not installed"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

# The project: each test prints its lines and ends with its status.
mkdir "$tmp/project"
cat >"$tmp/project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
foreach(name Google.WantsACommand Script.ManyNotes Script.OtherReason Script.Passes)
  add_test(NAME ${name} COMMAND sh ${CMAKE_SOURCE_DIR}/${name}.sh)
endforeach()
set_tests_properties(Script.ManyNotes Script.OtherReason Script.Passes
                     PROPERTIES SKIP_RETURN_CODE 77)
# As gtest_discover_tests marks a GoogleTest skip.
set_tests_properties(Google.WantsACommand PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
EOF
# ctest is a command of the package cmake.
cat >"$tmp/project/Google.WantsACommand.sh" <<'EOF'
echo '[ RUN      ] Google.WantsACommand'
echo './google_test.cc:12: Skipped'
echo 'ctest is not installed'
echo '[  SKIPPED ] Google.WantsACommand (0 ms)'
EOF
# Like the README test's summary: the package CI installs is named first.
cat >"$tmp/project/Script.ManyNotes.sh" <<'EOF'
echo '== the first part'
echo 'skipped for want of a tool:'
echo '  first: git is not installed: the clean tree is not checked'
echo '  second: apt-get-stand-in is not installed'
echo '  third: cc-stand-in is not installed'
echo '  fourth: cc-stand-in is not installed'
exit 77
EOF
printf '%s\n' 'echo "not a hardened build: nothing to check"' 'exit 77' \
  >"$tmp/project/Script.OtherReason.sh"
echo 'exit 0' >"$tmp/project/Script.Passes.sh"
"$cmake" -S "$tmp/project" -B "$tmp/tree" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; exit 1; }

# check PATTERN: runs ctest on the tests PATTERN matches and then CI's
# check; sets `status` and `out` (the check's output).
eval "$(sed -n '/^packages=(/,/)/p' "$source/.ci/run")"
eval "$(sed -n '/^declare -A provided=()/,/^}/p' "$source/.ci/run")" 2>/dev/null
declare -F check_skips >/dev/null || { echo "no check_skips in $source/.ci/run"; exit 1; }
check() {
  "$ctest" --test-dir "$tmp/tree" -R "$1" >"$tmp/ctest.out" 2>&1 || true
  status=0
  out=$(check_skips "$tmp/tree" "$tmp/ctest.out" 2>&1) || status=$?
}

check .
[[ $status -ne 0 ]] || fail "skips for want of git and ctest: the check passes:"$'\n'"$out"
for want in "Google.WantsACommand skipped, for want of ctest, which CI installs" \
  "Script.ManyNotes skipped, for want of git, which CI installs" \
  "skipped: Script.OtherReason: not a hardened build: nothing to check"; do
  grep -qF -- "$want" <<<"$out" || fail "the check does not say: $want"$'\n'"$out"
done
grep -q 'for want of cc-stand-in\|for want of apt-get-stand-in\|Script.OtherReason skipped, for want' \
  <<<"$out" && fail "a skip for a tool CI does not install fails the check:"$'\n'"$out"

check 'Script\.(OtherReason|Passes)'
[[ $status -eq 0 && $out == "skipped: Script.OtherReason: not a hardened build: nothing to check " ]] ||
  fail "only another reason's skip: status $status:"$'\n'"$out"
exit $failed
