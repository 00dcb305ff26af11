"""What the bench scripts share: waiting, reading a process's memory from /proc, and the
split of a change's time by the stages the program reports with --verbose."""
import os
import re
import statistics
import sys
import time


def wait_for(done, limit=20.0, poll=0.0005):
    end = time.monotonic() + limit
    while not done():
        if time.monotonic() > end:
            raise SystemExit(f"{os.path.basename(sys.argv[0]).removesuffix('.py')}: timed out")
        time.sleep(poll)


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


def print_split(errors, changes, latencies, rest_is):
    """Prints the medians of the last `changes` drawings' stages, read from the error stream."""
    stages = re.findall(r"drawing: confined in ([\d.]+) ms, drawn in ([\d.]+) ms, "
                        r"answered in ([\d.]+) ms", open(errors).read())[-changes:]
    if not stages:
        return
    confine, draw, answer = (statistics.median(float(s[k]) for s in stages) for k in range(3))
    rest = statistics.median(latencies) - confine - draw - answer
    print(f"  split (medians): confine {confine:.1f} ms, read + lay out + draw {draw:.1f} ms, "
          f"answer in a sealed memory file {answer:.1f} ms, the rest ({rest_is}) {rest:.1f} ms")
