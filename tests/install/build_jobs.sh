# Sourced by the tests that build a tree of their own: build_jobs prints
# how many jobs such a build runs, N of DEB_BUILD_OPTIONS=parallel=N when a
# Debian build gives it (dpkg-buildpackage -jN, DEB_BUILD_OPTIONS set by
# hand), else one a core.
build_jobs() {
  local option
  for option in ${DEB_BUILD_OPTIONS:-}; do
    if [[ $option =~ ^parallel=([1-9][0-9]*)$ ]]; then
      echo "${BASH_REMATCH[1]}"
      return
    fi
  done
  nproc
}
