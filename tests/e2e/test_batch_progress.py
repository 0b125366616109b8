"""The command line's progress bar on a real terminal (tmux): after Ctrl-C
nothing of it stays on the screen, the terminal's ^C included, and when the
window narrows mid-run the bar is drawn again at the new width with nothing
left of the old one.

The conversion is kept going by a reader that takes its standard output
only after a few seconds. The binary is named by KESTRA_BINARY."""

import os
import shlex
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import TmuxSession  # noqa: E402

BINARY = os.environ.get("KESTRA_BINARY", "")


def bar_rows(screen):
    """The rows that show any part of a progress bar."""
    return [row for row in screen.splitlines()
            if "MB" in row or "file" in row or "#" in row or "...." in row or "%" in row]


class ProgressBarTest(unittest.TestCase):
    def setUp(self):
        if not BINARY:
            self.skipTest("KESTRA_BINARY is not set")
        self.dir = tempfile.mkdtemp(prefix="kestra-bar-")
        with open(os.path.join(self.dir, "big.txt"), "wb") as f:
            f.write(b"A line of some paragraph or other\r\n" * 300000)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, width, reader_waits):
        """kestra converting big.txt to standard output, which is read only
        after `reader_waits` seconds; standard error is the window."""
        # With job control the pipeline is the terminal's foreground job of
        # its own, so that Ctrl-C reaches it and not the shells around it.
        line = ("set -m; printf 'above\\n'; %s to-wordstar big.txt - | (sleep %d; cat > /dev/null)"
                % (shlex.quote(BINARY), reader_waits))
        return TmuxSession(["sh", "-c", line], width=width, height=12, cwd=self.dir)

    def test_ctrl_c_leaves_nothing_of_the_bar(self):
        for width in (100, 61):
            with self.subTest(width=width), self.start(width, 30) as s:
                s.wait_for("MB of", timeout=10)
                time.sleep(0.3)
                s.send_keys("C-c")
                s.wait_exit(timeout=10)
                screen = s.capture()
                self.assertEqual(bar_rows(screen), [], screen)
                self.assertNotIn("^C", screen)
                self.assertIn("above", screen)
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".kestra")], [])

    def test_a_narrower_window_gets_one_bar_at_its_width(self):
        with self.start(100, 8) as s:
            wide = s.wait_for("MB of", timeout=10)
            self.assertGreater(max(len(r) for r in bar_rows(wide)), 60, wide)
            s.resize(40, 12)
            # The bar is drawn again five times a second.
            deadline = time.monotonic() + 5
            while True:
                screen = s.capture()
                rows = bar_rows(screen)
                if (len(rows) == 1 and len(rows[0]) <= 40 - 3) or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            self.assertEqual(len(rows), 1, screen)
            self.assertLessEqual(len(rows[0]), 40 - 3, screen)
            self.assertEqual(s.wait_exit(timeout=20), 0)
            screen = s.capture()
            self.assertEqual(bar_rows(screen), [], screen)

    def test_a_reader_that_goes_away_ends_the_run_as_sigpipe_would(self):
        # The reader takes a few bytes once the bar is up and leaves; the
        # run then ends by SIGPIPE, as a pipeline's writer does, with its
        # bar cleared. When the shell ignores
        # SIGPIPE the write's failure is told instead.
        cases = (("", "status 141", None),
                 ("trap '' PIPE; ", "status 1", "kestra: standard output: Broken pipe"))
        for trap, status, message in cases:
            line = ("%s{ %s to-wordstar big.txt -; echo status $? >&2; } "
                    "| (sleep 2; head -c 10 > /dev/null)" % (trap, shlex.quote(BINARY)))
            with self.subTest(trap=trap), TmuxSession(["sh", "-c", line + "; sleep 30"], width=100,
                                                      height=12, cwd=self.dir) as s:
                s.wait_for("MB of", timeout=10)
                screen = s.wait_for(status, timeout=20)
                self.assertEqual(bar_rows(screen), [], screen)
                if message:
                    self.assertIn(message, screen)
                else:
                    self.assertNotIn("kestra:", screen)
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".kestra")], [])

    def test_a_run_of_many_files_ends_with_its_summary_on_a_terminal(self):
        with open(os.path.join(self.dir, "small.txt"), "wb") as f:
            f.write(b"small\r\n")
        line = ("%s to-wordstar -t out big.txt small.txt missing.txt; echo status $?"
                % shlex.quote(BINARY))
        with TmuxSession(["sh", "-c", line + "; sleep 30"], width=100, height=12, cwd=self.dir) as s:
            screen = s.wait_for("status 1", timeout=20)
            self.assertIn("kestra: missing.txt: No such file or directory", screen)
            self.assertRegex(screen, r"kestra: 2 converted, 0 skipped, 1 failed; 11 MB in, "
                                     r"11 MB out, [0-9.:]+( s)?\n")
            # Nothing else: the failure, the summary, the status; no bar.
            self.assertEqual(len([row for row in screen.splitlines() if row.strip()]), 3, screen)

if __name__ == "__main__":
    unittest.main(verbosity=2)
