#!/usr/bin/env python3
"""Wake-ups of the interactive program while it waits at the menu.

  bench/idle_wakeups.py [--binary build/kestra] [--seconds 10] [--strace]

The program runs in an 80 x 25 window of a private tmux server (tmux -L, no
configuration file; the user's own tmux is never touched). Once the menu
waits for its key, the context switches of all the program's threads
(voluntary and involuntary, from /proc/PID/task/*/status) are counted over
the time given: every wake-up of a sleeping thread is one. With --strace,
`strace -c -f` also counts the system calls made meanwhile (attaching
interrupts the wait once, which shows as one call). Goal: no wake-up at all
while nothing is due.
"""
import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class Tmux:
    def __init__(self, command, cwd):
        self.socket = "kestra-bench-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        line = "cd %s && exec env LANG=C.UTF-8 %s" % (
            shlex.quote(cwd), " ".join(shlex.quote(c) for c in command))
        self.run("-f", "/dev/null", "new-session", "-d", "-s", "bench",
                 "-x", "80", "-y", "25", line)

    def run(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def screen(self):
        return self.run("capture-pane", "-p", "-t", "bench")

    def keys(self, *names):
        self.run("send-keys", "-t", "bench", *names)

    def pid(self):
        return int(self.run("display-message", "-p", "-t", "bench", "#{pane_pid}").strip())

    def wait_for(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while text not in self.screen():
            if time.monotonic() > deadline:
                raise SystemExit("%r did not appear; the screen:\n%s" % (text, self.screen()))
            time.sleep(0.02)

    def kill(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def switches(pid):
    """Context switches of every thread of `pid` so far."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def strace_counts(pid, seconds):
    """The system calls of `pid` over `seconds`, as strace -c -f sums them."""
    proc = subprocess.Popen(["strace", "-c", "-f", "-p", str(pid)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    time.sleep(seconds)
    proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=10)
    return err


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kestra"))
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--strace", action="store_true",
                    help="also count system calls with strace -c -f")
    args = ap.parse_args()
    if shutil.which("tmux") is None:
        raise SystemExit("tmux is needed")
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="kestra-idle-")
    t = Tmux([binary], work)
    try:
        t.wait_for("Press any key to continue:")
        t.keys("Space")
        t.wait_for("Choose:")
        time.sleep(0.5)  # the echo's pause and the redraw are over
        pid = t.pid()
        before = switches(pid)
        start = time.monotonic()
        time.sleep(args.seconds)
        woken = switches(pid) - before
        took = time.monotonic() - start
        print("%s, idle at the menu for %.1f s (%d thread%s): %d wake-ups, %.1f a second"
              % (args.binary, took, threads(pid), "" if threads(pid) == 1 else "s",
                 woken, woken / took))
        if args.strace:
            if shutil.which("strace") is None:
                raise SystemExit("strace is not installed")
            print("system calls over %.1f s (strace -c -f):" % args.seconds)
            print(strace_counts(pid, args.seconds).rstrip())
        t.keys("x")
    finally:
        t.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
