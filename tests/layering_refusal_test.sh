#!/usr/bin/env bash
# The layering test refuses what it is there to refuse: in a scratch copy of
# the sources, an include that runs back up (also through another header),
# one between the two folders of a layer, a folder the order does not name,
# a library that links one above it, and a file built into another folder's
# library each fail it; the copy as it stands passes.
#
#   layering_refusal_test.sh CXX SOURCE_DIR
set -euo pipefail
cxx=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fresh() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/tests"
  cp -r "$source_dir/src" "$scratch/tree/"
  cp "$source_dir/CMakeLists.txt" "$scratch/tree/"
  cp -r "$source_dir/tests/support" "$scratch/tree/tests/"
}

failed=0
# expect WHAT STATUS TEXT: the layering test gives STATUS on the tree, and
# says TEXT (when given).
expect() {
  local out status=0
  out=$(bash "$source_dir/tests/layering_test.sh" "$cxx" "$scratch/tree" 2>&1) || status=$?
  if [[ $status != "$2" ]] || { [[ -n $3 ]] && ! grep -qF -- "$3" <<<"$out"; }; then
    echo "layering refusal: $1: status $status, expected $2${3:+ and \"$3\"}:"
    sed 's/^/  /' <<<"$out"
    failed=1
  fi
}

fresh
expect "the sources as they stand" 0 ""

fresh
echo '#include "run/program.h"' >>"$scratch/tree/src/errors/error.h"
expect "errors/ reading run/" 1 "src/errors/error.h (in errors/) reads src/run/program.h"

fresh
# Through a header of host/ that passlist/ reads in turn.
echo '#include "show/listing.h"' >>"$scratch/tree/src/host/file_name.h"
expect "host/ reading show/, seen in passlist/" 1 \
  "src/passlist/companion.cc (in passlist/) reads src/show/listing.h"

fresh
echo '#include "terminal/utf8.h"' >>"$scratch/tree/src/directory/coding.cc"
expect "directory/ reading terminal/, of its own layer" 1 \
  "src/directory/coding.cc (in directory/) reads src/terminal/utf8.h"

fresh
mkdir "$scratch/tree/src/extra"
echo '// nothing' >"$scratch/tree/src/extra/extra.h"
expect "a folder of no layer" 1 "src/extra/ has no place in the order of the layers"

fresh
sed -i 's/^target_link_libraries(dirvex_host PUBLIC dirvex_errors)$/target_link_libraries(dirvex_host PUBLIC dirvex_errors dirvex_run)/' \
  "$scratch/tree/CMakeLists.txt"
expect "host linking run" 1 "dirvex_host links dirvex_run, which is not a layer below it"

fresh
sed -i '\|^  src/host/whole_file.cc$|d; s|^  src/run/program.cc$|&\n  src/host/whole_file.cc|' \
  "$scratch/tree/CMakeLists.txt"
expect "a file of host/ built into run's library" 1 \
  "src/host/whole_file.cc is built into dirvex_run, not into the library of host/"

exit "$failed"
