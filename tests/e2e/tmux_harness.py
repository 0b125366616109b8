"""Drive a program on a real terminal: a private tmux server runs it in a
window of the size asked for, and the test types keys, reads the screen,
sends signals and checks how the terminal was left.

    with TmuxSession([binary]) as s:
        s.wait_for("Choose:")
        s.send_text("x")
        assert s.wait_exit() == 0
        assert s.stty_before() == s.stty_after()

Each session has a server of its own (tmux -L with a unique name, no
configuration file), so the user's tmux is never touched, and close() (or
leaving the with block) kills that server whatever happened. The program
runs under a small sh wrapper that records `stty -g` before and after it,
its pid and its exit status (128 + n when signal n killed it), then keeps the
window open so its last screen can still be read.

Standard library only.
"""

import os
import shlex
import shutil
import subprocess
import tempfile
import time
import uuid

_WRAPPER = r"""#!/bin/sh
dir=$1
shift
stty -g > "$dir/stty_before"
sh -c 'echo $$ > "$0/pid.tmp" && mv "$0/pid.tmp" "$0/pid" && exec "$@"' "$dir" "$@"
status=$?
stty -g > "$dir/stty_after"
echo "$status" > "$dir/exit.tmp" && mv "$dir/exit.tmp" "$dir/exit"
exec sleep 100000
"""


class TmuxError(AssertionError):
    pass


class TmuxSession:
    def __init__(self, command, width=80, height=25, env=None, cwd=None):
        """Starts `command` (a list of arguments) in a width x height window.
        `env` adds variables; LANG defaults to C.UTF-8 so glyphs are UTF-8."""
        if shutil.which("tmux") is None:
            raise TmuxError("tmux is not installed")
        self.socket = "kestra-test-%d-%s" % (os.getpid(), uuid.uuid4().hex[:10])
        self.dir = tempfile.mkdtemp(prefix="kestra-tmux-")
        self._closed = False
        wrapper = os.path.join(self.dir, "wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(_WRAPPER)
        variables = {"LANG": "C.UTF-8", "LC_ALL": "", "LC_CTYPE": ""}
        variables.update(env or {})
        settings = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in variables.items())
        line = "cd %s && env %s sh %s %s %s" % (
            shlex.quote(cwd or os.getcwd()), settings, shlex.quote(wrapper),
            shlex.quote(self.dir), " ".join(shlex.quote(a) for a in command))
        try:
            self._tmux("-f", "/dev/null", "new-session", "-d", "-s", "main",
                       "-x", str(width), "-y", str(height), line)
        except Exception:
            self.close()
            raise

    # --- the server -------------------------------------------------------

    def _tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket] + list(args),
                                capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            raise TmuxError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def close(self):
        """Kills the server and everything in it; safe to call twice."""
        if self._closed:
            return
        self._closed = True
        subprocess.run(["tmux", "-L", self.socket, "kill-server"],
                       capture_output=True, timeout=20)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # --- keys and screen --------------------------------------------------

    def send_text(self, text):
        """Types `text` literally."""
        self._tmux("send-keys", "-t", "main", "-l", text)

    def send_keys(self, *names):
        """Presses keys by tmux name: Enter, Escape, Space, BSpace, Left,
        Home, F1, C-c, C-Left, ..."""
        self._tmux("send-keys", "-t", "main", *names)

    def capture(self):
        """The window's text, one line a row."""
        return self._tmux("capture-pane", "-p", "-t", "main")

    def wait_for(self, text, timeout=10.0):
        """Waits until `text` is on the screen; returns the screen."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture()
            if text in screen:
                return screen
            if time.monotonic() > deadline:
                raise TmuxError("%r did not appear within %.1f s; the screen:\n%s"
                                % (text, timeout, screen))
            time.sleep(0.05)

    def wait_gone(self, text, timeout=10.0):
        """Waits until `text` is no longer on the screen."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture()
            if text not in screen:
                return screen
            if time.monotonic() > deadline:
                raise TmuxError("%r still shown after %.1f s; the screen:\n%s"
                                % (text, timeout, screen))
            time.sleep(0.05)

    def cursor(self):
        """Where the window's cursor stands: (column, row), both from 0."""
        x, y = self._tmux("display-message", "-p", "-t", "main",
                          "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))

    # --- the dialogue -----------------------------------------------------

    def enter(self, text):
        """Types `text` and Enter, as the answer to a prompt."""
        self.send_text(text)
        self.send_keys("Enter")

    def to_menu(self):
        """Past the opening notice to the menu; returns the menu's screen."""
        self.wait_for("Press any key to continue:")
        self.send_keys("Space")
        return self.wait_for("Choose:")

    def leave(self):
        """From a conversion's next prompt, Enter alone back to the menu,
        then X, a normal end; returns the exit status."""
        self.send_keys("Enter")
        self.wait_for("Choose:")
        self.send_text("x")
        return self.wait_exit()

    # --- the program ------------------------------------------------------

    def _read(self, name, timeout):
        path = os.path.join(self.dir, name)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise TmuxError("no %s after %.1f s; the screen:\n%s"
                                % (name, timeout, self.capture()))
            time.sleep(0.05)
        with open(path) as f:
            return f.read().strip()

    def pid(self, timeout=10.0):
        return int(self._read("pid", timeout))

    def signal(self, number):
        os.kill(self.pid(), number)

    def wait_exit(self, timeout=10.0):
        """The program's exit status; 128 + n when signal n ended it."""
        return int(self._read("exit", timeout))

    def running(self):
        return not os.path.exists(os.path.join(self.dir, "exit"))

    def stty_before(self):
        return self._read("stty_before", 10.0)

    def stty_after(self, timeout=10.0):
        return self._read("stty_after", timeout)

    def pane_stty(self):
        """The terminal's settings now, read from outside the window."""
        tty = self._tmux("display-message", "-p", "-t", "main", "#{pane_tty}").strip()
        result = subprocess.run(["stty", "-g", "-F", tty], capture_output=True,
                                text=True, timeout=10)
        if result.returncode != 0:
            raise TmuxError("stty -F %s failed: %s" % (tty, result.stderr.strip()))
        return result.stdout.strip()

    def process_state(self):
        """The program's state letter from /proc: R, S, T (stopped), ..."""
        with open("/proc/%d/stat" % self.pid()) as f:
            return f.read().rsplit(")", 1)[1].split()[0]

    def cpu_seconds(self):
        """User plus system CPU time the program has used so far."""
        with open("/proc/%d/stat" % self.pid()) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # Fields after the name: state is 3rd overall, utime 14th, stime 15th.
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def context_switches(self):
        """Context switches of all the program's threads so far: each time
        a thread went to sleep or was woken counts."""
        total = 0
        pid = self.pid()
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches",
                                        "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        return total

    def cpu_share(self, seconds=2.0):
        """The share of one processor the program used over `seconds`."""
        start_cpu, start = self.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        return (self.cpu_seconds() - start_cpu) / (time.monotonic() - start)
