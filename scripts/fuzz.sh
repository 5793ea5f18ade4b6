#!/usr/bin/env bash
# The fuzz targets of tests/fuzz (clang's libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer), built in build/fuzz.
#
#   fuzz.sh TARGET [SECONDS]   builds and runs one target (default 60 s); new
#                              inputs go to build/fuzz/corpus/TARGET, a
#                              finding to build/fuzz/findings/TARGET-*
#   fuzz.sh --build            builds every target
#   fuzz.sh --list             names the targets
#
# Exits non-zero on a finding. To replay one: build/fuzz/fuzz_TARGET FILE.
# A finding that is a real fault is fixed, gets a unit test, and the input
# goes into tests/fuzz/corpus/TARGET/ so every later run tries it again.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/fuzz

configure() {
  [ -f "$build/build.ninja" ] && return 0
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DKELV_FUZZ=ON -DKELV_TESTS=OFF >/dev/null
}
targets() {
  sed -nE 's/^kelv_fuzz\(([a-z0-9_]+) .*/\1/p' "$root/tests/fuzz/CMakeLists.txt"
}

case "${1:-}" in
  --build)
    configure && cmake --build "$build" --target fuzz_all -j2
    exit
    ;;
  --list)
    targets
    exit 0
    ;;
  "" | -*)
    echo "usage: $0 TARGET [SECONDS] | --build | --list   (targets: $(targets | tr '\n' ' '))" >&2
    exit 2
    ;;
esac

name=$1
seconds=${2:-60}
if ! targets | grep -qx "$name"; then
  echo "no fuzz target called $name (targets: $(targets | tr '\n' ' '))" >&2
  exit 2
fi
# KELV_FUZZ_BUILT=1: the targets are built already (runs side by side must
# not start two builds in one folder).
if [ "${KELV_FUZZ_BUILT:-0}" != 1 ]; then
  configure && cmake --build "$build" --target "fuzz_$name" -j2 >/dev/null || exit 1
fi

seeds=$root/tests/fuzz/corpus/$name
work=$build/corpus/$name
findings=$build/findings
mkdir -p "$work" "$findings" "$seeds"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# The targets that go through files write them in a folder of their own under
# TMPDIR: in memory where there is such a folder, as saves wait for the disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
# Runs in the scratch folder: a target that leaves files behind leaves them there.
cd "$work" || exit 1
exec "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/$name-" "$work" "$seeds"
