#!/usr/bin/env python3
"""The caller's echo while a process of the door's own user floods the call's
sysop console socket.

A remote call of the real door waits at the mark-spots prompt; the caller
types a digit and a backspace, again and again, and each echo is timed from
the key sent to its echo read. Meanwhile attackers stream one kind of bytes
at the console socket, connecting again each time the door drops them (or
connect and hang up in a loop).
Printed per flood: the echo's median, p95 and max, the door's CPU, and how
many connections the door dropped (goal: the echo within a few milliseconds
of no flood, the door at a few percent of a core). Then, under the attacks
that would lock a console out (eight watchers that never read, silent
connections that keep the listen queue full, connections made and hung up
in a loop that never waits), how long a real vtr-keno --console takes to
attach, three tries each (goal: within 10 s, never "has ended").

Usage: console_flood.py DOOR [DOOR...]   (e.g. the door and the baseline)
"""
import glob
import multiprocessing
import os
import pty
import random
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from idle_and_syscalls import node_folder  # noqa: E402  the sample node of a remote call

MENU_PROMPT = b"Please choose an option : "
HOLD = b"\0hold\0"  # marks an attack that holds its connection
MARK_PROMPT = b"Enter number to toggle, [return] to exit : "
TICKS = os.sysconf("SC_CLK_TCK")
SECONDS = 8  # of echoes per flood

FLOODS = {
    "no flood": (0, b""),
    "KEY 0 lines": (1, b"KEY 0\n" * 10000),
    "INFO lines": (1, b"INFO\n" * 10000),
    "unknown lines": (1, b"HELLO\n" * 10000),
    "1 MiB of bytes": (1, random.Random(1).randbytes(1 << 20)),
    "8 connections of KEY 0": (8, b"KEY 0\n" * 10000),
    "good keys, no pause": (1, b"KEY 126\n" * 10000),  # '~', which the prompt ignores
    "8 that come and go": (8, None),  # connect and hang up, again and again
    "8 silent watchers": (8, HOLD + b"WATCH\n"),  # say WATCH, never read; again when dropped
    "a queue kept full": (56, HOLD),  # say nothing; again when dropped
}


def read_until(fd, needle, timeout=10.0):
    """Read the door's output until needle, sleeping in select, never polling."""
    seen = b""
    end = time.monotonic() + timeout
    while needle not in seen:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 65536)
        if not chunk:
            return None
        seen += chunk
    return seen


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def find_socket(pid, runtime, timeout=5.0):
    patterns = [os.path.join(runtime, "**", f"call-{pid}*.sock"), f"/tmp/vtr-keno-{os.geteuid()}/call-{pid}*.sock"]
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for pattern in patterns:
            found = glob.glob(pattern, recursive=True)
            if found:
                return found[0]
        time.sleep(0.05)
    return None


def attack(path, data, stop, drops):
    """Stream data at the console socket; connect again whenever dropped.
    With data None, hang up at once and connect again; with data that starts
    with HOLD, send the rest once and hold the connection, reading nothing,
    until the door drops it."""
    while not stop.is_set():
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            if data is not None and data.startswith(HOLD):
                s.sendall(data[len(HOLD):])
                poller = select.poll()
                poller.register(s, 0)
                while not stop.is_set() and not poller.poll(100):
                    pass
                if not stop.is_set():
                    with drops.get_lock():
                        drops.value += 1
                continue
            while data is not None and not stop.is_set():
                s.sendall(data)
        except OSError:
            with drops.get_lock():
                drops.value += 1
            time.sleep(0.001)  # not a busy loop of the attacker's own, which would only measure itself
        finally:
            s.close()


def start_call(door):
    """A remote call of the door with a console folder of its own:
    (process, node folder, runtime folder, environment)."""
    node = node_folder()
    runtime = tempfile.mkdtemp(prefix="vtr-keno-flood-run-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    proc = subprocess.Popen([door], cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    return proc, node, runtime, env


def end_call(proc, node, runtime, stop, attackers):
    """Stop the attackers, end the call and clear its folders away."""
    stop.set()
    for a in attackers:
        a.join(timeout=2)
        if a.is_alive():
            a.kill()
    proc.kill()
    proc.wait()
    shutil.rmtree(node, ignore_errors=True)
    shutil.rmtree(runtime, ignore_errors=True)


def measure(door, flood):
    count, data = FLOODS[flood]
    proc, node, runtime, _ = start_call(door)
    out = proc.stdout.fileno()
    latencies = []
    stop = multiprocessing.Event()
    drops = multiprocessing.Value("i", 0)
    attackers = []
    cpu = None
    try:
        if read_until(out, MENU_PROMPT) is None:
            raise RuntimeError("no main menu")
        os.write(proc.stdin.fileno(), b"P")
        if read_until(out, b"(Q)uit : ") is None:
            raise RuntimeError("no game screen")
        os.write(proc.stdin.fileno(), b"M")
        if read_until(out, MARK_PROMPT) is None:
            raise RuntimeError("no mark-spots prompt")
        path = find_socket(proc.pid, runtime)
        if count and not path:
            raise RuntimeError("no console socket")
        for _ in range(count):
            a = multiprocessing.Process(target=attack, args=(path, data, stop, drops), daemon=True)
            a.start()
            attackers.append(a)
        time.sleep(0.5)  # the flood under way
        ticks0, t0 = cpu_ticks(proc.pid), time.monotonic()
        while time.monotonic() - t0 < SECONDS:
            for key, echo in ((b"1", b"1"), (b"\b", b"\b \b")):
                sent = time.monotonic()
                os.write(proc.stdin.fileno(), key)
                if read_until(out, echo, timeout=5.0) is None:
                    raise RuntimeError("no echo")
                latencies.append((time.monotonic() - sent) * 1000)
                time.sleep(0.02)
        cpu = (cpu_ticks(proc.pid) - ticks0) / TICKS / (time.monotonic() - t0) * 100
    finally:
        end_call(proc, node, runtime, stop, attackers)
    latencies.sort()
    p95 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.95))]
    return statistics.median(latencies), p95, latencies[-1], cpu, drops.value, len(latencies)


def never_waits(path, stop):
    """Connect and hang up in a loop, a non-blocking connect tried again at
    once: every place that frees in the listen queue is taken."""
    while not stop.is_set():
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_NONBLOCK)
        try:
            s.connect(path)
        except OSError:
            pass
        s.close()


ATTACKS = {
    "none": [],
    "8 watchers that never read": [(attack, HOLD + b"WATCH\n")] * 8,
    "a listen queue kept full": [(attack, HOLD)] * 56,
    "2 that connect in a loop, never waiting": [(never_waits, None)] * 2,
}


def attach_times(door, kind):
    """Milliseconds a real console took to attach, three tries, under the attack."""
    proc, node, runtime, env = start_call(door)
    stop = multiprocessing.Event()
    drops = multiprocessing.Value("i", 0)
    attackers, times = [], []
    try:
        if read_until(proc.stdout.fileno(), MENU_PROMPT) is None:
            raise RuntimeError("no main menu")
        path = find_socket(proc.pid, runtime)
        if not path:
            raise RuntimeError("no console socket")
        for target, data in ATTACKS[kind]:
            args = (path, data, stop, drops) if target is attack else (path, stop)
            a = multiprocessing.Process(target=target, args=args, daemon=True)
            a.start()
            attackers.append(a)
        time.sleep(1.5)  # the attack takes hold
        for _ in range(3):
            pid, fd = pty.fork()
            if pid == 0:
                os.execvpe(door, [door, "--console", "1"], env)
            t0 = time.monotonic()
            try:
                seen = read_until(fd, b"^] detach", timeout=15.0)
            except OSError:  # the console ended without attaching
                seen = None
            if seen is None:
                times.append(None)
            else:
                times.append((time.monotonic() - t0) * 1000)
            try:
                os.write(fd, b"\x1d")  # detach
                read_until(fd, b"goes on.", timeout=5.0)
            except OSError:
                pass
            os.waitpid(pid, 0)
            os.close(fd)
    finally:
        end_call(proc, node, runtime, stop, attackers)
    return times


def main():
    doors = [os.path.abspath(d) for d in sys.argv[1:]] or [os.path.abspath("build/vtr-keno")]
    for door in doors:
        print(f"console floods against {door} (echo at the mark-spots prompt, {SECONDS} s each)")
        for flood in FLOODS:
            try:
                median, p95, worst, cpu, drops, n = measure(door, flood)
            except RuntimeError as why:
                print(f"  {flood:24} failed: {why}")
                continue
            print(f"  {flood:24} echo median {median:6.2f} ms, p95 {p95:6.2f} ms, max {worst:7.2f} ms; "
                  f"door CPU {cpu:5.1f}% of a core; {drops} connections dropped ({n} echoes)")
        print(f"a real console attaching to a call of {door}, three tries each")
        for kind in ATTACKS:
            try:
                times = attach_times(door, kind)
            except RuntimeError as why:
                print(f"  {kind:40} failed: {why}")
                continue
            shown = ", ".join("not within 15 s" if t is None else f"{t:.0f} ms" for t in times)
            print(f"  {kind:40} {shown}")


if __name__ == "__main__":
    main()
