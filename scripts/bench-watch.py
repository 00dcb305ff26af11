#!/usr/bin/env python3
"""Costs of `tirelo-widgets watch` with three widgets at 2x: the time from a rename of
widget.json to the last picture renamed into place, split by stage where the program says them
(--verbose), the memory of its process tree once settled (written, Rss, Pss) and the
resident memory of the watch process, of its drawing process and of its waiting child.

    scripts/bench-watch.py PROGRAM [CHANGES]
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_process import (children, keep, print_split, pss_kib, status_kib,  # noqa: E402
                           tree_memory, tree_memory_line, wait_for)

program = sys.argv[1]
changes = int(sys.argv[2]) if len(sys.argv) > 2 else 30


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
    time.sleep(2)
    tree = tree_memory(process.pid)
    print(tree_memory_line("watch", tree))
    # Held against the desktop's tree in the summary of the goals.
    keep({"name": "watch tree written", "figure": tree["Pss_Dirty"]})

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

    print_split(errors, changes, latencies,
                "notice the change, hand the request and the answer over, write the three files")
    process.terminate()
    process.wait()
