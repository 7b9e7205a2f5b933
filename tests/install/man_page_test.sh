#!/usr/bin/env bash
# The manual page renders without a single warning from man and groff, and
# passes mandoc's lint (the test is skipped without mandoc). PAGE is the
# page as the build configures and installs it (the version in its footer).
# Usage: man_page_test.sh PAGE
set -euo pipefail
page=$1
command -v man >/dev/null || { echo "man is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failed=0
# man --warnings exits 0 even when groff warns: the warnings go to stderr.
for width in 80 60; do
  MANWIDTH=$width LC_ALL=C.UTF-8 man --warnings -l "$page" >"$tmp/page" 2>"$tmp/warnings" || {
    echo "man failed at width $width"
    failed=1
  }
  if [[ -s $tmp/warnings ]]; then
    echo "man --warnings at width $width:"
    cat "$tmp/warnings"
    failed=1
  fi
done
grep -q 'dirvex 1.00' "$tmp/page" || { echo "the footer does not name dirvex 1.00"; failed=1; }

if command -v mandoc >/dev/null; then
  if ! mandoc -Tlint "$page" >"$tmp/lint" 2>&1 || [[ -s $tmp/lint ]]; then
    echo "mandoc -Tlint:"
    cat "$tmp/lint"
    failed=1
  fi
else
  # A skip, not a pass: the lint did not run.
  ((failed)) && exit 1
  echo "mandoc is not installed (man and groff found nothing; the lint is not run)"
  exit 77
fi
exit $failed
