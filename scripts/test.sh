#!/usr/bin/env bash
# Runs every test: installs what is missing (as root on Debian), builds the
# Linux programs and the Windows programs (mingw-w64), runs the Linux tests
# natively and the Windows tests under Wine. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
logs=$root/build/test-logs

bash scripts/install-deps.sh all || exit 1
mkdir -p "$logs"

status=0
linux_passed=0 linux_failed=0 win_passed=0 win_failed=0
section() { printf '\n==== %s ====\n' "$*"; }
timed() {  # timed LABEL command...: runs it and reports its wall time
  local label=$1; shift
  local t0=$SECONDS
  if "$@"; then
    echo "[$label] ok in $((SECONDS - t0)) s"
  else
    echo "[$label] FAILED after $((SECONDS - t0)) s"
    status=1
  fi
}

linux_build() {
  cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$root/build/linux" -j2
}
linux_tests() {
  local out=$logs/linux-ctest.log rc
  (cd "$root/build/linux" && ctest -j2 --output-on-failure --timeout 300) 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  # "100% tests passed, 0 tests failed out of 247"
  local line total failed
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  linux_passed=$(( ${total:-0} - ${failed:-0} )); linux_failed=${failed:-1}
  return "$rc"
}

windows_build() {
  cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null &&
    cmake --build "$root/build/windows" -j2
}
# Every test program of the Windows build, run under Wine one after another.
windows_tests() {
  local rc=0 exe name out p f
  export KELV_WINEPREFIX=${KELV_WINEPREFIX:-$(mktemp -d /tmp/kelv-wineprefix.XXXXXX)/prefix}
  # Make the prefix, then keep one Wine server up for the whole run: a
  # program started just as the previous one's server shuts down can lose
  # its connection to it ("wine client error").
  "$root/scripts/wine-run" cmd.exe /c exit 0 >/dev/null 2>&1
  local wineserver=${KELV_WINE:-/usr/lib/wine/wine64}
  wineserver=${wineserver%/*}/wineserver
  WINEPREFIX=$KELV_WINEPREFIX "$wineserver" -w
  WINEPREFIX=$KELV_WINEPREFIX "$wineserver" -p
  for exe in "$root"/build/windows/unit_*.exe "$root/build/windows/e2e_tests.exe"; do
    name=$(basename "$exe" .exe)
    out=$logs/windows-$name.log
    local t0=$SECONDS code tries
    for tries in 1 2; do
      (cd "$root/build/windows" && timeout 1200 "$root/scripts/wine-run" "$exe") >"$out" 2>&1
      code=$?
      # Only a program that Wine itself failed to start is tried again.
      if [ $code -ne 0 ] && grep -q '^wine client error' "$out" &&
         ! grep -q '^\[==========\]' "$out"; then
        echo "  $name: Wine lost its server; running it again"
        continue
      fi
      break
    done
    p=$(grep -E '^\[  PASSED  \] [0-9]+ tests?' "$out" | sed -E 's/[^0-9]*([0-9]+).*/\1/')
    f=$(grep -E '^\[  FAILED  \] [0-9]+ tests?, listed below' "$out" | sed -E 's/[^0-9]*([0-9]+).*/\1/')
    win_passed=$((win_passed + ${p:-0})); win_failed=$((win_failed + ${f:-0}))
    echo "  $name: ${p:-0} passed, ${f:-0} failed ($((SECONDS - t0)) s)"
    if [ $code -ne 0 ]; then
      rc=1
      [ -z "$f" ] && win_failed=$((win_failed + 1))
      grep -E '^\[  FAILED  \]|Failure|error' "$out" | head -40
      echo "  (full output: $out)"
    fi
  done
  WINEPREFIX=$KELV_WINEPREFIX "$wineserver" -k 2>/dev/null
  return $rc
}
# The Windows server driven by Linux clients (Debian's telnet).
windows_server_from_linux() {
  local out=$logs/windows-server-linux-clients.log rc
  KELVSRV_EXE="$root/scripts/kelvsrv-wine" KELV_WINDOWS_BUILD="$root/build/windows" \
    "$root/build/linux/e2e_tests" --gtest_filter='RealTelnet.*' >"$out" 2>&1
  rc=$?
  p=$(grep -E '^\[  PASSED  \] [0-9]+ tests?' "$out" | sed -E 's/[^0-9]*([0-9]+).*/\1/')
  win_passed=$((win_passed + ${p:-0}))
  [ $rc -ne 0 ] && { win_failed=$((win_failed + 1)); cat "$out"; }
  return $rc
}

section "Linux build"
timed linux-build linux_build
linux_ok=$status
if [ $linux_ok -eq 0 ]; then
  section "Linux tests"
  timed linux-tests linux_tests
fi

section "Windows build (mingw-w64)"
before=$status
timed windows-build windows_build
if [ $status -eq $before ]; then
  section "Windows tests (Wine)"
  timed windows-tests windows_tests
  if [ $linux_ok -eq 0 ]; then
    timed windows-server-linux-clients windows_server_from_linux
  fi
fi

section "Summary"
echo "linux: $linux_passed passed, $linux_failed failed"
echo "windows: $win_passed passed, $win_failed failed"
[ $status -ne 0 ] && [ $((linux_failed + win_failed)) -eq 0 ] && linux_failed=1  # a build failed
echo "total: $((linux_passed + win_passed)) passed, $((linux_failed + win_failed)) failed"
exit $status
