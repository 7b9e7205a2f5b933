# Sourced by the package tests: make_deb CPACK BUILD_DIR OUT_DIR makes the
# Debian package of the build in OUT_DIR with cpack and sets `deb` to its
# path; it ends the test when cpack fails or makes no such file.
make_deb() {
  local cpack=$1 build=$2 out=$3
  "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; exit 1; }
  deb=$out/dirvex_1.00_$(dpkg --print-architecture).deb
  [[ -f $deb ]] || { echo "no $deb:"; ls "$out"; cat "$out/cpack.log"; exit 1; }
}
