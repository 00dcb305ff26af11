#!/usr/bin/env python3
"""Times two whole commands in turn (A B A B ...) and prints each one's median wall and CPU
time (user + system, its waited-for children included) and the medians of the ratios B/A taken
run by run. Alternating keeps the ratios fair on a machine whose speed drifts (other work, a
neighbour on the same host) during the comparison.
    bench-cold-ratio.py [--runs N] [--warmup W] [--json FILE] [--goal NAME --at-least|--at-most X]
                        'COMMAND A' 'COMMAND B'
Each command is one string split as a shell splits words; its output is discarded. --goal
records the CPU ratio B/A for the benchmarks' summary (bench_process)."""
import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_process import record_goal  # noqa: E402


def run(words):
    """Wall and CPU milliseconds of one run."""
    start = time.monotonic()
    process = subprocess.Popen(words, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.monotonic() - start) * 1000
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit(f"bench-cold-ratio: {words[0]} ended with status {process.returncode}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--json")
    parser.add_argument("--goal")
    bound = parser.add_mutually_exclusive_group()
    bound.add_argument("--at-least", type=float)
    bound.add_argument("--at-most", type=float)
    parser.add_argument("a")
    parser.add_argument("b")
    args = parser.parse_args()
    a, b = shlex.split(args.a), shlex.split(args.b)
    for _ in range(args.warmup):
        run(a)
        run(b)
    runs_a, runs_b = [], []
    for _ in range(args.runs):
        runs_a.append(run(a))
        runs_b.append(run(b))
    summary = {}
    for k, kind in enumerate(("wall", "cpu")):
        times_a = [r[k] for r in runs_a]
        times_b = [r[k] for r in runs_b]
        ratios = [y / x for x, y in zip(times_a, times_b)]
        summary[f"a_{kind}_ms"] = [statistics.median(times_a), min(times_a), max(times_a)]
        summary[f"b_{kind}_ms"] = [statistics.median(times_b), min(times_b), max(times_b)]
        summary[f"{kind}_ratio"] = [statistics.median(ratios), min(ratios), max(ratios)]
        print(f"{kind:4s}: A {statistics.median(times_a):.1f} ms [{min(times_a):.1f}–"
              f"{max(times_a):.1f}], B {statistics.median(times_b):.1f} ms [{min(times_b):.1f}–"
              f"{max(times_b):.1f}], B/A run by run: median {statistics.median(ratios):.2f} "
              f"[{min(ratios):.2f}–{max(ratios):.2f}] over {args.runs} pairs")
    summary["ratio"] = summary["wall_ratio"]
    if args.json:
        with open(args.json, "w") as f:
            json.dump(summary, f)
    if args.goal:
        at_most = args.at_most is not None
        record_goal(args.goal, summary["cpu_ratio"][0], args.at_most if at_most else args.at_least,
                    at_most=at_most, unit="×")


if __name__ == "__main__":
    main()
