#!/usr/bin/env bash
# The layers' includes run downwards only: errors/ includes nothing outside
# errors/; the command line's header pulls in no directory, list or file
# code (of host/, only the backup policy, a plain value); the console writer
# uses nothing of directory/. Each rule is checked on what the compiler
# reads (-MM), so that an include that comes in through another header is
# caught too.
#
#   layering_test.sh CXX SOURCE_DIR
set -euo pipefail
cxx=$1
cd "$2"
bad=0
# forbid FILE PATTERN ALLOWED WHY: none of the project headers that FILE
# reads may match PATTERN, unless it is ALLOWED.
forbid() {
  local found
  found=$("$cxx" -std=c++20 -Isrc -MM "$1" | tr ' \\' '\n\n' | grep -E "$2" |
    grep -vxE "$3" || true)
  if [[ -n $found ]]; then
    echo "layering: $1 $4:"
    sed 's/^/  /' <<<"$found"
    bad=1
  fi
}
for f in src/errors/*.h src/errors/*.cc; do
  [[ $f == *_test.cc ]] && continue
  forbid "$f" '^src/' 'src/errors/.*' "reads a header from above errors/"
done
forbid src/run/command_line.h '^src/(directory|passlist|host)/' 'src/host/backup_policy\.h' \
  "pulls in directory, list or host code"
for f in src/run/console_writer.h src/run/console_writer.cc; do
  forbid "$f" '^src/directory/' '' "uses directory code"
done
exit "$bad"
