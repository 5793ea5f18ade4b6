#!/usr/bin/env python3
"""Reads `perf sched timehist` of a run of the echo section (bench/profile-tail.sh
makes both) and prints, for each timed echo run, what the scheduler did
meanwhile: whose turn it was, that run's echo p99 from the benchmark's table,
the CPU each side's processes used, how long their threads waited on a run
queue, and the stalls: a thread of the echo path that waited 2 ms or more to
run, and what held the CPU meanwhile (a task whose single stretch on a CPU
lasted 1 ms or more, where these processes run for microseconds at a time).

Usage: tailprof.py TIMEHIST BENCH_OUTPUT
"""
import collections
import re
import sys

from kbench import pct  # the percentile of the benchmark's own table

LINE = re.compile(r"\s*([\d.]+)\s+\[(\d+)\]\s+(.+?)\[([\d/]+)\]\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)")
PATH = ("kelvsrv", "socat", "testdoor", "kbench-echo")  # the echo path's processes
STALL_WAIT_MS = 2.0
LONG_RUN_MS = 1.0
SETTLE_S = 0.01  # the echo client's own start is not part of its timing


def read_timehist(path):
    rows = []
    with open(path, errors="replace") as f:
        for line in f:
            m = LINE.match(line)
            if m:
                t, cpu, comm, ids, _wait, delay, run = m.groups()
                rows.append((float(t), int(cpu), comm.strip(), ids, float(delay), float(run)))
    return rows


def bench_p99s(path):
    """kelvsrv's and socat's p99 of each run, in the order they ran."""
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("echo p99 runs at most socat"):
                pairs = re.findall(r"([\d.]+)/([\d.]+) \(", line)
                return [(float(k), float(s)) for k, s in pairs]
    return []


def main():
    rows = read_timehist(sys.argv[1])
    p99s = bench_p99s(sys.argv[2])
    windows = collections.OrderedDict()
    for r in rows:
        if r[2] == "kbench-echo":
            w = windows.setdefault(r[3], [r[0], r[0]])
            w[1] = r[0]
    windows = [(a + SETTLE_S, b) for a, b in windows.values() if b - a > 0.2]
    turns = {"kelvsrv": [], "socat": []}
    print("%-4s %-7s %6s %6s %6s %6s %7s  %s" % (
        "run", "turn", "p99", "cpu%", "wait99", "waitmx", "stalls", "what held the CPU in the stalls"))
    total = collections.Counter()
    for i, (a, b) in enumerate(windows):
        sel = [r for r in rows if a <= r[0] <= b]
        by = collections.defaultdict(list)
        for r in sel:
            by[r[2]].append(r)
        turn = "kelvsrv" if len(by["kelvsrv"]) > len(by["socat"]) else "socat"
        turns[turn].append(i)
        relay = by[turn] + by["testdoor"] + by["kbench-echo"]
        waits = [r[4] for r in relay]
        cpu = sum(r[5] for r in by[turn] + by["testdoor"]) / 10.0 / (b - a)
        stalled = [r for r in sel if r[2] in PATH and r[4] >= STALL_WAIT_MS]
        held = collections.Counter()
        for s in stalled:
            start = s[0] - s[4] / 1000.0
            for r in sel:
                if r[5] >= LONG_RUN_MS and r[0] >= start and r[0] - r[5] / 1000.0 <= s[0] and \
                        r[2] != "<idle>":
                    held[r[2]] += 1
        total.update(held)
        k = len(turns[turn]) - 1
        p99 = p99s[k][0 if turn == "kelvsrv" else 1] if k < len(p99s) else float("nan")
        print("%-4d %-7s %6.2f %6.1f %6.2f %6.2f %7d  %s" % (
            k + 1, turn, p99, cpu, pct(waits, 99), max(waits) if waits else 0, len(stalled),
            ", ".join("%s %d" % kv for kv in held.most_common(4)) or "-"))
    print("p99: that run's echo p99 in ms (bench table); cpu%: its relay and games, % of one core;")
    print("wait99/waitmx: ms the echo path's threads waited on a run queue (p99, max);")
    print("stalls: echo-path threads that waited %.0f ms or more; then the tasks that ran %.0f ms or"
          " more at a stretch meanwhile" % (STALL_WAIT_MS, LONG_RUN_MS))
    if total:
        print("over all runs, tasks holding a CPU in a stall: " +
              ", ".join("%s %d" % kv for kv in total.most_common(8)))


if __name__ == "__main__":
    main()
