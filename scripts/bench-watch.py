#!/usr/bin/env python3
"""Costs of `tirelo-widgets watch` with three widgets at 2x: the time from a rename of
widget.json to the last picture renamed into place, split by stage where the program says them
(--verbose), and the resident memory of the watch process, of its drawing process and of the
drawing process's waiting child.

    scripts/bench-watch.py PROGRAM [CHANGES]
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]
changes = int(sys.argv[2]) if len(sys.argv) > 2 else 30


def wait_for(done, limit=20.0):
    end = time.monotonic() + limit
    while not done():
        if time.monotonic() > end:
            raise SystemExit("bench-watch: timed out")
        time.sleep(0.0005)


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return []


def inode(path):
    try:
        return os.stat(path).st_ino
    except FileNotFoundError:
        return None


def memory(name, pid):
    print(f"{name}: resident {status_kib(pid, 'VmRSS') / 1024:.1f} MiB, "
          f"proportional {pss_kib(pid) / 1024:.1f} MiB, {status_kib(pid, 'Threads')} threads")


with open("/proc/loadavg") as f:
    print(f"load at start: {' '.join(f.read().split()[:3])} (1, 5, 15 min)")

with tempfile.TemporaryDirectory() as work:
    os.makedirs(f"{work}/data")
    sample = subprocess.run([program, "sample"], capture_output=True, text=True).stdout
    with open(f"{work}/data/widget.json", "w") as f:
        f.write(sample)
    errors = f"{work}/stderr"
    last = f"{work}/out/a-venir.png"  # the three are written in order; this one comes last
    process = subprocess.Popen([program, "watch", "--data-dir", f"{work}/data", "--out",
                                f"{work}/out", "--scale", "2", "--verbose"],
                               stdout=subprocess.DEVNULL, stderr=open(errors, "w"))
    wait_for(lambda: inode(last) is not None)
    time.sleep(1)

    memory("watch process", process.pid)
    for drawing in children(process.pid):
        memory("drawing process", drawing)
        for child in children(drawing):
            memory("waiting drawing child", child)

    latencies = []
    for i in range(changes):
        before = inode(last)
        text = re.sub(r'"available": "[^"]*"', f'"available": "{1000 + i} €"', sample)
        with open(f"{work}/data/widget.json.new", "w") as f:
            f.write(text)
        began = time.monotonic()
        os.rename(f"{work}/data/widget.json.new", f"{work}/data/widget.json")
        wait_for(lambda: inode(last) != before)
        latencies.append((time.monotonic() - began) * 1000)
        time.sleep(0.2)
    print(f"rename of widget.json to the last of three pictures renamed into place: "
          f"median {statistics.median(latencies):.1f} ms, range {min(latencies):.1f}-"
          f"{max(latencies):.1f} ms over {len(latencies)} changes")

    stages = re.findall(r"drawing: confined in ([\d.]+) ms, drawn in ([\d.]+) ms, "
                        r"answered in ([\d.]+) ms", open(errors).read())[-changes:]
    if stages:
        confine, draw, answer = (statistics.median(float(s[k]) for s in stages)
                                 for k in range(3))
        rest = statistics.median(latencies) - confine - draw - answer
        print(f"  split (medians): confine {confine:.1f} ms, read + lay out + draw {draw:.1f} ms, "
              f"answer in a sealed memory file {answer:.1f} ms, the rest (notice the change, "
              f"hand the request and the answer over, write the three files) {rest:.1f} ms")
    process.terminate()
    process.wait()
