#!/usr/bin/env bash
# The layers' includes run downwards only, as the compiler reads them (-MM),
# so that an include that comes in through another header is caught too.
# The folders of src/ stand in this order, each on the ones below it:
#
#   errors <- host <- {directory, terminal} <- {passlist, show} <- run
#
# A file of a folder (its tests included) reads headers of its own folder
# and of the layers below only: never of a layer above, nor of the other
# folder of its own layer. A folder of src/ that the order does not name
# fails too, and so does a library of the build that holds another folder's
# code or links a library not of a layer below it. Within run/, the command
# line's header pulls in no directory, list or file code (of host/, only the
# backup policy, a plain value), and the console writer uses nothing of
# directory/.
#
#   layering_test.sh CXX SOURCE_DIR
set -euo pipefail
cxx=$1
cd "$2"

declare -A layer=([errors]=0 [host]=1 [directory]=2 [terminal]=2 [passlist]=3 [show]=3 [run]=4)

bad=0
for dir in src/*/; do
  folder=$(basename "$dir")
  if [[ -z ${layer[$folder]+set} ]]; then
    echo "layering: src/$folder/ has no place in the order of the layers"
    bad=1
  fi
done

# May a file of folder $1 read a header of folder $2?
allowed() {
  [[ $1 == "$2" ]] || ((${layer[$2]} < ${layer[$1]}))
}

# The project headers that FILE reads, one a line: "FILE HEADER".
# A header the build generates (run/version.h) is not there to be read: it
# counts by the folder it is included from as src/FOLDER/NAME. A file the
# compiler cannot read fails the test.
reads() {
  local deps
  deps=$("$cxx" -std=c++20 -Isrc -Itests -MM -MG "$1") || {
    echo "layering: the compiler cannot read $1" >&2
    return 255
  }
  tr ' \\' '\n\n' <<<"$deps" | sed -E 's|^([a-z]+/[^/]+\.h)$|src/\1|' |
    { grep -E '^src/' || true; } | { grep -vxF "$1" || true; } | sed "s|^|$1 |"
}
export -f reads
export cxx

# Every file at once, a few at a time.
edges=$(find src -name '*.cc' -o -name '*.h' | sort |
  xargs -P 4 -I{} bash -c 'reads "$1"' _ {})

while read -r file header; do
  [[ -n $file ]] || continue
  from=${file#src/}
  from=${from%%/*}
  to=${header#src/}
  to=${to%%/*}
  [[ -n ${layer[$from]+set} && -n ${layer[$to]+set} ]] || continue
  if ! allowed "$from" "$to"; then
    echo "layering: $file (in $from/) reads $header, of a layer it may not use"
    bad=1
  fi
done <<<"$edges"

# The build's libraries, as CMakeLists.txt declares them: each folder's code
# in the library dirvex_FOLDER, which links to libraries of the layers below
# it only (so that the build's link of each layer on its own holds).
sources=$(awk '
  /^add_library\(dirvex_[a-z]+ STATIC/ { lib = $1; sub(/^add_library\(dirvex_/, "", lib); next }
  lib != "" && /^\)/ { lib = ""; next }
  lib != "" && $1 ~ /^src\// { print lib, $1 }' CMakeLists.txt)
while read -r lib file; do
  [[ -n $lib ]] || continue
  folder=${file#src/}
  folder=${folder%%/*}
  if [[ $folder != "$lib" ]]; then
    echo "layering: $file is built into dirvex_$lib, not into the library of $folder/"
    bad=1
  fi
done <<<"$sources"
while read -r lib deps; do
  [[ -n $lib && -n ${layer[$lib]+set} ]] || continue
  for dep in $deps; do
    dep=${dep#dirvex_}
    if [[ -z ${layer[$dep]+set} ]] || ((${layer[$dep]} >= ${layer[$lib]})); then
      echo "layering: dirvex_$lib links dirvex_$dep, which is not a layer below it"
      bad=1
    fi
  done
done < <(sed -nE 's/^target_link_libraries\(dirvex_([a-z]+) PUBLIC (.*)\)$/\1 \2/p' CMakeLists.txt)

# forbid FILE PATTERN ALLOWED WHY: none of the project headers that FILE
# reads may match PATTERN, unless it is ALLOWED.
forbid() {
  local found
  found=$(grep -E "^$1 " <<<"$edges" | cut -d' ' -f2 | grep -E "$2" | grep -vxE "$3" || true)
  if [[ -n $found ]]; then
    echo "layering: $1 $4:"
    sed 's/^/  /' <<<"$found"
    bad=1
  fi
}
forbid src/run/command_line.h '^src/(directory|passlist|host)/' 'src/host/backup_policy\.h' \
  "pulls in directory, list or host code"
for f in src/run/console_writer.h src/run/console_writer.cc; do
  forbid "$f" '^src/directory/' '' "uses directory code"
done
exit "$bad"
