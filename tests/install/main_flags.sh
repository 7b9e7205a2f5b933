# Sourced by the build tests: main_flags BUILD_DIR sets `compiler` and the
# array `flags` to the compiler and the flags that compile the program's
# src/run/main.cc in that build (its compile_commands.json), without the
# -c and -o words; it ends the test when there is no such command.
main_flags() {
  local command words i
  command=$(grep -m1 '"command": .*dirvex_main\.dir/src/run/main\.cc\.o' "$1/compile_commands.json" |
    sed -e 's/^ *"command": "//' -e 's/",\{0,1\}$//')
  [[ -n $command ]] || { echo "no compile command for src/run/main.cc in $1"; exit 1; }
  read -r -a words <<<"$command"
  compiler=${words[0]}
  flags=()
  for ((i = 1; i < ${#words[@]}; ++i)); do
    case ${words[i]} in
      -o | -c) ((++i)) ;;
      *) flags+=("${words[i]}") ;;
    esac
  done
}
