"""What the bench scripts share: waiting, reading a process's memory from /proc, the split of a
change's time by the stages the program reports with --verbose, and the goals' figures."""
import json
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


def rollup_kib(pid):
    """The process's memory summed over its mappings: Rss, Pss, Private_Dirty... in KiB."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                fields[parts[0].rstrip(":")] = int(parts[1])
    return fields


def tree_memory(pid):
    """Rss, Pss, Private_Dirty and Pss_Dirty summed over the process and all its descendants,
    in KiB. Private_Dirty is what each process alone has written; pages written before a fork
    and still shared with the forked process are dirty but private to neither, and Pss_Dirty
    counts them once over the tree. Rss counts shared library code once per process and Pss
    shares it out among whoever maps it, so both move with what else runs."""
    total = {"Rss": 0, "Pss": 0, "Private_Dirty": 0, "Pss_Dirty": 0}
    stack = [pid]
    while stack:
        current = stack.pop()
        stack.extend(children(current))
        fields = rollup_kib(current)
        for key in total:
            total[key] += fields.get(key, 0)
    return total


def tree_memory_line(name, tree):
    return (f"{name} process tree, settled: written {tree['Pss_Dirty']} KiB (Pss_Dirty summed; "
            f"Private_Dirty summed {tree['Private_Dirty']} KiB leaves out what a forked process "
            f"still shares), Rss {tree['Rss']} KiB, Pss {tree['Pss']} KiB")


def record_goal(goal, figure, limit, at_most=True, unit=""):
    """Prints a goal's figure and keeps it for the summary (in the file TIRELO_BENCH_GOALS
    names, one JSON object a line)."""
    met = figure <= limit if at_most else figure >= limit
    line = (f"goal: {goal}: {figure:.1f}{unit} ({'at most' if at_most else 'at least'} "
            f"{limit:g}{unit}): {'met' if met else 'NOT MET'}")
    print(line)
    keep({"line": line, "name": goal, "figure": figure})


def keep(record):
    if os.environ.get("TIRELO_BENCH_GOALS"):
        with open(os.environ["TIRELO_BENCH_GOALS"], "a") as f:
            f.write(json.dumps(record) + "\n")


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
