#!/usr/bin/env bash
# Every command that README.md shows works as the README says. The test
# reads the commands from the README itself (its indented code lines, and
# the "$ " lines of its session transcript) and runs each through its case
# below, in a scratch copy of the source tree or of the example directory;
# a command without a case, or a case whose command the README no longer
# shows, fails the test, so that the two cannot drift apart.
#
# Installs go into a DESTDIR, never into the system. The scratch tree's
# build/ is the build under test: what the README does with build/, the
# test does with it. The two quick-start commands are not run again from
# inside the test suite: the build-and-run one runs with a stand-in cmake
# that checks its arguments and puts the program already built in place,
# and the test command is checked to be the one CI runs.
# Usage: readme_test.sh SOURCE_DIR BUILD_DIR DIRVEX CMAKE
set -uo pipefail
source=$1 build=$2 dirvex=$3 cmake=$4
readme=$source/README.md
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failed=()
fail() {
  echo "FAIL: $*"
  failed+=("$current")
}
# A part left out for want of a tool, or of what a release tarball lacks
# (.git, .ci/); the test then ends as skipped, and says why.
skipped=()
note() {
  echo "  note: $*"
  skipped+=("$current: $*")
}

# --- The README's commands -------------------------------------------------

# Indented code lines outside fenced blocks, one command a line.
mapfile -t shown < <(awk '/^```/ { fenced = !fenced; next }
                          !fenced && /^    [^ ]/ { sub(/^    /, ""); print }' "$readme")
((${#shown[@]})) || {
  echo "no commands found in $readme"
  exit 1
}

# --- Scratch places ----------------------------------------------------------

# A copy of the source tree as git has it (tracked and new files, not the
# ignored ones), itself a git tree with one commit, so that a command's
# effect on `git status` shows.
# Without one (a release tarball) the tree is copied as it stands and what
# only git shows is left out, said why.
have_git=0 no_git_reason=
if ! command -v git >/dev/null; then
  no_git_reason="git is not installed"
elif ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  no_git_reason="not a git checkout ($source)"
else
  have_git=1
fi
# The comparisons with CI's script need it: a tree without .ci/ (a
# distribution's tarball) runs the rest.
have_ci=0
[[ -f $source/.ci/run ]] && have_ci=1
copy_tree() {
  local dest=$1
  mkdir -p "$dest"
  if ((have_git)); then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
      tar --null -T - -cf -) | tar -C "$dest" -xf -
    git -C "$dest" init -q
    git -C "$dest" add -A
    git -C "$dest" -c user.name=test -c user.email=test@example.invalid commit -qm tree
  else
    tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$dest" -xf -
  fi
}
# Prints what `git status` shows in the tree; nothing when it is clean.
tree_changes() {
  if ((have_git)); then git -C "$1" status --porcelain; fi
}

tree=$tmp/tree
copy_tree "$tree"
ln -s "$(realpath "$build")" "$tree/build"
# `build` is a symbolic link in the scratch tree; git would list it.
echo build >>"$tree/.git/info/exclude" 2>/dev/null || true

# `dirvex` on the PATH is the program under test; cmake and cpack are the
# ones of this build.
bin=$tmp/bin
mkdir -p "$bin"
ln -s "$(realpath "$dirvex")" "$bin/dirvex"
export PATH="$bin:$(dirname "$cmake"):$PATH"
export LC_ALL=C.UTF-8

# Two copies of the example directory, for the two ways of scripting a run,
# each with a second directory old/QMODEM.FON (the example's first three
# records, two of them entries).
for d in keys options transcript loop pipe; do
  mkdir -p "$tmp/$d/old"
  cp "$source/examples/QMODEM.FON" "$tmp/$d/"
  head -c $((3 * 118)) "$source/examples/QMODEM.FON" >"$tmp/$d/old/QMODEM.FON"
done

# Runs a command line with bash in a directory, standard input from a file;
# sets status and out (standard output and error).
run_in() {
  local dir=$1 input=$2 line=$3
  shift 3
  status=0
  out=$(cd "$dir" && env "$@" bash -c "$line" <"$input" 2>&1) || status=$?
}
printf 'yto\n\n' >"$tmp/yto"
expect_run() {  # what a completed run of the example prints, and status 0
  [[ $status -eq 0 ]] || fail "$current: exit status $status:"$'\n'"$out"
  [[ $out == *"$1 entries processed; $2 entries converted!"* ]] ||
    fail "$current: no summary for $1 entries, $2 converted:"$'\n'"$out"
}
same_file() {  # same_file A B: the two files hold the same bytes
  cmp -s "$1" "$2" || fail "$current: $1 and $2 differ"
}
is_ci_command() {  # CI (.ci/run) runs this very line
  ((have_ci)) || {
    note "no .ci/run in $source: not compared with CI's commands"
    return
  }
  grep -qxF -- "$current" <<<"$(sed 's/^[[:space:]]*//' "$source/.ci/run")" ||
    fail "$current: not a line of .ci/run, which is to run it as it stands"
}

# --- The cases, in the order they run ------------------------------------------

quick_start_run() {
  # A fresh tree, with no build yet; the stand-in cmake checks that the
  # build is bounded by the machine's cores and puts the program in place.
  local quick=$tmp/quick shim=$tmp/shim
  copy_tree "$quick"
  mkdir -p "$shim"
  cat >"$shim/cmake" <<EOF
#!/usr/bin/env bash
echo "cmake \$*" >>"$tmp/cmake.log"
if [[ \$1 == -S && \$2 == . && \$3 == -B ]]; then mkdir -p "\$4"; exit 0; fi
if [[ \$1 == --build ]]; then
  dir=\$2; shift 2
  jobs= target=
  while ((\$#)); do
    case \$1 in
      --parallel | -j) jobs=\$2; shift ;;
      --target) target=\$2; shift ;;
    esac
    shift
  done
  [[ \$jobs =~ ^[1-9][0-9]*\$ && \$jobs -le \$(nproc) ]] || { echo "build not bounded by nproc: [\$jobs]"; exit 1; }
  [[ \$target == dirvex ]] || { echo "builds \$target, not dirvex"; exit 1; }
  cp "$(realpath "$dirvex")" "\$dir/dirvex"
  exit 0
fi
echo "unexpected cmake \$*"; exit 1
EOF
  chmod +x "$shim/cmake"
  run_in "$quick" "$tmp/yto" "$current" PATH="$shim:$PATH"
  expect_run 6 5
  [[ $(stat -c %s "$quick/examples/PMCOMM.FON" 2>/dev/null) == $((6 * 122)) ]] ||
    fail "$current: no examples/PMCOMM.FON of 6 records"
  [[ $(stat -c %a "$quick/examples/PASWORDS.LST" 2>/dev/null) == 600 ]] ||
    fail "$current: no examples/PASWORDS.LST of mode 0600"
  if ((have_git)); then
    local changes
    changes=$(tree_changes "$quick")
    [[ -z $changes ]] || fail "$current: git status is not clean:"$'\n'"$changes"
  else
    note "$no_git_reason: the clean git status is not checked"
  fi
}

quick_start_tests() { is_ci_command; }
prerequisites() {
  # Not run: the line names exactly the packages that CI installs.
  local named ci
  [[ $current == "apt-get install "* ]] || {
    fail "$current: not an apt-get install line"
    return
  }
  named=$(tr ' ' '\n' <<<"${current#apt-get install }" | grep -v '^$' | LC_ALL=C sort)
  # Nothing uses GoogleTest's gmock: its package is no build need.
  if grep -qx libgmock-dev <<<"$named" &&
    ! grep -rqE --include='*.cc' --include='*.h' '#include <gmock/' "$source/src" "$source/tests" \
      "$source/fuzz"; then
    fail "$current: names libgmock-dev, which nothing uses"
  fi
  ((have_ci)) || {
    note "no .ci/run in $source: the packages are not compared with CI's"
    return
  }
  # shellcheck disable=SC1090
  ci=$(source <(sed -n '/^packages=(/,/)/p' "$source/.ci/run") &&
    printf '%s\n' "${packages[@]}" | LC_ALL=C sort)
  [[ -n $ci ]] || fail "$current: no packages=(...) list in .ci/run"
  [[ $named == "$ci" ]] ||
    fail "$current: not the packages .ci/run installs:"$'\n'"$(diff <(echo "$named") <(echo "$ci"))"
}
fuzz_build() { is_ci_command; }

keys_convert() {
  run_in "$tmp/keys" /dev/null "$current"
  expect_run 6 5
  cp "$tmp/keys/PMCOMM.FON" "$tmp/keys.PMCOMM.FON"
  cp "$tmp/keys/PASWORDS.LST" "$tmp/keys.PASWORDS.LST"
}
options_convert() {
  # Nothing to read: the options answer everything.
  run_in "$tmp/options" /dev/null "$current"
  expect_run 6 5
  same_file "$tmp/options/PMCOMM.FON" "$tmp/keys.PMCOMM.FON"
  same_file "$tmp/options/PASWORDS.LST" "$tmp/keys.PASWORDS.LST"
}
keys_append() {
  run_in "$tmp/keys" /dev/null "$current"
  expect_run 3 2
  [[ $(stat -c %s "$tmp/keys/PMCOMM.FON") == $(((5 + 2 + 1) * 122)) ]] ||
    fail "$current: PMCOMM.FON does not hold 7 entries and the closing record"
  same_file "$tmp/keys/PASWORDS.LST" "$tmp/keys.PASWORDS.LST"
}
options_append() {
  run_in "$tmp/options" /dev/null "$current"
  expect_run 3 2
  same_file "$tmp/options/PMCOMM.FON" "$tmp/keys/PMCOMM.FON"
  same_file "$tmp/options/PASWORDS.LST" "$tmp/keys.PASWORDS.LST"
}

loop_append() {
  # Two folders below: both appended, the second name no answer of the
  # first run, no list.
  rm -f "$tmp/loop/PMCOMM.FON"
  mkdir -p "$tmp/loop/b"
  cp "$source/examples/QMODEM.FON" "$tmp/loop/b/"
  run_in "$tmp/loop" "$tmp/yto" "$current"
  [[ $status -eq 0 && -z $out ]] || fail "$current: exit status $status:"$'\n'"$out"
  [[ $(stat -c %s "$tmp/loop/PMCOMM.FON" 2>/dev/null) == $(((5 + 2 + 1) * 122)) ]] ||
    fail "$current: PMCOMM.FON does not hold 7 entries and the closing record"
  [[ ! -e $tmp/loop/PASWORDS.LST ]] || fail "$current: a password list was made"
}
pipe_convert() {
  # The first conversion's records; the list's header names the file "-".
  gzip -c "$tmp/pipe/QMODEM.FON" >"$tmp/pipe/QMODEM.FON.gz"
  run_in "$tmp/pipe" /dev/null "$current"
  expect_run 6 5
  same_file "$tmp/pipe/PMCOMM.FON" "$tmp/keys.PMCOMM.FON"
  [[ $(head -n 1 "$tmp/pipe/PASWORDS.LST") == $'- password list... \r' ]] ||
    fail "$current: the list's header is $(head -n 1 "$tmp/pipe/PASWORDS.LST")"
}

installed=$tmp/root
install_prefix() {
  run_in "$tree" /dev/null "$current" DESTDIR="$installed"
  [[ $status -eq 0 ]] || fail "$current: exit status $status:"$'\n'"$out"
  local files expected
  files=$(cd "$installed" 2>/dev/null && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  expected='usr/local/bin/dirvex
usr/local/share/doc/dirvex/README.md
usr/local/share/doc/dirvex/changelog
usr/local/share/doc/dirvex/copyright
usr/local/share/doc/dirvex/examples/QMODEM.FON
usr/local/share/man/man1/dirvex.1'
  [[ $files == "$expected" ]] || fail "$current: installed"$'\n'"$files"$'\n'"not"$'\n'"$expected"
  "$installed/usr/local/bin/dirvex" --version >/dev/null 2>&1 ||
    fail "$current: the installed program does not run"
}
man_installed() {
  if ! command -v man >/dev/null; then
    note "man is not installed"
    return
  fi
  run_in "$tree" /dev/null "$current" MANPATH="$installed/usr/local/share/man" MANPAGER=cat \
    PAGER=cat MANWIDTH=80
  [[ $status -eq 0 && $out == *"dirvex - convert a Qmodem dialing directory"* ]] ||
    fail "$current: exit status $status, not the installed page:"$'\n'"${out:0:500}"
}
man_source() {
  if ! command -v man >/dev/null; then
    note "man is not installed"
    return
  fi
  run_in "$tree" /dev/null "$current" MANPAGER=cat PAGER=cat MANWIDTH=80
  [[ $status -eq 0 && $out == *"dirvex - convert a Qmodem dialing directory"* ]] ||
    fail "$current: exit status $status, not the page:"$'\n'"${out:0:500}"
}
show_help() {
  run_in "$tree" /dev/null "$current"
  [[ $status -eq 0 && $out == *"Usage: dirvex"* ]] || fail "$current: exit status $status:"$'\n'"$out"
}
show_version() {
  run_in "$tree" /dev/null "$current"
  [[ $status -eq 0 && ${out%%$'\n'*} == "dirvex 1.00" ]] ||
    fail "$current: exit status $status:"$'\n'"$out"
}
uninstall() {
  # The files the install above put under DESTDIR, removed for real.
  run_in "$tree" /dev/null "$current" DESTDIR="$installed"
  [[ $status -eq 0 ]] || fail "$current: exit status $status:"$'\n'"$out"
  local left
  left=$(find "$installed" ! -type d 2>/dev/null)
  [[ -z $left ]] || fail "$current: files left:"$'\n'"$left"
  [[ ! -e $installed/usr/local/share/doc/dirvex ]] || fail "$current: share/doc/dirvex is left"
}
package() {
  local tool
  for tool in dpkg-shlibdeps file; do  # cpack's Depends, and its ELF check
    command -v "$tool" >/dev/null || {
      note "$tool is not installed: no Debian package"
      return
    }
  done
  run_in "$tree" /dev/null "$current"
  [[ $status -eq 0 ]] || fail "$current: exit status $status:"$'\n'"$out"
  compgen -G "$build/dirvex_1.00_*.deb" >/dev/null || fail "$current: no build/dirvex_1.00_*.deb"
}
package_install() {
  # Only what apt would do: the package is resolved, not installed.
  if ! command -v apt-get >/dev/null; then
    note "apt-get is not installed: the install is not tried"
    return
  fi
  compgen -G "$build/dirvex_1.00_*.deb" >/dev/null || return 0  # no package: noted above
  local line=${current/#apt install /apt-get install --simulate -o Debug::NoLocking=1 }
  [[ $line != "$current" ]] || {
    fail "$current: not an apt install"
    return
  }
  run_in "$tree" /dev/null "$line"
  [[ $status -eq 0 && $out == *"Inst dirvex "* ]] ||
    fail "$current (simulated: $line): exit status $status:"$'\n'"$out"
}
example_generator() {
  run_in "$tree" /dev/null "$current"
  [[ $status -eq 0 ]] || fail "$current: exit status $status:"$'\n'"$out"
  local changes
  # Without git: the same bytes as the example shipped.
  ((have_git)) || same_file "$tree/examples/QMODEM.FON" "$source/examples/QMODEM.FON"
  changes=$(tree_changes "$tree")
  [[ -z $changes ]] || fail "$current: not the committed example:"$'\n'"$changes"
}
# have_bench_tools TOOL...: whether every tool a benchmark needs is here;
# the first one missing is noted, and the benchmark is then not run.
have_bench_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      note "$tool is not installed: the benchmark is not run"
      return 1
    }
  done
}
benchmark() {
  have_bench_tools strace /usr/bin/time cc c++ || return 0
  # The program under test in place of a release build of its own (in a
  # sanitizer build without the leak check, which cannot run under strace).
  # One timed run of each: a smoke run, for the script's working, not for
  # its figures.
  run_in "$tree" /dev/null "$current 1" BENCH_DIRVEX="$dirvex" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  [[ $status -eq 0 && $(grep -c ' ratio ' <<<"$out") -eq 2 ]] ||
    fail "$current: exit status $status:"$'\n'"$out"
}

# The listing commands run in a copy of the example directory, next to
# the PMcomm file a conversion made of it; they change no file.
show_place() {
  rm -rf "$tmp/show"
  mkdir -p "$tmp/show"
  cp "$source/examples/QMODEM.FON" "$tmp/show/"
  (cd "$tmp/show" && dirvex -q -lto QMODEM.FON PMCOMM.FON) || fail "$current: no conversion"
  rm -f "$tmp/show/PASWORDS.LST"
  (cd "$tmp/show" && sha256sum QMODEM.FON PMCOMM.FON) >"$tmp/show.sums"
}
show_unchanged() {
  (cd "$tmp/show" && sha256sum --quiet -c "$tmp/show.sums") >/dev/null 2>&1 ||
    fail "$current: a directory file changed"
}
show_listing() {
  show_place
  run_in "$tmp/show" /dev/null "$current"
  [[ $status -eq 0 && $out == "==> PMCOMM.FON <=="$'\n'* &&
    $out == *$'\nPMcomm directory: 5 entries shown, 0 records behind the closing record.\n'* &&
    $out == *$'\n==> QMODEM.FON <==\n'*$'\nQmodem directory: 5 entries shown, 1 empty record.' ]] ||
    fail "$current: exit status $status:"$'\n'"$out"
  show_unchanged
}
show_csv() {
  show_place
  run_in "$tmp/show" /dev/null "$current"
  [[ $status -eq 0 && -z $out ]] || fail "$current: exit status $status:"$'\n'"$out"
  # One header row for both files, then the 5 entries of each.
  [[ $(wc -l <"$tmp/show/entries.csv") -eq 11 && $(grep -c '^File,' "$tmp/show/entries.csv") -eq 1 &&
    $(sed -n 2p "$tmp/show/entries.csv") == \
      $'QMODEM.FON,qmodem,1,Harbor Lights BBS,1-555-0142,14400,8,N,1,HARBOR.SCR,Z,1993-01-04,,0,1,yes,\r' &&
    $(sed -n 7p "$tmp/show/entries.csv") == \
      $'PMCOMM.FON,pmcomm,1,Harbor Lights BBS,1-555-0142,14400,8,NONE,1,HARBOR.CMD,231,1993-01-04,,0,,,no\r' ]] ||
    fail "$current: entries.csv holds"$'\n'"$(cat "$tmp/show/entries.csv")"
  show_unchanged
}
show_json() {
  show_place
  run_in "$tmp/show" /dev/null "$current"
  [[ $status -eq 0 && -z $out ]] || fail "$current: exit status $status:"$'\n'"$out"
  [[ $(wc -l <"$tmp/show/entries.jsonl") -eq 5 && $(head -n 1 "$tmp/show/entries.jsonl") == \
    '{"file":"QMODEM.FON","format":"qmodem","record":1,"name":"Harbor Lights BBS",'* ]] ||
    fail "$current: entries.jsonl holds"$'\n'"$(cat "$tmp/show/entries.jsonl")"
  if command -v python3 >/dev/null; then
    python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' \
      "$tmp/show/entries.jsonl" || fail "$current: a line is not JSON"
  fi
  show_unchanged
}
show_fields() {
  show_place
  run_in "$tmp/show" /dev/null "$current"
  [[ $status -eq 0 && $out == $'Name                     Phone       Date\nHarbor Lights BBS        1-555-0142  1993-01-04\n'* &&
    $out == *$'\nUniversity Library       555-0123    -\n'* ]] ||
    fail "$current: exit status $status:"$'\n'"$out"
  show_unchanged
}
show_benchmark() {
  have_bench_tools cc c++ || return 0
  # One run of each: the script works; its figures are not looked at.
  run_in "$tree" /dev/null "$current 1" BENCH_DIRVEX="$dirvex"
  [[ $status -eq 0 && $(grep -c ' ratio ' <<<"$out") -eq 2 ]] ||
    fail "$current: exit status $status:"$'\n'"$out"
}
in_process_faults() {
  run_in "$source" /dev/null "${current/--test-dir build/--test-dir $(printf %q "$build")}"
  [[ $status -eq 0 && $out == *"100% tests passed"* && $out == *InProcessFaults.AFaultMetOnce* ]] ||
    fail "$current: exit status $status:"$'\n'"$out"
}

# The preview commands run where the listing's do, and change no file.
dry_run_text() {
  show_place
  run_in "$tmp/show" /dev/null "$current"
  [[ $status -eq 0 && $out == 'Dry run: nothing is written.'$'\n'* &&
    $out == *$'\n  PMCOMM.FON: 6 records now; overwritten from record 1\n'* &&
    $out == *$'\n5 entries: 1 converted unchanged, 4 changed.\n'* ]] ||
    fail "$current: exit status $status:"$'\n'"$out"
  [[ ! -e $tmp/show/PASWORDS.LST ]] || fail "$current: the list was written"
  show_unchanged
}
dry_run_csv() {
  show_place
  run_in "$tmp/show" /dev/null "$current"
  [[ $status -eq 0 && -z $out ]] || fail "$current: exit status $status:"$'\n'"$out"
  [[ $(wc -l <"$tmp/show/changes.csv") -eq 6 &&
    $(sed -n 3p "$tmp/show/changes.csv") == $'2,2,The Copper Wire,,\r' &&
    $(sed -n 2p "$tmp/show/changes.csv") == \
      $'1,1,Harbor Lights BBS,script-left-blank password-lost,'* ]] ||
    fail "$current: changes.csv holds"$'\n'"$(cat "$tmp/show/changes.csv")"
  show_unchanged
}
dry_run_benchmark() {
  have_bench_tools cc c++ || return 0
  # One run of each: the script works; its figures are not looked at.
  run_in "$tree" /dev/null "$current 1" BENCH_DIRVEX="$dirvex"
  [[ $status -eq 0 && $(grep -c ' ratio ' <<<"$out") -eq 1 &&
    $out == *'the preview takes '* ]] || fail "$current: exit status $status:"$'\n'"$out"
}

cases=(
  'cmake -S . -B build -DBUILD_TESTING=OFF && cmake --build build --parallel "$(nproc)" --target dirvex && (cd examples && ../build/dirvex)'
  quick_start_run
  'cmake -S . -B build -DBUILD_TESTING=ON && cmake --build build --parallel "$(nproc)" && ctest --test-dir build --output-on-failure'
  quick_start_tests
  "printf 'yto\\n\\n' | dirvex"
  keys_convert
  'dirvex --list --translate --overwrite QMODEM.FON PMCOMM.FON'
  options_convert
  "printf 'nbaold/QMODEM.FON\\n\\n' | dirvex"
  keys_append
  'dirvex --no-list --blank --append old/QMODEM.FON PMCOMM.FON'
  options_append
  'ls */QMODEM.FON | while read -r f; do dirvex -q -Lba "$f"; done'
  loop_append
  'zcat QMODEM.FON.gz | dirvex --list --translate --overwrite - PMCOMM.FON'
  pipe_convert
  'cmake --install build --prefix /usr/local'
  install_prefix
  'man dirvex'
  man_installed
  'man -l doc/dirvex.1'
  man_source
  'dirvex --help'
  show_help
  'dirvex --version'
  show_version
  'cmake -DPREFIX=/usr/local -P build/uninstall.cmake'
  uninstall
  'cpack -G DEB --config build/CPackConfig.cmake -B build'
  package
  'apt install ./build/dirvex_1.00_*.deb'
  package_install
  './build/make_example_fon examples/QMODEM.FON'
  example_generator
  'bench/run.sh'
  benchmark
  'dirvex --show PMCOMM.FON QMODEM.FON'
  show_listing
  'dirvex --show --csv QMODEM.FON PMCOMM.FON > entries.csv'
  show_csv
  'dirvex --show --json --encoding=cp850 QMODEM.FON > entries.jsonl'
  show_json
  'dirvex --show --fields=name,phone,date QMODEM.FON'
  show_fields
  'bench/show.sh'
  show_benchmark
  'dirvex --dry-run --list --translate --overwrite QMODEM.FON PMCOMM.FON'
  dry_run_text
  'dirvex --dry-run --csv --no-list --blank --overwrite QMODEM.FON PMCOMM.FON > changes.csv'
  dry_run_csv
  'bench/dry_run.sh'
  dry_run_benchmark
  'ctest --test-dir build -R InProcessFaults'
  in_process_faults
  'CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DDIRVEX_FUZZ=ON -DBUILD_TESTING=OFF && cmake --build build-fuzz --parallel "$(nproc)"'
  fuzz_build
)

# --- Coverage both ways ----------------------------------------------------------

# The build needs' apt-get install line, whatever packages it names, is
# the prerequisites case (which checks them).
for line in "${shown[@]}"; do
  if [[ $line == "apt-get install "* ]]; then cases+=("$line" prerequisites); fi
done
declare -A handler=()
for ((i = 0; i < ${#cases[@]}; i += 2)); do handler[${cases[i]}]=${cases[i + 1]}; done
current="the README's commands"
[[ " ${cases[*]} " == *" prerequisites "* ]] ||
  fail "README.md shows no apt-get install line of the build needs"
for line in "${shown[@]}"; do
  [[ -n ${handler[$line]:-} ]] || fail "README.md shows a command no case runs: $line"
  # A bare --parallel or -j starts as many jobs as make likes.
  if [[ $line =~ (--parallel|-j)([[:space:]]*$|[[:space:]]+[^[:space:]\"0-9]) ]]; then
    fail "README.md: a build not bounded by the machine's cores: $line"
  fi
done
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  found=0
  for line in "${shown[@]}"; do [[ $line == "${cases[i]}" ]] && found=1; done
  ((found)) || fail "a case for a command README.md no longer shows: ${cases[i]}"
done

# --- Run ---------------------------------------------------------------------------

for ((i = 0; i < ${#cases[@]}; i += 2)); do
  current=${cases[i]}
  for line in "${shown[@]}"; do
    if [[ $line == "$current" ]]; then
      echo "== $current"
      "${cases[i + 1]}"
      break
    fi
  done
done

# The session transcript: each "$ COMMAND" runs in a copy of the example
# directory (dirvex with the keys the README names), and prints the lines
# below it, without the carriage returns and the blanks at line ends; a
# line "..." ends a shown part of the output.
current="the session transcript"
echo "== $current"
awk '/^```text$/ { on = 1; next } /^```/ { on = 0 } on' "$readme" >"$tmp/transcript.txt"
[[ -s $tmp/transcript.txt && $(head -n 1 "$tmp/transcript.txt") == '$ '* ]] ||
  fail "README.md has no session transcript (a \`\`\`text block starting with \"\$ \")"
compare_segment() {
  [[ -n $command ]] || return 0
  local input=/dev/null
  [[ $command == dirvex ]] && input=$tmp/yto
  run_in "$tmp/transcript" "$input" "$command"
  local shown_out actual
  shown_out=$(printf '%s' "$expected")
  actual=$(tr -d '\r' <<<"$out" | sed 's/[[:space:]]*$//')
  if [[ $shown_out == *$'\n...' ]]; then
    shown_out=${shown_out%$'\n...'}
    actual=$(head -n "$(wc -l <<<"$shown_out")" <<<"$actual")
  fi
  [[ $actual == "$shown_out" ]] ||
    fail "\$ $command prints"$'\n'"$actual"$'\n'"where README.md shows"$'\n'"$shown_out"
}
command='' expected=''
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    compare_segment
    command=${line#\$ } expected=''
  else
    expected+=$line$'\n'
  fi
done <"$tmp/transcript.txt"
compare_segment

if ((${#failed[@]})); then
  echo
  echo "failed: ${#failed[@]} check(s) in:"
  printf '  %s\n' "${failed[@]}" | LC_ALL=C sort -u
  exit 1
fi
if ((${#skipped[@]})); then
  echo
  echo "the rest ran as README.md says; skipped:"
  printf '  %s\n' "${skipped[@]}"
  exit 77
fi
echo "every command README.md shows ran as it says"
