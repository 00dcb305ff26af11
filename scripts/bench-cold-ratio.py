#!/usr/bin/env python3
"""Times two whole commands in turn (A B A B ...) and prints each one's median wall time and the
median of the ratio B/A taken run by run. Alternating keeps the ratio fair on a machine whose
speed drifts (other work, a neighbour on the same host) during the comparison.
    bench-cold-ratio.py [--runs N] [--warmup W] [--json FILE] 'COMMAND A' 'COMMAND B'
Each command is one string split as a shell splits words; its output is discarded."""
import argparse
import json
import shlex
import statistics
import subprocess
import time


def run(words):
    start = time.monotonic()
    subprocess.run(words, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.monotonic() - start) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--json")
    parser.add_argument("a")
    parser.add_argument("b")
    args = parser.parse_args()
    a, b = shlex.split(args.a), shlex.split(args.b)
    for _ in range(args.warmup):
        run(a)
        run(b)
    times_a, times_b = [], []
    for _ in range(args.runs):
        times_a.append(run(a))
        times_b.append(run(b))
    ratios = [y / x for x, y in zip(times_a, times_b)]
    summary = {
        "a_ms": [statistics.median(times_a), min(times_a), max(times_a)],
        "b_ms": [statistics.median(times_b), min(times_b), max(times_b)],
        "ratio": [statistics.median(ratios), min(ratios), max(ratios)],
    }
    print(f"A {summary['a_ms'][0]:.1f} ms [{min(times_a):.1f}–{max(times_a):.1f}], "
          f"B {summary['b_ms'][0]:.1f} ms [{min(times_b):.1f}–{max(times_b):.1f}], "
          f"B/A run by run: median {summary['ratio'][0]:.1f} "
          f"[{min(ratios):.1f}–{max(ratios):.1f}] over {args.runs} pairs")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(summary, f)


if __name__ == "__main__":
    main()
