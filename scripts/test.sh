#!/usr/bin/env bash
# Runs every test: installs what is missing (as root on Debian), builds the
# Linux programs and the Windows programs (mingw-w64), runs the Linux tests
# natively and the Windows tests under Wine. The full run also builds and runs
# every Linux test program under AddressSanitizer and UndefinedBehaviorSanitizer,
# the server's unit and end-to-end tests under ThreadSanitizer, and each fuzz
# target of tests/fuzz for a bounded time. Exits non-zero on any failure.
#
# Usage: test.sh [--quick]   (--quick: the plain Linux and Windows parts only)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
logs=$root/build/test-logs

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
# Seconds each fuzz target runs in the full run.
fuzz_seconds=${KELV_FUZZ_SECONDS:-20}

bash scripts/install-deps.sh all || exit 1
mkdir -p "$logs"

status=0
linux_passed=0 linux_failed=0 win_passed=0 win_failed=0
asan_passed=0 asan_failed=0 tsan_passed=0 tsan_failed=0
fuzz_ok=0 fuzz_failed=0
parts=() fuzz_lines=()
section() { printf '\n==== %s ====\n' "$*"; }
timed() {  # timed LABEL command...: runs it and reports its wall time
  local label=$1; shift
  local t0=$SECONDS
  if "$@"; then
    echo "[$label] ok in $((SECONDS - t0)) s"
    parts+=("$(printf '%-30s %5d s  ok' "$label" $((SECONDS - t0)))")
  else
    echo "[$label] FAILED after $((SECONDS - t0)) s"
    parts+=("$(printf '%-30s %5d s  FAILED' "$label" $((SECONDS - t0)))")
    status=1
  fi
}
# ctest_counts LOG: "passed failed" from ctest's last tally in LOG.
ctest_counts() {
  # "100% tests passed, 0 tests failed out of 247"
  local line total failed
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  echo "$(( ${total:-0} - ${failed:-0} )) ${failed:-1}"
}

# The test builds carry line tables only (-g1): enough for a backtrace, at
# two thirds of the compile time of full debug information.
test_release_flags="-O2 -g1 -DNDEBUG"
linux_build() {
  cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$test_release_flags" -DKELV_WERROR=ON >/dev/null &&
    cmake --build "$root/build/linux" -j2
}
linux_tests() {
  local out=$logs/linux-ctest.log rc
  (cd "$root/build/linux" && ctest -j2 --output-on-failure --timeout 300) 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  read -r linux_passed linux_failed < <(ctest_counts "$out")
  reap_leftovers linux
  return "$rc"
}
# reap_leftovers BUILD: a server of build/BUILD that outlived the tests that
# started it (none should: one was once seen spinning in the leak checker's
# exit for half an hour) would load every later part of the run. It is
# named, with how long it ran, and stopped.
reap_leftovers() {
  local pids
  pids=$(pgrep -f "^$root/build/$1/kelvsrv( |\$)" || true)
  [ -z "$pids" ] && return 0
  echo "  note: $(echo $pids | wc -w) kelvsrv process(es) of build/$1 still running after its tests; stopped:"
  ps -o pid=,etime=,args= -p "$(echo $pids | tr ' ' ',')" | sed 's/^/    /'
  kill -9 $pids 2>/dev/null || true
}

# --- sanitizer builds --------------------------------------------------------
# Any finding ends the program with an error: the test fails. Leaks are
# reported at exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The server's test programs, run under ThreadSanitizer.
tsan_programs=(unit_srvutil unit_srvnet unit_srvbbs unit_srvconn unit_srvcore unit_srvtui unit_srvweb e2e_tests)

# sanitizer_build DIR SANITIZERS OPT [TARGET...]: a Debug build with light
# optimisation OPT (the sanitizers' slowdown is large enough without -O0) and
# line tables for the reports. GCC takes three times as long over
# AddressSanitizer with UndefinedBehaviorSanitizer at -O1 as at -Og, so that
# build is -Og.
sanitizer_build() {
  local dir=$1 san=$2 opt=$3; shift 3
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake -S "$root" -B "$root/build/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 $opt" -DKELV_SANITIZE="$san" -DKELV_WERROR=ON >/dev/null &&
    cmake --build "$root/build/$dir" -j2 "${targets[@]}"
}
asan_build() { sanitizer_build asan "address;undefined" -Og; }
# sanitizer_reports NAME: the reports the programs of a run wrote (the test
# programs and the servers and games they started), summed up; false when
# there is any.
sanitizer_reports() {
  local dir=$logs/$1-reports
  compgen -G "$dir/*" >/dev/null || return 0
  echo "  sanitizer reports in $dir:"
  grep -hE '^SUMMARY: |runtime error:' "$dir"/* | sort | uniq -c | sort -rn | head -30
  return 1
}
# sanitized_ctest NAME DIR ctest-args...: runs ctest with every report of
# every program written to build/test-logs/NAME-reports.
sanitized_ctest() {
  local name=$1 dir=$2; shift 2
  local reports=$logs/$name-reports out=$logs/$name-ctest.log rc
  rm -rf "$reports" && mkdir -p "$reports"
  (cd "$dir" &&
    ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$reports/asan" \
    UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$reports/ubsan" \
    TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$reports/tsan" \
    ctest -j2 --output-on-failure "$@") >"$out" 2>&1
  rc=$?
  if [ $rc -ne 0 ]; then
    grep -E '\*\*\*Failed|\*\*\*Exception|Timeout' "$out" | head -40
    echo "  (full output: $out)"
  fi
  sanitizer_reports "$name" || rc=1
  return $rc
}
asan_tests() {
  sanitized_ctest asan "$root/build/asan" --timeout 600
  local rc=$?
  reap_leftovers asan
  read -r asan_passed asan_failed < <(ctest_counts "$logs/asan-ctest.log")
  return $rc
}
tsan_build() { sanitizer_build tsan thread -O1 "${tsan_programs[@]}"; }
tsan_tests() {
  local labels
  labels="^($(IFS='|'; echo "${tsan_programs[*]}"))\$"
  sanitized_ctest tsan "$root/build/tsan" -L "$labels" --timeout 900
  local rc=$?
  reap_leftovers tsan
  read -r tsan_passed tsan_failed < <(ctest_counts "$logs/tsan-ctest.log")
  return $rc
}

# --- fuzzing (clang, libFuzzer) ----------------------------------------------
fuzz_build() { bash "$root/scripts/fuzz.sh" --build; }
fuzz_runs() {
  # Two targets at a time, one per core: each still runs its full time.
  local rc=0 exe name out execs code running=0
  for exe in "$root"/build/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    name=${exe##*/fuzz_}
    out=$logs/fuzz-$name.log
    rm -f "$out.code"
    (KELV_FUZZ_BUILT=1 bash "$root/scripts/fuzz.sh" "$name" "$fuzz_seconds" >"$out" 2>&1
     echo $? >"$out.code") &
    running=$((running + 1))
    if [ $running -ge 2 ]; then wait -n; running=$((running - 1)); fi
  done
  wait
  for exe in "$root"/build/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    name=${exe##*/fuzz_}
    out=$logs/fuzz-$name.log
    code=$(cat "$out.code" 2>/dev/null || echo 1)
    rm -f "$out.code"
    execs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$out" | tail -1)
    if [ "$code" -eq 0 ]; then
      fuzz_ok=$((fuzz_ok + 1))
      fuzz_lines+=("$(printf 'fuzz %-12s %10s executions  ok' "$name" "${execs:-?}")")
    else
      rc=1
      fuzz_failed=$((fuzz_failed + 1))
      fuzz_lines+=("$(printf 'fuzz %-12s %10s executions  FINDING' "$name" "${execs:-?}")")
      grep -E 'ERROR:|property broken|runtime error|Test unit written' "$out" | head -20
      echo "  (full output: $out)"
    fi
    echo "  $name: ${execs:-?} executions, exit $code"
  done
  return $rc
}

windows_build() {
  cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$test_release_flags" -DKELV_WERROR=ON >/dev/null &&
    cmake --build "$root/build/windows" -j2
}
# One Windows test program under Wine: wine_program LOG EXE [VAR=VALUE...]
# writes its output to LOG and its exit code to LOG.code. The variables go
# to the program's environment (Wine hands them on).
wine_program() {
  local out=$1 exe=$2 code tries; shift 2
  for tries in 1 2; do
    (cd "$root/build/windows" && env "$@" timeout 1200 "$root/scripts/wine-run" "$exe") >"$out" 2>&1
    code=$?
    # Only a program that Wine itself failed to start is tried again.
    if [ $code -ne 0 ] && grep -q '^wine client error' "$out" &&
       ! grep -q '^\[==========\]' "$out"; then
      echo "  $(basename "$out" .log): Wine lost its server; running it again"
      continue
    fi
    break
  done
  echo "$code" >"$out.code"
}
# Every test program of the Windows build under Wine, two at a time (the
# end-to-end tests in two shards): most of their time is spent waiting.
windows_tests() {
  local rc=0 exe name out p f code t0=$SECONDS running=0
  export KELV_WINEPREFIX=${KELV_WINEPREFIX:-$(mktemp -d /tmp/kelv-wineprefix.XXXXXX)/prefix}
  # Make the prefix, then keep one Wine server up for the whole run: a
  # program started just as the previous one's server shuts down can lose
  # its connection to it ("wine client error").
  "$root/scripts/wine-run" cmd.exe /c exit 0 >/dev/null 2>&1
  local wineserver=${KELV_WINE:-/usr/lib/wine/wine64}
  wineserver=${wineserver%/*}/wineserver
  WINEPREFIX=$KELV_WINEPREFIX "$wineserver" -w
  WINEPREFIX=$KELV_WINEPREFIX "$wineserver" -p
  local runs=()  # "LOG-NAME EXE [VAR=VALUE...]", the longest first
  runs+=("e2e_tests-1 e2e_tests.exe GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=0")
  runs+=("e2e_tests-2 e2e_tests.exe GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1")
  for exe in "$root"/build/windows/unit_*.exe; do
    name=$(basename "$exe" .exe)
    runs+=("$name $name.exe")
  done
  local run args
  for run in "${runs[@]}"; do
    read -r -a args <<<"$run"
    out=$logs/windows-${args[0]}.log
    rm -f "$out.code"
    wine_program "$out" "$root/build/windows/${args[1]}" "${args[@]:2}" &
    running=$((running + 1))
    if [ $running -ge 2 ]; then wait -n; running=$((running - 1)); fi
  done
  wait
  for run in "${runs[@]}"; do
    read -r -a args <<<"$run"
    name=${args[0]}
    out=$logs/windows-$name.log
    code=$(cat "$out.code" 2>/dev/null || echo 1)
    rm -f "$out.code"
    p=$(grep -E '^\[  PASSED  \] [0-9]+ tests?' "$out" | sed -E 's/[^0-9]*([0-9]+).*/\1/')
    f=$(grep -E '^\[  FAILED  \] [0-9]+ tests?, listed below' "$out" | sed -E 's/[^0-9]*([0-9]+).*/\1/')
    win_passed=$((win_passed + ${p:-0})); win_failed=$((win_failed + ${f:-0}))
    echo "  $name: ${p:-0} passed, ${f:-0} failed"
    if [ "$code" -ne 0 ]; then
      rc=1
      [ -z "$f" ] && win_failed=$((win_failed + 1))
      # Each failed test whole (its failure and the conversation it shows),
      # then anything else that failed.
      awk '/^\[ RUN      \]/ { buf = "" } { buf = buf $0 "\n" }
           /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { printf "%s", buf; buf = "" }' "$out" | head -200
      grep -E '^\[  FAILED  \]|error' "$out" | head -20
      echo "  (full output: $out)"
    fi
  done
  echo "  all Windows test programs: $((SECONDS - t0)) s"
  WINEPREFIX=$KELV_WINEPREFIX "$wineserver" -k >/dev/null 2>&1
  return $rc
}
# The Windows server driven by Linux clients (Debian's telnet, OpenSSH's ssh).
windows_server_from_linux() {
  local out=$logs/windows-server-linux-clients.log rc
  KELVSRV_EXE="$root/scripts/kelvsrv-wine" KELV_WINDOWS_BUILD="$root/build/windows" \
    "$root/build/linux/e2e_tests" --gtest_filter='RealTelnet.*:SshCallers.OpenSshLogsInToTheMenu:SshCallers.Three*:SshCallers.Exec*:SshCallers.HostKeys*' >"$out" 2>&1
  rc=$?
  p=$(grep -E '^\[  PASSED  \] [0-9]+ tests?' "$out" | sed -E 's/[^0-9]*([0-9]+).*/\1/')
  win_passed=$((win_passed + ${p:-0}))
  [ $rc -ne 0 ] && { win_failed=$((win_failed + 1)); cat "$out"; }
  return $rc
}

# --- house rules the build checks ---------------------------------------------
# Includes run down the layers only; no OS header outside src/platform.
layer_check() { bash "$root/scripts/check-layers.sh" "$root/src"; }
# The server built with clang's -Wthread-safety (an error on any finding): a
# field GUARDED_BY a lock used without it, or a REQUIRES helper called
# without the lock, fails the build. Other clang-only warnings do not.
thread_safety_build() {
  cmake -S "$root" -B "$root/build/clang-locks" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ -DKELV_TESTS=OFF -DKELV_THREAD_SAFETY=ON >/dev/null &&
    cmake --build "$root/build/clang-locks" -j2 --target kelvsrv
}

section "Layer check"
timed layer-check layer_check

section "Linux build"
timed linux-build linux_build
linux_ok=$status
if [ $linux_ok -eq 0 ]; then
  section "Linux tests"
  timed linux-tests linux_tests
  section "Web terminal in headless Chromium"
  timed web-browser bash "$root/scripts/test-web.sh" "$logs/web"
  section "Benchmarks, tiny size (kept working; no timing is asserted)"
  timed bench-tiny bash "$root/bench/run.sh" --tiny --build "$root/build/linux"
  section "Debian package"
  timed package-check bash "$root/scripts/check-package.sh" "$root/build/linux"
fi

if [ $quick -eq 0 ]; then
  section "AddressSanitizer + UndefinedBehaviorSanitizer build"
  before=$status
  timed asan-build asan_build
  if [ $status -eq $before ]; then
    section "AddressSanitizer + UndefinedBehaviorSanitizer tests"
    timed asan-tests asan_tests
  else
    asan_failed=1
  fi

  section "ThreadSanitizer build (server tests)"
  before=$status
  timed tsan-build tsan_build
  if [ $status -eq $before ]; then
    section "ThreadSanitizer tests"
    timed tsan-tests tsan_tests
  else
    tsan_failed=1
  fi

  section "Lock annotations (clang -Wthread-safety build of the server)"
  timed thread-safety-build thread_safety_build

  section "Fuzz build (clang, libFuzzer)"
  before=$status
  timed fuzz-build fuzz_build
  if [ $status -eq $before ]; then
    section "Fuzzing (${fuzz_seconds} s per target)"
    timed fuzz-runs fuzz_runs
  else
    fuzz_failed=1
  fi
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
printf '%s\n' "${parts[@]}"
echo "linux: $linux_passed passed, $linux_failed failed"
if [ $quick -eq 0 ]; then
  echo "asan+ubsan: $asan_passed passed, $asan_failed failed"
  echo "tsan: $tsan_passed passed, $tsan_failed failed"
  [ ${#fuzz_lines[@]} -gt 0 ] && printf '%s\n' "${fuzz_lines[@]}"
  echo "fuzz: $fuzz_ok targets clean, $fuzz_failed with findings"
fi
echo "windows: $win_passed passed, $win_failed failed"
all_failed=$((linux_failed + win_failed + asan_failed + tsan_failed + fuzz_failed))
[ $status -ne 0 ] && [ $all_failed -eq 0 ] && all_failed=1  # a build failed
echo "total: $((linux_passed + win_passed + asan_passed + tsan_passed)) passed, $all_failed failed"
echo "wall time: $SECONDS s"
exit $status
