#!/usr/bin/env python3
"""Runs a command and prints its memory as the process ends, in KiB: Private_Dirty (what the
process alone has written: its heap, stacks and the pages of libraries it relocated), then Rss
and Pss, one line "private_dirty rss pss". The process is stopped under ptrace as it exits
(PTRACE_EVENT_EXIT), when its memory is still all there: the program keeps its heap until then
(it returns freed memory to the kernel only above 64 MiB), so this is its peak. A command that
starts other processes is measured in its first one only.

    scripts/exit-memory.py COMMAND [ARG ...]
"""
import ctypes
import os
import signal
import sys

PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_O_EXITKILL = 0x40, 0x100000
PTRACE_EVENT_EXIT = 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def ptrace(request, pid, data=0):
    if libc.ptrace(request, pid, None, ctypes.c_void_p(data)) < 0:
        raise OSError(ctypes.get_errno(), f"ptrace {request}: {os.strerror(ctypes.get_errno())}")


def rollup(pid):
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                fields[parts[0].rstrip(":")] = int(parts[1])
    return fields


def main():
    command = sys.argv[1:]
    if not command:
        raise SystemExit(__doc__)
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        libc.ptrace(PTRACE_TRACEME, 0, None, None)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, status = os.waitpid(pid, 0)  # stopped at its exec
    ptrace(PTRACE_SETOPTIONS, pid, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)
    ptrace(PTRACE_CONT, pid)
    memory = None
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
        signal_number = os.WSTOPSIG(status)
        if signal_number == signal.SIGTRAP and status >> 16 == PTRACE_EVENT_EXIT:
            memory = rollup(pid)
            signal_number = 0
        elif signal_number == signal.SIGTRAP:
            signal_number = 0
        ptrace(PTRACE_CONT, pid, signal_number)
    if memory is None or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise SystemExit(f"exit-memory: {command[0]} did not finish well ({status:#x})")
    print(memory["Private_Dirty"], memory["Rss"], memory["Pss"])


if __name__ == "__main__":
    main()
