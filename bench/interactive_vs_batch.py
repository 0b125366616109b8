#!/usr/bin/env python3
"""The interactive conversion against the batch one, on the same file.

  bench/interactive_vs_batch.py [--binary build/kestra] [--before OTHER/kestra]
                                [--size 256M] [--direction o|w] [--answers hrs]
                                [--runs 3]

The interactive program runs in an 80 x 25 window of a private tmux server
(tmux -L, no configuration file; the user's own tmux is never touched).
The keys are those a user types: a key past the notice, O (or W and the
three answers), the input name, Enter, the output name, Enter. The time is
taken from that last Enter until the screen shows "FILE CONVERSION
COMPLETED"; then Enter and X end the program. That Enter and the looks
at the screen go through one client of the server in control mode,
which tells of each write of the program to its terminal as it comes: the
screen is looked at after each, so no polling interval is added to the
time, and no process is started while the conversion runs. The batch time is that of
`kestra to-wordstar IN OUT` (or from-wordstar with the same answers) on the
same file, warm cache, output removed before each run. Each round times
the batch conversion and then the interactive one (of each build, with
--before), and the ratio is the median of the rounds' ratios: on a busy
machine a round's two times see about the same load. Goal: the
interactive time at most 1.2 times the batch time.
"""
import argparse
import os
import select
import statistics
import shlex
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MAKE_CORPUS = os.path.join(HERE, "make_corpus.py")
# The interactive time at most this many times the batch time.
GOAL = 1.2

def batch_flags(direction, answers):
    if direction == "o":
        return ["to-wordstar"]
    flags = ["from-wordstar"]
    if answers[0].lower() == "s":
        flags.append("--strip-soft-returns")
    if answers[1].lower() == "s":
        flags.append("--strip-dot-commands")
    if answers[2].lower() == "i":
        flags.append("--identify-codes")
    return flags


class Tmux:
    def __init__(self, command, cwd):
        self.socket = "kestra-bench-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        line = "cd %s && exec env LANG=C.UTF-8 %s" % (
            shlex.quote(cwd), " ".join(shlex.quote(c) for c in command))
        self.run("-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", line)

    def run(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def screen(self):
        return self.run("capture-pane", "-p", "-t", "bench")

    def keys(self, text):
        self.run("send-keys", "-t", "bench", "-l", text)

    def enter(self):
        self.run("send-keys", "-t", "bench", "Enter")

    def wait_for(self, text, timeout, poll=0.01):
        end = time.perf_counter() + timeout
        while time.perf_counter() < end:
            if text in self.screen():
                return time.perf_counter()
            time.sleep(poll)
        raise SystemExit("timed out waiting for %r; the screen:\n%s" % (text, self.screen()))

    def control(self):
        return Control(self.socket)

    def alive(self):
        return subprocess.run(["tmux", "-L", self.socket, "has-session", "-t", "bench"],
                              capture_output=True).returncode == 0

    def kill(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


class Control:
    """A client in control mode: commands in, their replies and the panes'
    output as lines out."""

    def __init__(self, socket):
        self.proc = subprocess.Popen(["tmux", "-L", socket, "-C", "attach-session", "-t", "bench"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.pending = b""
        # The attach itself has its reply block before the session is named.
        while not self.line().startswith(b"%session-changed"):
            pass

    def command(self, text):
        self.proc.stdin.write(text.encode() + b"\n")

    def line(self, timeout=10):
        end = time.perf_counter() + timeout
        while b"\n" not in self.pending:
            left = end - time.perf_counter()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise SystemExit("tmux control client: nothing more came in %.0f s" % timeout)
            data = os.read(self.proc.stdout.fileno(), 1 << 16)
            if not data:
                raise SystemExit("tmux control client ended")
            self.pending += data
        line, self.pending = self.pending.split(b"\n", 1)
        return line

    def enter_until(self, text, timeout):
        """Sends Enter and returns the seconds until the screen shows text:
        the screen is captured after each output of the program, one capture
        at a time; output that comes meanwhile asks for another."""
        start = time.perf_counter()
        end = start + timeout
        self.command("send-keys -t bench Enter")
        replies = ["keys"]  # what each reply block still to come answers
        block = None
        output_since = False
        while True:
            line = self.line(end - time.perf_counter())
            if block is not None:
                if line.startswith(b"%end") or line.startswith(b"%error"):
                    kind = replies.pop(0)
                    if kind == "capture" and text in b"\n".join(block).decode("utf-8", "replace"):
                        return time.perf_counter() - start
                    block = None
                    if output_since and "capture" not in replies:
                        self.command("capture-pane -p -t bench")
                        replies.append("capture")
                        output_since = False
                else:
                    block.append(line)
            elif line.startswith(b"%begin"):
                block = []
            elif line.startswith(b"%output"):
                if "capture" in replies:
                    output_since = True
                else:
                    self.command("capture-pane -p -t bench")
                    replies.append("capture")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)


def interactive_once(kestra, workdir, direction, answers, timeout):
    out = os.path.join(workdir, "out.ws")
    if os.path.exists(out):
        os.unlink(out)
    t = Tmux([kestra], workdir)
    try:
        t.wait_for("KESTRA", 10)
        t.keys(" ")
        t.wait_for("Choose:", 10)
        t.keys(direction)
        if direction == "w":
            for a in answers:
                t.keys(a)
                time.sleep(0.3)
        t.wait_for("File to convert:", 10)
        t.keys("in.ws")
        t.enter()
        t.wait_for("Convert to file:", 10)
        t.keys("out.ws")
        control = t.control()
        try:
            took = control.enter_until("FILE CONVERSION COMPLETED", timeout)
        finally:
            control.close()
        t.enter()
        t.wait_for("Choose:", 10)
        t.keys("x")
        end = time.perf_counter() + 10
        while t.alive() and time.perf_counter() < end:
            time.sleep(0.05)
        return took
    finally:
        t.kill()


def batch_once(kestra, workdir, flags):
    out = os.path.join(workdir, "out.ws")
    if os.path.exists(out):
        os.unlink(out)
    start = time.perf_counter()
    subprocess.run([kestra] + flags + [os.path.join(workdir, "in.ws"), out], check=True)
    return time.perf_counter() - start


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--binary", default=os.path.join(ROOT, "build", "kestra"))
    p.add_argument("--before", metavar="BINARY",
                   help="another build, timed in the same rounds (rows 'before ...')")
    p.add_argument("--size", default="256M")
    p.add_argument("--kind", default="mixed", choices=("mixed", "wordstar", "plain"))
    p.add_argument("--direction", default="o", choices=("o", "w"))
    p.add_argument("--answers", default="hrs", help="the three W answers, e.g. hrs or ssi")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--workdir", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kestra-bench"))
    a = p.parse_args()

    kestra = os.path.abspath(a.binary)
    os.makedirs(a.workdir, exist_ok=True)
    src = os.path.join(a.workdir, "corpus-%s-%s.ws" % (a.kind, a.size))
    if not os.path.exists(src):
        print("making the corpus %s ..." % src, flush=True)
        subprocess.run([sys.executable, MAKE_CORPUS, src, "--size", a.size, "--kind", a.kind], check=True)
    run_dir = os.path.join(a.workdir, "interactive")
    os.makedirs(run_dir, exist_ok=True)
    link = os.path.join(run_dir, "in.ws")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(src, link)
    with open(src, "rb") as f:
        while f.read(1 << 24):
            pass

    flags = batch_flags(a.direction, a.answers)
    builds = [("", kestra)]
    if a.before:
        builds.insert(0, ("before ", os.path.abspath(a.before)))
    times = {name: {"batch": [], "interactive": [], "ratio": []} for name, _ in builds}
    for _ in range(a.runs):
        for name, binary in builds:
            b = batch_once(binary, run_dir, flags)
            i = interactive_once(binary, run_dir, a.direction, a.answers, 600)
            times[name]["batch"].append(b)
            times[name]["interactive"].append(i)
            times[name]["ratio"].append(i / b)
    os.unlink(os.path.join(run_dir, "out.ws"))
    size = os.path.getsize(src)
    print("%s corpus, %.0f MiB, direction %s%s, %d rounds (MB/s of the best, ratio the median)" % (
        a.kind, size / (1 << 20), a.direction.upper(),
        " (" + a.answers + ")" if a.direction == "w" else "", a.runs))
    met = True
    for name, _ in builds:
        t = times[name]
        batch, interactive = min(t["batch"]), min(t["interactive"])
        ratio = statistics.median(t["ratio"])
        print("  %sbatch        %7.3f s  %6.0f MB/s   %s" % (name, batch, size / batch / 1e6, " ".join(flags)))
        print("  %sinteractive  %7.3f s  %6.0f MB/s   tmux 80 x 25" % (name, interactive, size / interactive / 1e6))
        print("  %sratio        %7.2f    (rounds %.2f to %.2f)   goal at most %.1f: %s" % (
            name, ratio, min(t["ratio"]), max(t["ratio"]), GOAL, "met" if ratio <= GOAL else "MISSED"))
        if not name:
            met = ratio <= GOAL
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
