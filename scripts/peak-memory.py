#!/usr/bin/env python3
"""Runs a command and prints the peak of the summed resident memory of it and all its
descendants, in MiB, sampled every few milliseconds from /proc. Chromium and similar programs
run many processes; the single-process peak of `time -v` understates them."""
import os
import subprocess
import sys
import time


def children_of():
    parents = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(pid))
        except OSError:
            pass
    return parents


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_rss(root):
    parents = children_of()
    total, stack = 0, [root]
    while stack:
        pid = stack.pop()
        total += rss_kib(pid)
        stack.extend(parents.get(pid, []))
    return total


def main():
    proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        peak = max(peak, tree_rss(proc.pid))
        time.sleep(0.005)
    print(f"{peak / 1024:.1f}")
    sys.exit(proc.returncode)


if __name__ == "__main__":
    main()
