"""The program on a real terminal (tmux): it starts, shows its screens,
ends on x, and gives the terminal back exactly as it found it, however it
ends. The binary is named by KESTRA_BINARY."""

import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import TmuxSession  # noqa: E402

BINARY = os.environ.get("KESTRA_BINARY", "")
NOTICE_PROMPT = "Press any key to continue:"
SHELL = shutil.which("bash")


@unittest.skipUnless(BINARY and os.access(BINARY, os.X_OK), "KESTRA_BINARY is not set")
class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestra-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def start(self, width=80, height=25, command=None, env=None):
        session = TmuxSession(command or [BINARY], width=width, height=height,
                              cwd=self.work, env=env)
        self.addCleanup(session.close)
        return session

    def at_menu(self, session):
        return session.to_menu()

    def test_notice_then_menu_then_x_ends_and_restores_the_terminal(self):
        s = self.start()
        s.wait_for(NOTICE_PROMPT)
        self.assertNotIn("Choose:", s.capture())
        s.send_keys("Space")
        screen = s.wait_for("Choose:")
        self.assertIn("x - exit", screen)
        self.assertIn("KESTRA by Velquin", screen.splitlines()[24])
        s.send_text("x")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.stty_after(), s.stty_before())

    def test_sigterm_while_the_menu_waits_ends_and_restores_the_terminal(self):
        s = self.start()
        self.at_menu(s)
        s.signal(signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 128 + signal.SIGTERM)
        self.assertEqual(s.stty_after(), s.stty_before())

    def test_hangup_ends_and_restores_the_terminal(self):
        s = self.start()
        self.at_menu(s)
        s.signal(signal.SIGHUP)
        self.assertEqual(s.wait_exit(), 128 + signal.SIGHUP)
        self.assertEqual(s.stty_after(), s.stty_before())

    def test_a_crash_or_quit_signal_still_restores_the_terminal(self):
        for number in (signal.SIGSEGV, signal.SIGABRT, signal.SIGQUIT):
            with self.subTest(signal=signal.Signals(number).name):
                s = self.start()
                self.at_menu(s)
                s.signal(number)
                self.assertEqual(s.wait_exit(), 128 + number)
                self.assertEqual(s.stty_after(), s.stty_before())
                self.assertNotIn("Choose:", s.capture(), "the alternate screen is left")
                s.close()

    def test_ctrl_c_in_an_entry_leaves_break_on_view_between_its_line_ends(self):
        s = self.start()
        self.at_menu(s)
        s.send_text("o")
        s.wait_for("File to convert:")
        s.send_keys("C-c")
        self.assertEqual(s.wait_exit(), 130)
        self.assertEqual(s.stty_after(), s.stty_before())
        rows = [r.rstrip() for r in s.capture().splitlines()]
        self.assertEqual([r for r in rows if r], ["*Break*"], rows)
        at = rows.index("*Break*")
        self.assertGreater(at, 0)
        self.assertEqual(rows[at - 1], "", "a line end before it")
        self.assertEqual(s.cursor(), (0, at + 1), "the cursor right under it")

    def test_waiting_menu_uses_under_two_percent_of_a_processor(self):
        s = self.start()
        self.at_menu(s)
        time.sleep(0.3)  # let the menu settle into its wait
        share = s.cpu_share(2.0)
        self.assertLess(share, 0.02, "idle CPU share %.3f" % share)

    def test_waiting_menu_does_not_wake_while_nothing_happens(self):
        s = self.start()
        self.at_menu(s)
        time.sleep(0.3)  # the echo's pause and the redraw are over
        before = s.context_switches()
        time.sleep(2.0)
        woken = s.context_switches() - before
        # Asleep in poll until a key or a signal comes: no timer wakes it
        # (polling every 10 ms would be about 200 here).
        self.assertLessEqual(woken, 2, "woke %d times in 2 s" % woken)

    def test_small_terminal_shows_a_message_until_enlarged(self):
        s = self.start(width=60, height=20)
        screen = s.wait_for("KESTRA needs a terminal")
        self.assertIn("this one is 60 x 20. Please enlarge it.", " ".join(screen.split()))
        s.resize(80, 25)
        s.to_menu()
        s.resize(50, 25)
        s.wait_for("KESTRA needs a terminal")
        s.resize(100, 30)
        screen = s.wait_for("Choose:")
        self.assertIn("x - exit", screen)
        self.assertIn("KESTRA by Velquin", screen.splitlines()[24])
        s.send_text("x")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.stty_after(), s.stty_before())

    @unittest.skipUnless(SHELL, "bash is needed for job control")
    def test_ctrl_z_gives_the_terminal_back_and_fg_takes_it_again(self):
        s = self.start(command=[SHELL, "--norc", "--noprofile", "-i"], env={"PS1": "$ "})
        files = {name: os.path.join(self.work, name) for name in ("before", "stopped", "after")}
        s.wait_for("$")
        s.send_text("stty -g > %s; %s; stty -g > %s" % (files["before"], BINARY, files["after"]))
        s.send_keys("Enter")
        self.at_menu(s)
        s.send_keys("C-z")
        s.wait_for("Stopped")
        s.wait_gone("Choose:")
        s.send_text("stty -g > %s; fg" % files["stopped"])
        s.send_keys("Enter")
        s.wait_for("Choose:")  # drawn again after the resume
        s.send_text("x")
        deadline = time.monotonic() + 10
        while not os.path.exists(files["after"]) and time.monotonic() < deadline:
            time.sleep(0.05)
        settings = {}
        for name, path in files.items():
            with open(path) as f:
                settings[name] = f.read().strip()
        self.assertEqual(settings["stopped"], settings["before"])
        self.assertEqual(settings["after"], settings["before"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
