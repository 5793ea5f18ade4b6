#!/usr/bin/env bash
# Runs every test: installs what is missing (as root on Debian), builds the
# Linux programs and runs their tests. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh all

status=0
section() { printf '\n==== %s ====\n' "$*"; }
timed() {  # timed LABEL command...: runs it, reports its wall time, keeps going
  local label=$1; shift
  local t0=$SECONDS
  if "$@"; then
    echo "[$label] passed in $((SECONDS - t0)) s"
  else
    echo "[$label] FAILED after $((SECONDS - t0)) s"
    status=1
  fi
}

linux_build() {
  cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/linux" -j2
}
linux_tests() {
  (cd "$root/build/linux" && ctest -j2 --output-on-failure --timeout 300)
}

section "Linux build"
timed linux-build linux_build
if [ $status -eq 0 ]; then
  section "Linux tests"
  timed linux-tests linux_tests
fi

exit $status
