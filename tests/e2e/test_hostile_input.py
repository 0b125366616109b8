"""Hostile keyboard input on a real terminal (tmux): a paste of 10,000
characters into a line entry, escape sequences that are unknown or cut
off, and bytes that are not UTF-8, all sent to the program as raw bytes
through a tmux paste buffer. The entry takes 255 characters, the rest is
refused without a freeze, and no bad byte or sequence types anything.

The binary is named by KESTRA_BINARY."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import TmuxSession  # noqa: E402

BINARY = os.environ.get("KESTRA_BINARY", "")
PROMPT = "  File to convert: "


class PastingSession(TmuxSession):
    def paste(self, data):
        """Sends `data`, any bytes, as one paste: tmux writes the buffer to
        the program's terminal as it is."""
        path = os.path.join(self.dir, "paste.bin")
        with open(path, "wb") as f:
            f.write(data)
        self._tmux("load-buffer", "-b", "paste", path)
        self._tmux("paste-buffer", "-d", "-r", "-b", "paste", "-t", "main")


@unittest.skipUnless(BINARY and os.access(BINARY, os.X_OK), "KESTRA_BINARY is not set")
class HostileInputTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestra-hostile-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.s = PastingSession([BINARY], cwd=self.work)
        self.addCleanup(self.s.close)
        self.s.to_menu()
        self.s.send_text("o")
        self.s.wait_for("File to convert:")

    def entry(self):
        """The entry as the screen shows it: from the prompt over the rows it fills."""
        rows = self.s.capture().splitlines()
        at = max(i for i, r in enumerate(rows) if r.startswith(PROMPT.rstrip()))
        text = "".join(r.ljust(80) for r in rows[at:24])
        return text[len(PROMPT):].rstrip()

    def wait_entry(self, want, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.entry() != want:
            if time.monotonic() > deadline:
                self.fail("the entry is %r, not %r" % (self.entry(), want))
            time.sleep(0.02)

    def finish(self):
        """A good pair of names still converts, and the program ends normally."""
        with open(os.path.join(self.work, "in.txt"), "wb") as f:
            f.write(b"Still here\r\n\x1a")
        self.s.enter("in.txt")
        self.s.wait_for("Convert to file:")
        self.s.enter("out.ws")
        self.s.wait_for("FILE CONVERSION COMPLETED")
        with open(os.path.join(self.work, "out.ws"), "rb") as f:
            self.assertEqual(f.read()[:16], b"Still here \r\n\r\n\x1a")
        self.s.wait_for("To return to menu")
        self.assertEqual(self.s.leave(), 0)
        self.assertEqual(self.s.stty_after(), self.s.stty_before())

    def test_a_paste_of_10000_characters_takes_255_and_refuses_the_rest_at_once(self):
        start = time.monotonic()
        self.s.paste(b"q" * 10000)
        self.wait_entry("q" * 255)
        # The refused rest leaves nothing queued: soon after, Esc empties the
        # entry and it stays empty.
        self.s.send_keys("Escape")
        self.wait_entry("")
        elapsed = time.monotonic() - start
        self.assertLess(elapsed, 5.0, "the paste froze the program for %.1f s" % elapsed)
        time.sleep(0.5)
        self.assertEqual(self.entry(), "")
        self.finish()

    def test_bad_sequences_and_bytes_type_nothing_of_themselves(self):
        pieces = [
            b"a\x1b[99~b",                       # an unknown key
            b"\x1b[?1049h\x1b[>0;95;0cc",         # modes and a terminal's reply
            b"\x1b[200~d\x1b[201~",              # bracketed-paste markers
            b"e\x1b[1;",                          # cut off; the pause settles it
            b"f\xff\xfe\xc3(\xe2\x82g\xc0\xaf",   # not UTF-8
            b"h\xe2\x82\xac\xc3\xa9",             # no glyph for the euro; e acute has one
        ]
        for piece in pieces:
            self.s.paste(piece)
            time.sleep(0.2)
        self.wait_entry("abcde" + "f(g" + "h\u00e9")
        self.s.send_keys("Escape")
        self.wait_entry("")
        self.finish()


@unittest.skipUnless(BINARY and os.access(BINARY, os.X_OK), "KESTRA_BINARY is not set")
class MenuPasteTest(unittest.TestCase):
    def test_a_paste_of_10000_keys_at_the_menu_is_done_with_in_seconds(self):
        work = tempfile.mkdtemp(prefix="kestra-hostile-")
        self.addCleanup(shutil.rmtree, work, True)
        s = PastingSession([BINARY], cwd=work)
        self.addCleanup(s.close)
        s.to_menu()
        s.paste(b"q" * 10000)
        # Each key echoed costs a pause; the PC keeps only 15 typed ahead, so
        # the paste is done with in about a second, not in ten minutes.
        time.sleep(5)
        s.send_text("x")
        self.assertEqual(s.wait_exit(timeout=5), 0)
        self.assertEqual(s.stty_after(), s.stty_before())


if __name__ == "__main__":
    unittest.main(verbosity=2)
