#!/usr/bin/env python3
"""Costs of `tirelo-widgets desktop` with three widgets at 2x under Xvfb and openbox: start to
first frame against a cold render of the same data (the two in turn), the memory of its process
tree once settled (what it alone has written, and Rss and Pss), CPU while idle,
and the time from a rename of widget.json to the new pictures on screen.

    scripts/bench-desktop.py PROGRAM
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_process import (children, keep, print_split, pss_kib, record_goal,  # noqa: E402
                           status_kib, tree_memory, tree_memory_line, wait_for)

program = sys.argv[1]
TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


with open("/proc/loadavg") as f:
    print(f"load at start: {' '.join(f.read().split()[:3])} (1, 5, 15 min)")

with tempfile.TemporaryDirectory() as work:
    ready_r, ready_w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(ready_w), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[ready_w],
                            stderr=subprocess.DEVNULL)
    os.close(ready_w)
    display = ":" + os.read(ready_r, 16).decode().strip()
    env = dict(os.environ, DISPLAY=display, GDK_SCALE="2", GDK_BACKEND="x11",
               XDG_CONFIG_HOME=f"{work}/config", XDG_RUNTIME_DIR=f"{work}/run")
    env.pop("WAYLAND_DISPLAY", None)
    os.makedirs(f"{work}/run", mode=0o700)
    os.makedirs(f"{work}/data")
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    sample = subprocess.run([program, "sample"], capture_output=True, text=True).stdout
    with open(f"{work}/data/widget.json", "w") as f:
        f.write(sample)
    time.sleep(1)

    def shown(errors, count):
        with open(errors) as f:
            return f.read().count(": on screen at 2x") >= count

    def start(run):
        errors = f"{work}/stderr.{run}"
        open(errors, "w").close()
        began = time.monotonic()
        process = subprocess.Popen([program, "desktop", "--data-dir", f"{work}/data", "--verbose"],
                                   env=env, stderr=open(errors, "w"))
        wait_for(lambda: shown(errors, 3), poll=0.002)
        return process, errors, (time.monotonic() - began) * 1000

    def cold_render():
        began = time.monotonic()
        subprocess.run([program, "render", "--request", "snapshot", "--data-dir", f"{work}/data",
                        "--scale", "2", "--out", f"{work}/rendered"], check=True,
                       stdout=subprocess.DEVNULL)
        return (time.monotonic() - began) * 1000

    # Start to first frame: the process started to all three pictures painted, each start in
    # turn with a cold render of the same data.
    starts, renders = [], []
    for run in range(12):
        process, errors, elapsed = start(run)
        process.terminate()
        process.wait()
        rendered = cold_render()
        if run >= 2:  # the first two pairs warm the page cache
            starts.append(elapsed)
            renders.append(rendered)
    ratios = [s / r for s, r in zip(starts, renders)]
    print(f"start to first frame (3 widgets at 2x): median {statistics.median(starts):.0f} ms, "
          f"range {min(starts):.0f}-{max(starts):.0f} ms over {len(starts)} starts; a cold "
          f"render of the same data in turn {statistics.median(renders):.0f} ms; start / render "
          f"run by run: median {statistics.median(ratios):.2f} [{min(ratios):.2f}-"
          f"{max(ratios):.2f}]")
    record_goal("desktop start to three pictures painted / cold render (wall)",
                statistics.median(ratios), 1.5, unit="×")

    process, errors, _ = start("idle")
    time.sleep(2)
    pid = process.pid
    tree = tree_memory(pid)
    print(tree_memory_line("desktop", tree))
    # The goal counts Private_Dirty; pages written before a fork and still shared by the drawing
    # service and its waiting child are private to neither, so the same goal is also held to
    # Pss_Dirty, which counts each such page once over its sharers.
    record_goal("the desktop tree's written memory, settled: Private_Dirty summed (KiB)",
                tree["Private_Dirty"], 6144)
    record_goal("the same, shared pages counted once: Pss_Dirty summed (KiB)", tree["Pss_Dirty"],
                6144)
    keep({"name": "desktop tree written", "figure": tree["Pss_Dirty"]})
    drawing = children(pid)
    resident = status_kib(pid, 'VmRSS') / 1024
    print(f"window process: resident {resident:.1f} MiB (goal: at most 30 MiB), "
          f"proportional {pss_kib(pid) / 1024:.1f} MiB, {status_kib(pid, 'Threads')} threads")
    # Nothing is drawn with GL: no GL driver may be mapped, whatever the server offers.
    glx = "GLX" in subprocess.run(["xdpyinfo", "-queryExtensions"], env=env,
                                  capture_output=True, text=True).stdout
    with open(f"/proc/{pid}/maps") as f:
        gl = sorted({line.split()[-1].rsplit("/", 1)[-1] for line in f
                     if re.search(r"libGL|libEGL|libLLVM|_dri\.so|libgbm", line)})
    print(f"GL libraries mapped in the window process (server {'with' if glx else 'without'} "
          f"GLX): {', '.join(gl) if gl else 'none'}")
    if gl or resident > 30:
        raise SystemExit("bench-desktop: the window process is over its memory goal or maps GL")
    for child in drawing:
        print(f"drawing process: resident {status_kib(child, 'VmRSS') / 1024:.1f} MiB, "
              f"proportional {pss_kib(child) / 1024:.1f} MiB")
        for waiting in children(child):
            print(f"waiting drawing child: resident {status_kib(waiting, 'VmRSS') / 1024:.1f} MiB, "
                  f"proportional {pss_kib(waiting) / 1024:.1f} MiB")

    before = cpu_ticks(pid) + sum(cpu_ticks(c) for c in drawing)
    time.sleep(10)
    after = cpu_ticks(pid) + sum(cpu_ticks(c) for c in drawing)
    print(f"idle: {after - before} CPU ticks in 10 s (1 tick = {1000 // TICK} ms)")

    # Change to screen: a new widget.json renamed into place, to all three pictures painted.
    latencies = []
    changes = 30
    for i in range(changes):
        painted = open(errors).read().count(": on screen at 2x")
        text = re.sub(r'"available": "[^"]*"', f'"available": "{1000 + i} €"', sample)
        with open(f"{work}/data/widget.json.new", "w") as f:
            f.write(text)
        began = time.monotonic()
        os.rename(f"{work}/data/widget.json.new", f"{work}/data/widget.json")
        wait_for(lambda: shown(errors, painted + 3), poll=0.002)
        latencies.append((time.monotonic() - began) * 1000)
        time.sleep(0.2)
    print(f"rename of widget.json to the three pictures on screen: "
          f"median {statistics.median(latencies):.1f} ms, range {min(latencies):.1f}-"
          f"{max(latencies):.1f} ms over {len(latencies)} changes")
    record_goal("rename of widget.json to three pictures painted (ms)",
                statistics.median(latencies), 30)
    print_split(errors, changes, latencies,
                "notice the change, hand the request and the answer over, paint three windows")

    process.terminate()
    process.wait()
    wm.terminate()
    xvfb.terminate()
    wm.wait()
    xvfb.wait()
