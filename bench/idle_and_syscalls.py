#!/usr/bin/env python3
"""Figures of a remote call of the real door, started as a BBS starts it.

1. CPU used by the door while it sits in a key wait at the main menu for ten
   seconds (goal: under 1% of one core).
2. System calls the door makes to send the main menu down the caller's line
   (goal: a handful, not one per character), counted with strace.
3. The sysop console's cost while no console is attached: CPU and system
   calls of an idle menu with the console socket (the default) and with
   SYSOP_CONSOLE OFF, side by side (goal: the same).
4. A console that stops reading: the time of 20 odds screens and back with
   no console, and with a console attached that reads nothing (goal: the
   same).
5. Wake-ups and CPU of an idle node over 60 s, beside the naive form: a
   loop that polls its input every 20 ms (goal: at most one a second).
6. The game board: writes and bytes to paint it, beside the naive form of
   one write per character.
7. Start-up: wall time from the start to the main menu, and the peak
   resident memory there.
"""
import socket
import os
import shutil
import subprocess
import sys
import tempfile
import time

DOOR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/vtr-keno")
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
PROMPT = b"Please choose an option : "
TICKS = os.sysconf("SC_CLK_TCK")


def node_folder(extra_config=b""):
    node = tempfile.mkdtemp(prefix="vtr-keno-bench-")
    for name in ("VTR-KENO.CFG", "DORINFO1.DEF", "EXITINFO.BBS"):
        shutil.copy(os.path.join(EXAMPLES, name), node)
    if extra_config:
        with open(os.path.join(node, "VTR-KENO.CFG"), "ab") as f:
            f.write(extra_config)
    dorinfo = os.path.join(node, "DORINFO1.DEF")
    with open(dorinfo, "rb") as f:
        text = f.read().replace(b"COM0", b"COM1")  # a remote call on the caller's line
    with open(dorinfo, "wb") as f:
        f.write(text)
    return node


def start(node, prefix=()):
    return subprocess.Popen(list(prefix) + [DOOR], cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def read_until(proc, needle, timeout=10.0):
    seen = b""
    os.set_blocking(proc.stdout.fileno(), False)
    end = time.time() + timeout
    while needle not in seen and time.time() < end:
        try:
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                break
            seen += chunk
        except BlockingIOError:
            time.sleep(0.02)
    return seen


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def quit_call(proc):
    proc.stdin.write(b"QY")
    proc.stdin.flush()
    proc.wait(timeout=10)


def idle_cpu(extra_config=b"", seconds=10):
    node = node_folder(extra_config)
    proc = start(node)
    read_until(proc, PROMPT)
    before, t0 = cpu_ticks(proc.pid), time.time()
    time.sleep(seconds)
    after, t1 = cpu_ticks(proc.pid), time.time()
    quit_call(proc)
    shutil.rmtree(node)
    return 100.0 * (after - before) / TICKS / (t1 - t0)


def menu_syscalls():
    if not shutil.which("strace"):
        return None
    node = node_folder()
    trace = os.path.join(node, "trace")
    proc = start(node, ["strace", "-f", "-qq", "-e", "trace=write,writev,read", "-e", "signal=none",
                        "-s", "0", "-o", trace])
    read_until(proc, PROMPT)
    time.sleep(0.5)
    quit_call(proc)
    calls = size = total = 0
    keys_seen = False
    with open(trace) as f:
        for line in f:
            if "read(0," in line and not line.rstrip().endswith("= 0") and "= -1" not in line:
                keys_seen = True  # the caller's first keys: the menu is out
            if "write(1," in line or "writev(1," in line:
                total += 1
                if not keys_seen:
                    calls += 1
                    size += int(line.rsplit("=", 1)[1])
    shutil.rmtree(node)
    return calls, size, total


def idle_trace(extra_config=b"", seconds=5, calls=None):
    """The strace lines of the door's system calls while it sits idle at the
    main menu for the given seconds (only the named calls, when given)."""
    node = node_folder(extra_config)
    trace = os.path.join(node, "trace")
    which = ["-e", "trace=" + ",".join(calls)] if calls else []
    proc = start(node, ["strace", "-f", "-qq", "-ttt"] + which + ["-e", "signal=none", "-o", trace])
    read_until(proc, PROMPT)
    time.sleep(0.5)
    t0 = time.time()
    time.sleep(seconds)
    t1 = time.time()
    quit_call(proc)
    lines = []
    with open(trace) as f:
        for line in f:
            parts = line.split()
            try:
                stamp = float(parts[1])
            except (IndexError, ValueError):
                continue
            if t0 <= stamp <= t1:
                lines.append(line.rstrip())
    shutil.rmtree(node)
    return lines


def idle_syscalls(extra_config=b"", seconds=5):
    """System calls a second of the door in an idle menu."""
    return len(idle_trace(extra_config, seconds)) / seconds


def idle_wakeups(seconds=60):
    """Waits of the door's idle key wait that ended with no input, a second.
    A poll with a timeout of 0 only looks, and does not count."""
    lines = idle_trace(seconds=seconds, calls=["poll", "ppoll"])
    return sum(1 for line in lines if line.endswith("= 0 (Timeout)") and ", 0)" not in line) / seconds


NAIVE = """
import select, sys, time
end = time.time() + float(sys.argv[1])
while time.time() < end:
    select.select([sys.stdin], [], [], 0.02)
"""


def naive_idle(seconds=60):
    """The naive form: a loop that polls its input every 20 ms."""
    proc = subprocess.Popen([sys.executable, "-c", NAIVE, str(seconds)], stdin=subprocess.PIPE)
    before, t0 = cpu_ticks(proc.pid), time.time()
    time.sleep(seconds - 1)
    after, t1 = cpu_ticks(proc.pid), time.time()
    proc.wait()
    return 100.0 * (after - before) / TICKS / (t1 - t0), 50.0


def board_writes():
    """Writes and bytes from the P key to the game screen's prompt."""
    node = node_folder()
    trace = os.path.join(node, "trace")
    proc = start(node, ["strace", "-f", "-qq", "-e", "trace=write,writev", "-e", "signal=none", "-s", "0",
                        "-o", trace])
    read_until(proc, PROMPT)
    time.sleep(0.3)
    with open(trace) as f:
        before = sum(1 for line in f if "write(1," in line or "writev(1," in line)
    proc.stdin.write(b"P")
    proc.stdin.flush()
    read_until(proc, b"(Q)uit : ")
    time.sleep(0.3)
    calls = size = 0
    with open(trace) as f:
        lines = [line for line in f if "write(1," in line or "writev(1," in line]
    for line in lines[before:]:
        calls += 1
        size += int(line.rsplit("=", 1)[1])
    proc.stdin.write(b"QQY")
    proc.stdin.flush()
    proc.wait(timeout=10)
    shutil.rmtree(node)
    return calls, size


def start_up():
    """Seconds from the start to the main menu, and the peak resident memory (KiB) there."""
    node = node_folder()
    t0 = time.time()
    proc = start(node)
    read_until(proc, PROMPT)
    elapsed = time.time() - t0
    peak = 0
    with open(f"/proc/{proc.pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1])
    quit_call(proc)
    shutil.rmtree(node)
    return elapsed, peak


def console_socket(pid):
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    folder = os.path.join(runtime, "vtr-keno") if runtime and os.path.isdir(runtime) else f"/tmp/vtr-keno-{os.geteuid()}"
    with open(f"/proc/{pid}/stat") as f:
        start = f.read().rsplit(")", 1)[1].split()[19]  # field 22: the start time, as the door names its socket
    named = os.path.join(folder, f"call-{pid}-{start}.sock")
    return named if os.path.exists(named) else os.path.join(folder, f"call-{pid}.sock")  # or as older doors do


def odds_round_trips(stuck_console, count=20):
    node = node_folder()
    proc = start(node)
    read_until(proc, PROMPT)
    stuck = None
    if stuck_console:
        stuck = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stuck.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stuck.connect(console_socket(proc.pid))
        stuck.sendall(b"WATCH\n")  # and never reads
    t0 = time.time()
    for _ in range(count):
        proc.stdin.write(b"A")
        proc.stdin.flush()
        read_until(proc, b"Press Any Key To Continue.")
        proc.stdin.write(b" ")
        proc.stdin.flush()
        read_until(proc, PROMPT)
    elapsed = time.time() - t0
    quit_call(proc)
    if stuck:
        stuck.close()
    shutil.rmtree(node)
    return elapsed


if __name__ == "__main__":
    print(f"door: {DOOR}")
    cpu = idle_cpu()
    print(f"idle key wait at the main menu: {cpu:.2f}% of one core over 10 s (goal: under 1%)")
    counted = menu_syscalls()
    if counted is None:
        print("strace not found: system calls not counted")
    else:
        calls, size, total = counted
        print(f"main menu sent to the caller: {size} bytes in {calls} write calls "
              f"({total} writes to the line in the whole call)")
    with_console = idle_cpu(seconds=10)
    without_console = idle_cpu(b"SYSOP_CONSOLE OFF\r\n", seconds=10)
    print(f"idle menu, console socket open, none attached: {with_console:.2f}% of one core; "
          f"with SYSOP_CONSOLE OFF: {without_console:.2f}%")
    if shutil.which("strace"):
        on = idle_syscalls()
        off = idle_syscalls(b"SYSOP_CONSOLE OFF\r\n")
        print(f"idle menu system calls per second: {on:.1f} with the console socket, {off:.1f} without")
    if shutil.which("strace"):
        wakes = idle_wakeups()
        cpu60 = idle_cpu(seconds=60)
        naive_cpu, naive_wakes = naive_idle()
        print(f"idle node over 60 s: {wakes:.2f} wake-ups a second, {cpu60:.3f}% of one core; "
              f"naive 20 ms polling loop: {naive_wakes:.0f} wake-ups a second, {naive_cpu:.3f}%")
    if shutil.which("strace"):
        calls, size = board_writes()
        print(f"game board painted for the caller: {size} bytes in {calls} writes; naive, one write per character: {size} writes")
    runs = [start_up() for _ in range(5)]
    print(f"start-up to the main menu: {min(r[0] for r in runs) * 1000:.1f} ms at best of 5, "
          f"peak resident memory {max(r[1] for r in runs)} KiB")
    plain = odds_round_trips(False)
    stuck = odds_round_trips(True)
    print(f"20 odds screens and back: {plain:.3f} s with no console, {stuck:.3f} s with a console that reads nothing")
