#!/usr/bin/env python3
"""The console folder's sweep at start-up, beside live calls.

A remote call of the real door starts beside 128 live calls' console
sockets (sockets named call-PID-START.sock after 128 live processes, each
with its real start time) and quits at once; its system calls are counted
with strace, beside the same call with an empty console folder (the
floor). Printed: the calls of each, and what each live call cost
(goal: at most one system call a live call).

Usage: stale_sweep.py DOOR [DOOR...]   (e.g. the door and an older build)
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from idle_and_syscalls import node_folder  # noqa: E402  the sample node of a remote call

LIVE = 128


def start_time(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[19])


def call_syscalls(door, live):
    """System calls of a call that quits at once, beside live calls' sockets."""
    node = node_folder()
    runtime = tempfile.mkdtemp(prefix="vtr-keno-sweep-run-")
    os.chmod(runtime, 0o700)
    folder = os.path.join(runtime, "vtr-keno")
    os.mkdir(folder, 0o700)
    listeners = []
    for pid in live:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(os.path.join(folder, f"call-{pid}-{start_time(pid)}.sock"))
        s.listen(4)
        listeners.append(s)
    trace = os.path.join(node, "trace")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    subprocess.run(["strace", "-f", "-qq", "-c", "-o", trace, door], cwd=node, input=b"QY", env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    total = 0
    with open(trace) as f:
        for line in f:
            parts = line.split()
            if parts and parts[-1] == "total":
                total = int(parts[3]) if len(parts) >= 5 else int(parts[2])
    kept = sum(1 for name in os.listdir(folder) if name.startswith("call-"))
    for s in listeners:
        s.close()
    shutil.rmtree(node, ignore_errors=True)
    shutil.rmtree(runtime, ignore_errors=True)
    return total, kept


def main():
    if not shutil.which("strace"):
        print("stale sweep: strace is not installed: skipped")
        return
    doors = [os.path.abspath(d) for d in sys.argv[1:]] or [os.path.abspath("build/vtr-keno")]
    sleepers = [subprocess.Popen(["sleep", "120"]) for _ in range(LIVE)]
    try:
        live = [p.pid for p in sleepers]
        for door in doors:
            empty = min(call_syscalls(door, [])[0] for _ in range(3))
            beside = min(call_syscalls(door, live)[0] for _ in range(3))
            kept = call_syscalls(door, live)[1]
            print(f"start-up beside {LIVE} live calls, against {door}: {beside} system calls in a call that quits at once, "
                  f"{empty} with none beside it (the floor): {(beside - empty) / LIVE:.2f} a live call; {kept} of "
                  f"{LIVE} live sockets kept")
    finally:
        for p in sleepers:
            p.kill()
            p.wait()


if __name__ == "__main__":
    main()
