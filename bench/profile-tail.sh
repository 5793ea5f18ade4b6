#!/usr/bin/env bash
# Runs one section of the benchmark under the kernel's scheduler trace and
# prints, for each timed echo run of that section, what the machine did
# meanwhile (bench/tailprof.py): how long the relay's, the games' and the
# client's threads waited to run, and what held a CPU whenever one of them
# waited 2 ms or more. This is how a slow run of the echo rows is told apart
# from a fast one. The trace costs CPU: the figures of a traced run are not
# comparable with an untraced run's, only with each other.
#
# Usage: bench/profile-tail.sh [--runs N] [--build DIR] [SECTION]
#   SECTION  a section name for BENCH_ONLY (default "echo, 200"); its rows must
#            be the kelvsrv/socat echo turns ("echo, 200", "typing")
#   --runs   how many traced runs of the section (default 3)
# Needs root (a system-wide trace) and perf (Debian: linux-perf, installed
# here when missing). Sizes come from the environment as for bench/run.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
section="echo, 200"
runs=3
build_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --build) build_args=(--build "$2"); shift ;;
    -*) echo "usage: $0 [--runs N] [--build DIR] [SECTION]" >&2; exit 2 ;;
    *) section=$1 ;;
  esac
  shift
done
if [ "$(id -u)" != 0 ]; then
  echo "a system-wide scheduler trace needs root" >&2
  exit 1
fi
if ! command -v perf >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends linux-perf >/dev/null
fi
out=$(mktemp -d /tmp/kelv-tailprof.XXXXXX)
trap 'rm -rf "$out"' EXIT
for i in $(seq "$runs"); do
  # perf stops at SIGTERM and writes its data; the benchmark runs meanwhile.
  perf sched record -k mono -a -o "$out/sched.data" >/dev/null 2>"$out/perf.err" &
  perf_pid=$!
  sleep 1
  KBENCH_ECHO_TRACE=1 BENCH_ONLY=$section "$root/bench/run.sh" "${build_args[@]}" >"$out/bench.out" 2>&1 || {
    kill -TERM "$perf_pid" 2>/dev/null; wait "$perf_pid" 2>/dev/null || true
    cat "$out/bench.out" >&2
    exit 1
  }
  kill -TERM "$perf_pid"
  wait "$perf_pid" 2>/dev/null || true
  perf sched timehist -i "$out/sched.data" >"$out/timehist" 2>/dev/null
  rm -f "$out/sched.data"
  echo "== traced run $i of $runs: $section"
  grep -a "runs at most" "$out/bench.out" || true
  python3 "$root/bench/tailprof.py" "$out/timehist" "$out/bench.out"
  echo
done
