#!/usr/bin/env python3
"""How the door waits, each figure beside today's form in the same run.

    waiting.py DOOR [TODAYS_FORM]

DOOR is the door's binary; TODAYS_FORM, when given, the binary of the door
as it was before (bench/baseline.sh builds it from git). Every call is
started as a BBS host starts it (a node folder with the sample drop files,
`-d NODE/DORINFO1.DEF` and one configuration for all nodes), and sits at the
main menu unless said otherwise:

1. An idle call over 120 s, wake-ups a second and CPU: (a) remote, on a
   host's pseudo-terminal (a new pty that is the door's controlling
   terminal, standard input, output and error on it); (b) remote, on a
   socket line (`--line socket:3`, the socket inherited on descriptor 3,
   standard input and output /dev/null, telnet on as by default); (c) a
   local call (COM0) whose controlling terminal is the sysop's pty, so it
   has the status row and its clock.
2. 128 idle remote nodes at once (host's ptys, each node in its own folder,
   all sharing one DOOR_PATH): wake-ups a second of all of them over 60 s,
   and their CPU.
3. Start-up, from the host's fork to the main menu on the caller's
   terminal, best and median of several: with the 128 calls of figure 2
   running (same form, console sockets open, the default), and with no call
   running; and how many wake-ups one start-up caused in the 128 live calls.
4. Hang-up, from closing the host's end of the caller's line (the pty's
   master, or the socket) of a headless call to the end of the process
   (seen through a pidfd), median and max of several.

The long counts run at the same time: the doors of figures 1 and 2 of both
forms start together and are counted over the same window, while the
hang-ups and the start-ups with no call running go on beside them; once
figure 2 is counted, its calls are the live calls of the other start-ups.
About two minutes in all.

Wake-ups are counted without a tracer: the kernel's voluntary_ctxt_switches
(in /proc/PID/task/TID/status, summed over the door's threads) goes up by
one each time the process gives up the CPU because it waits (poll, a sleep,
a blocking read or write, a lock); preemptions go to the involuntary count.
An idle door waits only in its key wait, so each step of the count is one
sleep, ended by one wake-up: read while the door sleeps at both ends of a
window, the difference is the number of wake-ups in between. A wait that
ends at once (a poll that finds input, or one with a timeout of 0) costs no
sleep and does not count. For today's form this gives one a second, the
sleeping polls strace sees (idle_and_syscalls.py counts those); a tracer's
stops would add switches of their own, and this reads 256 processes at once.
CPU is utime + stime from /proc/PID/stat, in clock ticks (usually 10 ms, so
one tick in 120 s is 0.008% of one core).

The wake-ups one start-up causes in the live calls: their count over a
window of WINDOW_S that starts PHASE_S after a whole second of the clock,
with the start-up in it, less their count over the same part of the second
before, with nothing started. Idle calls of today's form wake at each whole
second, and neither window holds one.

Each group of calls has a console folder of its own (XDG_RUNTIME_DIR): a
start-up reaches only the live calls it is meant to, never those of another
figure nor anyone else's on the machine. Each form has its own DOOR_PATH,
as the two may lock the score file differently. Every door gets a
parent-death signal and whatever is left is killed at the end, and the
benchmark itself stops with whatever started it: nothing outlives it.
"""
import ctypes
import fcntl
import heapq
import os
import resource
import selectors
import shutil
import signal
import socket
import statistics
import struct
import sys
import tempfile
import termios
import time

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
PROMPT = b"Please choose an option : "
TICKS = os.sysconf("SC_CLK_TCK")
IDLE_S = 120          # figure 1
NODES = 128           # figures 2 and 3
NODES_S = 60          # figure 2
STARTS = 5            # figure 3, each condition and form
HANGUPS = 5           # figure 4, each line and form
WINDOW_S = 0.8        # figure 3: the window around one start-up
PHASE_S = 0.05        # ... starting this long after a whole second
SETTLE_S = 1.0        # from the last menu on the screen to the first count
PR_SET_PDEATHSIG = 1

libc = ctypes.CDLL(None, use_errno=True)


class Loop:
    """One thread waits for every door's output and end, and for timers."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.timers = []  # (when on the monotonic clock, sequence, callback)
        self.sequence = 0

    def call_at(self, when, callback):
        self.sequence += 1
        heapq.heappush(self.timers, (when, self.sequence, callback))

    def run_until(self, done, deadline=None):
        """Serve events until done() holds (True) or the deadline passes (False)."""
        while True:
            now = time.monotonic()
            while self.timers and self.timers[0][0] <= now:
                heapq.heappop(self.timers)[2]()
            if done():
                return True
            if deadline is not None and now >= deadline:
                return False
            wake = [t for t in (deadline, self.timers[0][0] if self.timers else None) if t is not None]
            timeout = max(0.0, min(wake) - now) if wake else None
            for key, _ in self.selector.select(timeout):
                key.data()

    def sleep_until(self, when):
        self.run_until(lambda: False, when)


def mono_at_wall(wall):
    return time.monotonic() + (wall - time.time())


def next_phase(after_wall):
    """The first moment PHASE_S past a whole second of the wall clock, after the given one."""
    second = int(after_wall)
    while second + PHASE_S <= after_wall:
        second += 1
    return second + PHASE_S


class Door:
    """One call of the door, started as a BBS host starts it."""

    every = []

    def __init__(self, loop, binary, node, config, runtime, line):
        self.loop, self.line = loop, line
        self.tail = b""
        self.menu_at = self.exited_at = self.status = None
        self.pid = self.fd = self.pidfd = None
        Door.every.append(self)
        argv = [binary]
        if line == "socket":
            argv += ["--line", "socket:3"]
        argv += ["-d", os.path.join(node, "DORINFO1.DEF"), config]
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        child_end = None
        if line == "socket":
            ours, theirs = socket.socketpair()
            self.fd, child_end = ours.detach(), theirs.detach()
        else:  # "pty": the host's terminal of a remote call; "sysop": a local call's terminal
            self.fd, child_end = os.openpty()
            fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        parent = os.getpid()
        self.started_at = time.monotonic()
        pid = os.fork()
        if pid == 0:
            try:
                os.setsid()
                if line == "socket":
                    null = os.open(os.devnull, os.O_RDWR)
                    for fd in (0, 1, 2):
                        os.dup2(null, fd)
                    os.dup2(child_end, 3)
                    os.set_inheritable(3, True)
                else:
                    for fd in (0, 1, 2):
                        os.dup2(child_end, fd)
                    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
                libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
                if os.getppid() != parent:
                    os._exit(0)
                os.closerange(4 if line == "socket" else 3, resource.getrlimit(resource.RLIMIT_NOFILE)[0])
                os.chdir(node)
                os.execve(binary, argv, env)
            finally:
                os._exit(127)
        self.pid = pid
        os.close(child_end)
        os.set_blocking(self.fd, False)
        self.pidfd = os.pidfd_open(pid)
        loop.selector.register(self.fd, selectors.EVENT_READ, self.on_output)
        loop.selector.register(self.pidfd, selectors.EVENT_READ, self.on_exit)

    def on_output(self):
        try:
            chunk = os.read(self.fd, 65536)
        except BlockingIOError:
            return
        except OSError:  # EIO: the pty's other side is gone
            chunk = b""
        if not chunk:
            self.close_line()
            return
        self.tail = (self.tail + chunk)[-1024:]
        if self.menu_at is None and PROMPT in self.tail:
            self.menu_at = time.monotonic()

    def on_exit(self):
        self.exited_at = time.monotonic()
        self.loop.selector.unregister(self.pidfd)
        os.close(self.pidfd)
        self.pidfd = None
        self.status = os.waitpid(self.pid, 0)[1]

    def close_line(self):
        """The host's end of the caller's line goes: a hang-up."""
        if self.fd is not None:
            self.loop.selector.unregister(self.fd)
            os.close(self.fd)
            self.fd = None

    def send(self, data):
        if self.fd is not None:
            try:
                os.write(self.fd, data)
            except OSError:
                pass

    def running(self):
        return self.status is None

    def kill(self):
        if self.running():
            os.kill(self.pid, signal.SIGKILL)
            self.status = os.waitpid(self.pid, 0)[1]
        self.close_line()
        if self.pidfd is not None:
            self.loop.selector.unregister(self.pidfd)
            os.close(self.pidfd)
            self.pidfd = None

    def wakeups(self):
        total = 0
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            with open(f"/proc/{self.pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        return total

    def cpu_ticks(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime


class Counts:
    """Wake-ups and CPU of a group of doors from one moment on."""

    def __init__(self, doors):
        self.doors = doors
        self.at = time.monotonic()
        self.wakes = sum(d.wakeups() for d in doors)
        self.ticks = sum(d.cpu_ticks() for d in doors)
        self.result = None

    def close(self):
        seconds = time.monotonic() - self.at
        wakes = sum(d.wakeups() for d in self.doors) - self.wakes
        cpu = 100.0 * (sum(d.cpu_ticks() for d in self.doors) - self.ticks) / TICKS / seconds
        self.result = (wakes / seconds, cpu, seconds)
        return self.result


class Bench:
    def __init__(self, forms):
        self.forms = forms  # [(name, binary)]
        self.loop = Loop()
        self.top = tempfile.mkdtemp(prefix="vtr-keno-wait-")
        self.configs = {}
        self.nodes = 0
        for name, _ in forms:
            data = os.path.join(self.top, "data-" + self.key(name))
            os.mkdir(data)
            self.configs[name] = self.shared_config(data)

    @staticmethod
    def key(name):
        return "door" if name == "the door" else "today"

    def shared_config(self, data):
        """The sample configuration, made one for every node: absolute paths of shared files."""
        with open(os.path.join(EXAMPLES, "VTR-KENO.CFG"), "rb") as f:
            lines = f.read().split(b"\r\n")
        values = {b"DOOR_PATH": data, b"ANSI_SCORE_FILE": os.path.join(data, "VTR-KENO.ANS"),
                  b"ASCII_SCORE_FILE": os.path.join(data, "VTR-KENO.ASC")}
        for i, line in enumerate(lines):
            word = line.split(b" ", 1)[0]
            if word in values:
                lines[i] = word + b" " + values[word].encode()
        path = os.path.join(data, "VTR-KENO.CFG")
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines))
        return path

    def node(self, local=False):
        """A new node folder with the sample drop files; a remote call unless local."""
        self.nodes += 1
        node = os.path.join(self.top, "nodes", str(self.nodes))
        os.makedirs(node)
        shutil.copy(os.path.join(EXAMPLES, "EXITINFO.BBS"), node)
        with open(os.path.join(EXAMPLES, "DORINFO1.DEF"), "rb") as f:
            text = f.read()
        if not local:
            text = text.replace(b"COM0", b"COM1")  # the caller on the line
        with open(os.path.join(node, "DORINFO1.DEF"), "wb") as f:
            f.write(text)
        return node

    def runtime(self, group):
        path = os.path.join(self.top, "run", group)
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def start(self, name, binary, line, group):
        return Door(self.loop, binary, self.node(local=line == "sysop"), self.configs[name], self.runtime(group),
                    line)

    def at_menu(self, doors, timeout=60):
        """Wait until every door shows the main menu (a local call: has painted its screen)."""
        deadline = time.monotonic() + timeout
        ok = self.loop.run_until(lambda: all(d.menu_at or not d.running() for d in doors), deadline)
        late = [d for d in doors if not d.menu_at]
        if not ok or late:
            raise SystemExit(f"{len(late)} doors did not reach the main menu in {timeout} s "
                             f"(first: pid {late[0].pid}, line {late[0].line}, status {late[0].status})")

    def quit(self, doors, timeout=20):
        for d in doors:
            if d.running():
                d.send(b"QY")
        self.loop.run_until(lambda: not any(d.running() for d in doors), time.monotonic() + timeout)
        for d in doors:
            d.kill()

    # Figure 3 ------------------------------------------------------------

    def start_up(self, name, binary, group, live):
        """One start-up to the main menu: its seconds, and the wake-ups it caused in the live calls."""
        loop = self.loop
        caused = None
        if live:
            loop.sleep_until(mono_at_wall(next_phase(time.time())))
            before = sum(d.wakeups() for d in live)
            loop.sleep_until(time.monotonic() + WINDOW_S)
            idle = sum(d.wakeups() for d in live) - before
            loop.sleep_until(mono_at_wall(next_phase(time.time())))
            before = sum(d.wakeups() for d in live)
        opened = time.monotonic()
        door = self.start(name, binary, "pty", group)
        self.at_menu([door])
        seconds = door.menu_at - door.started_at
        if live:
            loop.sleep_until(max(opened + WINDOW_S, door.menu_at + 0.2))
            caused = sum(d.wakeups() for d in live) - before
            overrun = time.monotonic() - opened > 1.0 - PHASE_S
            caused -= idle if not overrun else self.live_rate[name] * (time.monotonic() - opened)
        self.quit([door])
        return seconds, caused

    # Figure 4 ------------------------------------------------------------

    def hang_up(self, name, binary, line):
        door = self.start(name, binary, line, "hangup-" + self.key(name))
        self.at_menu([door])
        self.loop.sleep_until(time.monotonic() + 0.3)  # well into the key wait
        closed = time.monotonic()
        door.close_line()
        if not self.loop.run_until(lambda: not door.running(), closed + 30):
            door.kill()
            return None
        return door.exited_at - closed

    def run(self):
        loop = self.loop
        # Warm up: the score file made in each DOOR_PATH, the binaries in the page cache.
        warm = [self.start(name, binary, "pty", "warm") for name, binary in self.forms]
        self.at_menu(warm)
        self.quit(warm)

        idle = {}
        for name, binary in self.forms:
            for line in ("pty", "socket", "sysop"):
                idle[name, line] = self.start(name, binary, line, "idle")
        nodes = {name: [self.start(name, binary, "pty", "live-" + self.key(name)) for _ in range(NODES)]
                 for name, binary in self.forms}
        everyone = list(idle.values()) + [d for group in nodes.values() for d in group]
        self.at_menu(everyone)
        loop.sleep_until(time.monotonic() + SETTLE_S)
        idle_counts = {k: Counts([d]) for k, d in idle.items()}
        node_counts = {name: Counts(group) for name, group in nodes.items()}
        began = time.monotonic()
        for c in node_counts.values():
            loop.call_at(began + NODES_S, c.close)
        for c in idle_counts.values():
            loop.call_at(began + IDLE_S, c.close)

        # While those sit idle: hang-ups (figure 4), then start-ups with no
        # live calls (figure 3), each in a console folder of its own.
        hangups = {}
        for _ in range(HANGUPS):
            for line in ("pty", "socket"):
                for name, binary in self.forms:
                    hangups.setdefault((name, line), []).append(self.hang_up(name, binary, line))
        alone = {}
        for _ in range(STARTS):
            for name, binary in self.forms:
                alone.setdefault(name, []).append(self.start_up(name, binary, "alone-" + self.key(name), None)[0])

        # Start-ups beside the 128 live calls, once figure 2 is counted.
        loop.run_until(lambda: all(c.result for c in node_counts.values()))
        self.live_rate = {name: c.result[0] for name, c in node_counts.items()}
        beside = {}
        for _ in range(STARTS):
            for name, binary in self.forms:
                beside.setdefault(name, []).append(
                    self.start_up(name, binary, "live-" + self.key(name), nodes[name]))

        loop.run_until(lambda: all(c.result for c in idle_counts.values()))
        self.quit(everyone)
        return idle_counts, node_counts, hangups, alone, beside


def side_by_side(forms, text):
    """One line: the door's figure, then today's form's in the same run."""
    parts = [text(name) for name, _ in forms]
    if len(parts) == 1:
        return parts[0]
    return f"{parts[0]}; today's form: {parts[1]}"


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__.split("\n\n")[1])
    forms = [("the door", os.path.abspath(sys.argv[1]))]
    if len(sys.argv) > 2 and sys.argv[2]:
        forms.append(("today's form", os.path.abspath(sys.argv[2])))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < 4096:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(4096, hard), hard))
    def stop(*_):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(sig, signal.SIG_IGN)  # a second one must not cut the clean-up short
        sys.exit(1)

    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, stop)
    # Stopped with whatever started it (a wrapper of the interpreter may stand between).
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    print(f"waiting: the door {forms[0][1]}" + (f"; today's form {forms[1][1]}" if len(forms) > 1 else
                                                  " (no today's form: that column is skipped)"))
    started = time.monotonic()
    bench = Bench(forms)
    try:
        idle, nodes, hangups, alone, beside = bench.run()
    finally:
        for door in Door.every:
            door.kill()
        shutil.rmtree(bench.top, ignore_errors=True)

    what = {"pty": "on a host's pseudo-terminal", "socket": "on a socket line (--line socket:3)",
            "sysop": "a local call, status row on the sysop's pty"}
    for line in ("pty", "socket", "sysop"):
        seconds = idle[forms[0][0], line].result[2]
        print(f"idle at the main menu, {what[line]}, over {seconds:.0f} s: " + side_by_side(
            forms, lambda n: "{:.3f} wake-ups a second, {:.3f}% of one core".format(*idle[n, line].result[:2])))
    seconds = nodes[forms[0][0]].result[2]
    print(f"{NODES} idle remote nodes over {seconds:.0f} s: " + side_by_side(
        forms, lambda n: "{:.2f} wake-ups a second in all ({:.4f} a node), {:.3f}% of one core in all".format(
            nodes[n].result[0], nodes[n].result[0] / NODES, nodes[n].result[1])))

    def ms(values):
        return f"{min(values) * 1000:.1f} ms best, {statistics.median(values) * 1000:.1f} ms median of {len(values)}"

    print(f"start-up to the main menu beside {NODES} live calls: " + side_by_side(
        forms, lambda n: "{}, {:.0f} wake-ups caused in the live calls (median; {:.0f} to {:.0f})".format(
            ms([s for s, _ in beside[n]]), statistics.median(c for _, c in beside[n]),
            min(c for _, c in beside[n]), max(c for _, c in beside[n]))))
    print("start-up to the main menu with no live call: " + side_by_side(forms, lambda n: ms(alone[n])))
    for line in ("pty", "socket"):
        def hang(n):
            times = hangups[n, line]
            if None in times:
                return "a door did not end within 30 s"
            return f"{statistics.median(times) * 1000:.0f} ms median, {max(times) * 1000:.0f} ms max of {len(times)}"
        print(f"hang-up to the end of the process, {what[line]}: " + side_by_side(forms, hang))
    print(f"waiting: {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
