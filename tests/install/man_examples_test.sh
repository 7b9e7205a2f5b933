#!/usr/bin/env bash
# Every command of the manual page's EXAMPLES, as the page shows it, runs in
# a scratch copy of the example directory and makes the files the text
# says, with the exit status it says. The program is on PATH in a prefix of
# its own, where share/doc/dirvex/examples holds the tree's example file.
# A command on the page without a case here fails, and so does a case
# without its command, so that the page and this test change together.
# Usage: man_examples_test.sh DIRVEX PAGE EXAMPLE_QMODEM_FON
set -euo pipefail
dirvex=$(realpath "$1") page=$(realpath "$2") example=$(realpath "$3")
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

prefix=$tmp/prefix
mkdir -p "$prefix/bin" "$prefix/share/doc/dirvex/examples"
cp "$dirvex" "$prefix/bin/dirvex"
cp "$example" "$prefix/share/doc/dirvex/examples/QMODEM.FON"
export PATH="$prefix/bin:$PATH"

failed=0
fail() { echo "$*"; failed=1; }

# The page as a reader sees it, and its examples: one block of "$ " lines
# for each example, blocks apart at the text between them.
groff -man -Tascii -P-cbu "$page" 2>/dev/null | sed -n '/^EXAMPLES$/,/^[A-Z][A-Z ]*$/p' \
  >"$tmp/examples"
blocks=()
block=''
while IFS= read -r line; do
  if [[ $line =~ ^\ +\$\ (.*)$ ]]; then
    block+=${BASH_REMATCH[1]}$'\n'
  elif [[ -n $block && ! $line =~ ^\ {7}[^\ ] ]]; then
    continue  # a transcript line or a blank line inside the example
  elif [[ -n $block ]]; then
    blocks+=("$block")
    block=''
  fi
done <"$tmp/examples"
[[ -z $block ]] || blocks+=("$block")
((${#blocks[@]} > 0)) || { echo "no examples found"; exit 1; }

# A scratch copy of the example directory, with a second directory in old/
# for the append.
scratch() {
  rm -rf "$tmp/run"
  mkdir -p "$tmp/run/old"
  cp "$example" "$tmp/run/QMODEM.FON"
  cp "$example" "$tmp/run/old/QMODEM.FON"
  cd "$tmp/run"
}

# Runs a block's commands in one shell with `keys` on standard input; sets
# status and out (line ends as LF, blanks at line ends cut).
run_block() {
  status=0
  printf '%b' "$2" | bash -e -c "$1" >"$tmp/out" 2>&1 || status=$?
  out=$(tr -d '\r' <"$tmp/out" | sed 's/ *$//')
}

# The files of a first run with Y, T and O over the example, made by typed
# keys in a directory of their own.
reference=$tmp/reference
mkdir -p "$reference"
cp "$example" "$reference/QMODEM.FON"
(cd "$reference" && printf 'yto\n\n' | "$dirvex" >/dev/null)
[[ $(stat -c %s "$reference/PMCOMM.FON") == $((6 * 122)) ]] ||
  fail "the first run over the example did not make 5 entries and the closing record"

# The first run's files, and the Qmodem files as they were.
expect_first_run() {
  local where=$1
  cmp -s "$where/PMCOMM.FON" "$reference/PMCOMM.FON" || fail "$2: PMCOMM.FON differs"
  cmp -s "$where/PASWORDS.LST" "$reference/PASWORDS.LST" || fail "$2: PASWORDS.LST differs"
  [[ $(stat -c %a "$where/PASWORDS.LST") == 600 ]] || fail "$2: PASWORDS.LST not mode 0600"
  cmp -s "$where/QMODEM.FON" "$example" || fail "$2: QMODEM.FON changed"
}

# The append of old/QMODEM.FON (N, B, A) behind the first run: its 5
# entries stay, 5 more and a closing record follow; the list and both
# Qmodem files stay as they were.
expect_append() {
  local what=$1
  [[ $(stat -c %s PMCOMM.FON) == $((11 * 122)) ]] ||
    fail "$what: PMCOMM.FON has $(stat -c %s PMCOMM.FON) bytes, not 11 records"
  cmp -s -n $((5 * 122)) PMCOMM.FON "$reference/PMCOMM.FON" ||
    fail "$what: the first run's entries changed"
  [[ $(tail -c 122 PMCOMM.FON | tr -d '\0' | wc -c) == 0 ]] || fail "$what: no closing record"
  cmp -s old/QMODEM.FON "$example" || fail "$what: old/QMODEM.FON changed"
  cmp -s QMODEM.FON "$example" || fail "$what: QMODEM.FON changed"
  cmp -s PASWORDS.LST "$reference/PASWORDS.LST" || fail "$what: PASWORDS.LST changed"
  [[ $out == *"PMcomm file now has 10 entries."* ]] || fail "$what: $out"
  # The new entries are those of old/QMODEM.FON converted with N and B.
  rm -f "$tmp/blank.fon"
  (cd "$tmp" && dirvex -q -Lbo run/old/QMODEM.FON blank.fon)
  cmp -s <(tail -c +$((5 * 122 + 1)) PMCOMM.FON) "$tmp/blank.fon" ||
    fail "$what: the appended entries are not those of old/QMODEM.FON"
}

summary=$'6 entries processed; 5 entries converted!\nPMcomm file now has 5 entries.'
seen=()
for block in "${blocks[@]}"; do
  scratch
  # shellcheck disable=SC2016 # the commands as the page shows them
  case $block in
    $'dirvex\n')
      # The transcript on the page is what the run writes, up to the summary.
      run_block "$block" 'YTO\n\n'
      [[ $status -eq 0 ]] || fail "dirvex: exit status $status"
      transcript=$(sed -n '/^ *\$ dirvex$/,/entries\.$/{p;/entries\.$/q}' "$tmp/examples" |
        sed '1d; s/^ *//')
      [[ $out == "$transcript"* ]] || fail $'dirvex: the output is not the transcript:\n'"$out"
      expect_first_run . "dirvex"
      ;;
    $'dirvex --list --translate --overwrite QMODEM.FON PMCOMM.FON\n')
      run_block "$block" ''
      [[ $status -eq 0 ]] || fail "$block: exit status $status"
      [[ $out == *"$summary"* ]] || fail "$block: $out"
      [[ $out != *'<Y/N>'* && $out != *'specification'* ]] || fail "$block asked: $out"
      expect_first_run . "$block"
      ;;
    $'dirvex -q -lto QMODEM.FON PMCOMM.FON\n')
      run_block "$block" ''
      [[ $status -eq 0 && -z $out ]] || fail "$block: exit status $status: $out"
      expect_first_run . "$block"
      ;;
    $'dirvex --no-list --blank --append old/QMODEM.FON PMCOMM.FON\n')
      cp "$reference/PMCOMM.FON" "$reference/PASWORDS.LST" .
      run_block "$block" ''
      [[ $status -eq 0 ]] || fail "$block: exit status $status"
      expect_append "$block"
      ;;
    $'printf \'yto\\n\\n\' | dirvex\nprintf \'nbaold/QMODEM.FON\\n\\n\' | dirvex\n')
      run_block "${block%%$'\n'*}" ''
      [[ $status -eq 0 ]] || fail "the first keystroke run: exit status $status"
      expect_first_run . "the first keystroke run"
      run_block "${block#*$'\n'}" ''
      [[ $status -eq 0 ]] || fail "the keystroke append: exit status $status"
      expect_append "the keystroke append"
      ;;
    $'zcat QMODEM.FON.gz | dirvex -q -lto - PMCOMM.FON\n')
      # The same files as the first run, but for the list's header, which
      # names the Qmodem file "-".
      gzip -c QMODEM.FON >QMODEM.FON.gz
      run_block "$block" ''
      [[ $status -eq 0 && -z $out ]] || fail "$block: exit status $status: $out"
      cmp -s PMCOMM.FON "$reference/PMCOMM.FON" || fail "$block: PMCOMM.FON differs"
      [[ $(head -n 1 PASWORDS.LST) == $'- password list... \r' ]] ||
        fail "$block: the list's header is $(head -n 1 PASWORDS.LST)"
      cmp -s <(tail -n +2 PASWORDS.LST) <(tail -n +2 "$reference/PASWORDS.LST") ||
        fail "$block: PASWORDS.LST differs"
      ;;
    'ls */QMODEM.FON | while read -r f; do dirvex -qLba "$f"; done'$'\n')
      # Two folders: both are appended, the second name is no answer of the
      # first run.
      mkdir b
      head -c $((3 * 118)) QMODEM.FON >b/QMODEM.FON
      run_block "$block" ''
      [[ $status -eq 0 && -z $out ]] || fail "$block: exit status $status: $out"
      (cd "$tmp" && rm -f b.fon old.fon && dirvex -qLbo run/b/QMODEM.FON b.fon &&
        dirvex -qLbo run/old/QMODEM.FON old.fon)
      cmp -s PMCOMM.FON <(head -c -122 "$tmp/b.fon"; cat "$tmp/old.fon") ||
        fail "$block: PMCOMM.FON does not hold both folders' entries"
      [[ ! -e PASWORDS.LST ]] || fail "$block: a password list was made"
      ;;
    'find . -name QMODEM.FON -print0 | xargs -0 -n 1 dirvex -qLba --'$'\n')
      # A folder with a blank and a line end in its name, and a PMcomm
      # directory under the name, which is refused while the others go on.
      odd=$'a b\nc'
      mkdir "$odd" p
      head -c $((3 * 118)) QMODEM.FON >"$odd/QMODEM.FON"
      cp "$reference/PMCOMM.FON" p/QMODEM.FON
      run_block "$block" ''
      [[ $status -eq 123 ]] || fail "$block: exit status $status: $out"
      [[ $out == *'dirvex: ./p/QMODEM.FON: holds a PMcomm directory, not a Qmodem one'* ]] ||
        fail "$block: $out"
      # The entries of the others, in the order find meets them.
      : >"$tmp/expected.fon"
      while IFS= read -r -d '' f; do
        [[ $f != ./p/QMODEM.FON ]] || continue
        rm -f "$tmp/one.fon"
        dirvex -qLbo "$f" "$tmp/one.fon"
        head -c -122 "$tmp/one.fon" >>"$tmp/expected.fon"
      done < <(find . -name QMODEM.FON -print0)
      head -c 122 /dev/zero >>"$tmp/expected.fon"
      cmp -s PMCOMM.FON "$tmp/expected.fon" ||
        fail "$block: PMCOMM.FON does not hold the entries of the other directories"
      cmp -s p/QMODEM.FON "$reference/PMCOMM.FON" || fail "$block: p/QMODEM.FON changed"
      ;;
    'mkdir try && cd try'$'\n''doc=$(dirname "$(command -v dirvex)")/../share/doc/dirvex'$'\n''cp "$doc/examples/QMODEM.FON" .'$'\n''dirvex'$'\n')
      run_block "$block" 'yto\n\n'
      [[ $status -eq 0 ]] || fail "trying the example: exit status $status: $out"
      [[ $out == *"$summary"* ]] || fail "trying the example: $out"
      expect_first_run try "trying the example"
      ;;
    $'dirvex --show PMCOMM.FON QMODEM.FON\n')
      cp "$reference/PMCOMM.FON" .
      run_block "$block" ''
      [[ $status -eq 0 ]] || fail "$block: exit status $status: $out"
      [[ $out == '==> PMCOMM.FON <=='$'\n''Record  Name '* ]] || fail "$block: $out"
      [[ $out == *'PMcomm directory: 5 entries shown, 0 records behind the closing record.'* &&
        $out == *'Qmodem directory: 5 entries shown, 1 empty record.' ]] || fail "$block: $out"
      cmp -s PMCOMM.FON "$reference/PMCOMM.FON" || fail "$block: PMCOMM.FON changed"
      cmp -s QMODEM.FON "$example" || fail "$block: QMODEM.FON changed"
      ;;
    $'dirvex --show --csv QMODEM.FON PMCOMM.FON > entries.csv\n')
      cp "$reference/PMCOMM.FON" .
      run_block "$block" ''
      [[ $status -eq 0 && -z $out ]] || fail "$block: exit status $status: $out"
      # One header row, then the 5 entries of each file.
      [[ $(wc -l <entries.csv) == 11 && $(grep -c '^File,' entries.csv) == 1 &&
        $(head -n 1 entries.csv) == $'File,Format,Record,Name,Phone,Baud,Data,Parity,Stop,Script,Protocol,Date,Mark,Carried,Companion,Password,Behind\r' &&
        $(sed -n 7p entries.csv) == $'PMCOMM.FON,pmcomm,1,Harbor Lights BBS,1-555-0142,14400,8,NONE,1,HARBOR.CMD,231,1993-01-04,,0,,,no\r' ]] ||
        fail "$block: entries.csv holds"$'\n'"$(cat entries.csv)"
      cmp -s QMODEM.FON "$example" || fail "$block: QMODEM.FON changed"
      ;;
    $'dirvex --show --encoding=cp850 --fields=name,phone QMODEM.FON\n'$'dirvex --show --json QMODEM.FON > entries.jsonl\n')
      run_block "$block" ''
      [[ $status -eq 0 && $out == $'Name                     Phone\nHarbor Lights BBS        1-555-0142\n'* &&
        $out == *$'\nQmodem directory: 5 entries shown, 1 empty record.' ]] ||
        fail "$block: exit status $status: $out"
      [[ $(wc -l <entries.jsonl) == 5 && $(head -n 1 entries.jsonl) == \
        '{"file":"QMODEM.FON","format":"qmodem","record":1,"name":"Harbor Lights BBS",'* ]] ||
        fail "$block: entries.jsonl holds"$'\n'"$(cat entries.jsonl)"
      cmp -s QMODEM.FON "$example" || fail "$block: QMODEM.FON changed"
      ;;
    $'dirvex --dry-run --list --translate --overwrite QMODEM.FON PMCOMM.FON\n')
      run_block "$block" ''
      [[ $status -eq 0 ]] || fail "$block: exit status $status: $out"
      [[ $out == 'Dry run: nothing is written.'$'\n''Convert QMODEM.FON into PMCOMM.FON.'* &&
        $out == *'  Password list PASWORDS.LST: 3 entries'* &&
        $out == *$'\n5 entries: 1 converted unchanged, 4 changed.\n'* ]] || fail "$block: $out"
      [[ ! -e PMCOMM.FON && ! -e PASWORDS.LST ]] || fail "$block: a file was written"
      cmp -s QMODEM.FON "$example" || fail "$block: QMODEM.FON changed"
      ;;
    $'dirvex --dry-run --json -Lbo QMODEM.FON PMCOMM.FON > changes.json\n')
      run_block "$block" ''
      [[ $status -eq 0 && -z $out ]] || fail "$block: exit status $status: $out"
      [[ $(wc -l <changes.json) == 5 && $(head -n 1 changes.json) == \
        '{"qmodem":1,"pmcomm":1,"name":"Harbor Lights BBS",'* &&
        $(head -n 1 changes.json) == *'{"kind":"script-left-blank",'* &&
        $(head -n 1 changes.json) == *'{"kind":"password-lost",'* ]] ||
        fail "$block: changes.json holds"$'\n'"$(cat changes.json)"
      [[ ! -e PMCOMM.FON ]] || fail "$block: PMCOMM.FON was written"
      ;;
    *)
      fail $'an example without a case in this test:\n'"$block"
      continue
      ;;
  esac
  seen+=("$block")
done
((${#seen[@]} == 14)) || fail "${#seen[@]} of the 14 examples found on the page"
exit $failed
