#!/usr/bin/env python3
"""Runs a command RUNS times and prints its memory as the process ends, medians in KiB:
Private_Dirty (what the process alone has written: its heap, stacks and the pages of libraries
it relocated), Rss and Pss. The process is stopped under ptrace as it exits
(PTRACE_EVENT_EXIT), when its memory is still all there: the program keeps its heap until then
(it returns freed memory to the kernel only above 64 MiB), so this is its peak. A command that
starts other processes is measured in its first one only.

    scripts/exit-memory.py [-n RUNS] [--goal KIB] COMMAND [ARG ...]

--goal records "Private_Dirty at most KIB" for the benchmarks' summary (bench_process).
"""
import argparse
import ctypes
import os
import signal
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_process import record_goal, rollup_kib  # noqa: E402

PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_O_EXITKILL = 0x40, 0x100000
PTRACE_EVENT_EXIT = 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def ptrace(request, pid, data=0):
    if libc.ptrace(request, pid, None, ctypes.c_void_p(data)) < 0:
        raise OSError(ctypes.get_errno(), f"ptrace {request}: {os.strerror(ctypes.get_errno())}")


def memory_at_exit(command):
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        libc.ptrace(PTRACE_TRACEME, 0, None, None)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    os.waitpid(pid, 0)  # stopped at its exec
    ptrace(PTRACE_SETOPTIONS, pid, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)
    ptrace(PTRACE_CONT, pid)
    memory = None
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
        signal_number = os.WSTOPSIG(status)
        if signal_number == signal.SIGTRAP:
            if status >> 16 == PTRACE_EVENT_EXIT:
                memory = rollup_kib(pid)
            signal_number = 0
        ptrace(PTRACE_CONT, pid, signal_number)
    if memory is None or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise SystemExit(f"exit-memory: {command[0]} did not finish well ({status:#x})")
    return memory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-n", "--runs", type=int, default=1)
    parser.add_argument("--goal", type=float)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if not args.command:
        raise SystemExit(__doc__)
    runs = [memory_at_exit(args.command) for _ in range(args.runs)]
    median = {k: statistics.median(r[k] for r in runs) for k in ("Private_Dirty", "Rss", "Pss")}
    print(f"at exit (median of {args.runs}): Private_Dirty {median['Private_Dirty']:.0f} KiB, "
          f"Rss {median['Rss']:.0f} KiB, Pss {median['Pss']:.0f} KiB")
    if args.goal is not None:
        record_goal("a render's peak Private_Dirty (KiB)", median["Private_Dirty"], args.goal)


if __name__ == "__main__":
    main()
