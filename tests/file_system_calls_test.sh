#!/usr/bin/env bash
# Only the real file system's Env (host/env_posix.cc) calls the file system,
# so that a test's Env sees every file operation of a run. The check reads
# the symbols each compiled file of the libraries leaves to the C library
# (nm -u), so that a call is seen however it is written. The libraries
# given are every layer's but the terminal's, whose own handling of its tty
# and of the console's input stands behind a seam of its own. One exception:
# the start-up's standard descriptors (run/program.cc: open, fcntl), opened
# on /dev/null before anything else is opened.
# Writes to standard output and error, and the checks whether they are a
# terminal, are the program's output, not file operations.
#
#   file_system_calls_test.sh NM LIBRARY...
set -euo pipefail
nm=$1
shift

# The calls on names, on open files and on folders, as the C library and
# the C++ library export them (also their 64-bit and checked variants).
calls='open|openat|creat|fopen|fdopen|freopen|stat|fstat|lstat|fstatat|statx|access|faccessat|'
calls+='euidaccess|eaccess|opendir|fdopendir|readdir|closedir|scandir|getcwd|'
calls+='get_current_dir_name|getwd|realpath|canonicalize_file_name|readlink|readlinkat|lseek|'
calls+='pread|pwrite|read|close|ftruncate|truncate|fsync|fdatasync|fchmod|chmod|fchmodat|chown|'
calls+='fchown|lchown|unlink|unlinkat|remove|rename|renameat|renameat2|link|linkat|symlink|'
calls+='symlinkat|mkdir|mkdirat|rmdir|mkfifo|mknod|mkstemp|mkostemp|mkdtemp|tmpfile|flock|lockf|'
calls+='fcntl|dup|dup2|dup3'
pattern="^(__)?($calls)(64)?(_chk|_2)?\$|filesystem|basic_[io]?fstream|basic_filebuf"

bad=0
seen=0
for library in "$@"; do
  # "LIBRARY:OBJECT: U SYMBOL" for each symbol an object leaves undefined.
  while read -r where _ symbol; do
    object=${where%:}
    object=${object##*:}
    [[ $symbol =~ $pattern ]] || continue
    case "$object:$symbol" in
      env_posix.cc.o:*)
        seen=1
        continue
        ;;
      program.cc.o:__open_2 | program.cc.o:open | program.cc.o:fcntl) continue ;;
    esac
    echo "file system calls: $object ($(basename "$library")) calls $symbol, not through the Env"
    bad=1
  done < <("$nm" -u -A "$library")
done
if ((seen == 0)); then
  echo "file system calls: no call of env_posix.cc seen; the check reads nothing"
  bad=1
fi
exit "$bad"
