#!/usr/bin/env python3
"""The caller's line: the writes a screen costs to send.

A remote call of the real door on each kind of line a host hands over (a
pipe, a socket pair, a host's pseudo-terminal): 20 odds screens and the
menu after each, read at once by the caller; the writes and sends to the
caller's line counted with strace, beside the floor: the same screens on a
pipe, which takes each flush in one write. A UNIX socket and a terminal are
written in pieces of 1 KiB and 512 bytes, so that a reader at 300 baud is
seen to take bytes well within the stall limit (tests/e2e show that).

Usage: line_writes.py DOOR [DOOR...]   (e.g. the door and an older build)
"""
import fcntl
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from idle_and_syscalls import node_folder  # noqa: E402  the sample node of a remote call

PROMPT = b"Please choose an option : "
KINDS = ("pipe", "socket pair", "host terminal")
LINE_FD = {"pipe": 1, "host terminal": 1}  # the door's descriptor of the caller's line


def start(door, node, kind, trace):
    """The door under strace on a line of the kind: (process, caller's fd)."""
    words = ["strace", "-f", "-qq", "-ttt", "-e", "trace=write,sendto", "-e", "signal=none", "-s", "0", "-o", trace]
    if kind == "pipe":
        proc = subprocess.Popen(words + [door], cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        return proc, proc.stdout.fileno(), proc.stdin.fileno()
    if kind == "socket pair":
        ours, theirs = socket.socketpair()
        proc = subprocess.Popen(words + [door, "--line", f"socket:{theirs.fileno()}", "--telnet", "off"], cwd=node,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                pass_fds=(theirs.fileno(),), start_new_session=True)
        line = theirs.fileno()
        theirs.close()
        fd = ours.detach()
        LINE_FD[kind] = line
        return proc, fd, fd
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def host_terminal():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in range(3):
            os.dup2(slave, fd)

    proc = subprocess.Popen(words + [door], cwd=node, preexec_fn=host_terminal, close_fds=True)
    os.close(slave)
    return proc, master, master


def read_until(fd, needle, timeout=10.0):
    seen = b""
    end = time.monotonic() + timeout
    while needle not in seen and time.monotonic() < end:
        if select.select([fd], [], [], 0.2)[0]:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
    return seen


def caller_writes(trace, pid_line_fds):
    """Successful writes and sends to the caller's line: (timestamp, bytes)."""
    out = []
    with open(trace) as f:
        for line in f:
            parts = line.split(None, 2)
            if len(parts) < 3 or not parts[2].startswith(pid_line_fds):
                continue
            result = line.rsplit("=", 1)[1].split()[0]
            if result.lstrip("-").isdigit() and int(result) > 0:
                out.append((float(parts[1]), int(result)))
    return out


def line_fds(kind):
    fd = LINE_FD[kind]
    return (f"sendto({fd},", f"write({fd},")


def screens(door, kind):
    node = node_folder()
    trace = os.path.join(node, "trace")
    proc, fd, keys = start(door, node, kind, trace)
    try:
        read_until(fd, PROMPT)
        for _ in range(20):
            os.write(keys, b"A")
            read_until(fd, b"Press Any Key To Continue.")
            os.write(keys, b" ")
            read_until(fd, PROMPT)
        os.write(keys, b"QY")
        read_until(fd, b"\0", timeout=3)
        proc.wait(timeout=10)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    writes = caller_writes(trace, line_fds(kind))
    shutil.rmtree(node, ignore_errors=True)
    return len(writes), sum(size for _, size in writes)


def main():
    if not shutil.which("strace"):
        print("line writes: strace is not installed: skipped")
        return
    doors = [os.path.abspath(d) for d in sys.argv[1:]] or [os.path.abspath("build/vtr-keno")]
    for door in doors:
        print(f"writes to send 20 odds screens and the menu after each, against {door}")
        floor = None
        for kind in KINDS:
            count, size = screens(door, kind)
            floor = floor or count
            print(f"  {kind:14} {count:4} writes, {size} bytes (floor, one write a flush as a pipe takes it: {floor})")


if __name__ == "__main__":
    main()
