"""File names beyond ASCII on a real UTF-8 terminal (tmux): a name typed
with accented letters opens and creates the host's UTF-8 names, and the
listing shows them with their code page 437 glyphs, or as an alias that
then opens the file."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import TmuxSession  # noqa: E402

BINARY = os.environ.get("KESTRA_BINARY", "")
TEXT = b"Hello\r\n\x1a"
CONVERTED = b"Hello \r\n\r\n\x1a\x1a"


@unittest.skipUnless(BINARY and os.access(BINARY, os.X_OK), "KESTRA_BINARY is not set")
class HostNamesTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestra-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def path(self, name):
        """The host path of `name`: text is spelt in UTF-8, bytes as they are,
        whatever the locale this test runs in."""
        raw = name if isinstance(name, bytes) else name.encode("utf-8")
        return os.path.join(self.work.encode(), raw)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start(self):
        s = TmuxSession([BINARY], cwd=self.work)
        self.addCleanup(s.close)
        self.s = s
        s.to_menu()
        s.send_text("o")
        s.wait_for("File to convert:")
        return s

    def finish(self, s):
        self.assertEqual(s.leave(), 0)
        self.assertEqual(s.stty_before(), s.stty_after())

    def test_typed_names_open_and_create_utf8_names(self):
        self.write("naïve.txt", TEXT)
        self.write("café.txt", TEXT)
        s = self.start()
        s.enter("naïve.txt")
        s.wait_for("Convert to file:")
        s.enter("résumé.ws")
        s.wait_for("  File to convert: naïve.txt        Convert to file: résumé.ws")
        self.wait_converted("résumé.ws")
        s.wait_for("To return to menu give a null (CR) response")

        # Capitals that code page 437 holds match the host's small letters.
        s.enter("CAFÉ.TXT")
        s.wait_for("Convert to file:")
        s.enter("ÜBER.WS")
        s.wait_for("  File to convert: CAFÉ.TXT        Convert to file: ÜBER.WS")
        self.wait_converted("ÜBER.WS")
        self.assertIn(b"\xc3\x9cBER.WS", os.listdir(self.work.encode()))
        self.finish(s)
        self.assertEqual(self.read("naïve.txt"), TEXT)

    def test_listing_shows_glyphs_and_aliases_that_open(self):
        self.write("café.txt", TEXT)
        self.write("€uro.txt", TEXT)       # € is not in code page 437
        self.write(b"caf\xe9.lat", TEXT)   # Latin-1, not UTF-8
        s = self.start()
        s.enter("?")
        screen = s.wait_for("Input Filespec Error")
        self.assertIn("CAF_~1  .LAT CAFÉ    .TXT _URO~1  .TXT", screen)
        s.wait_for("File to convert:")

        for alias, output in (("_uro~1.txt", "euro.ws"), ("CAF_~1.LAT", "latin.ws")):
            s.enter(alias)
            s.wait_for("File to convert: %s        Convert to file:" % alias)
            s.enter(output)
            self.wait_converted(output)
        self.finish(s)

    def wait_converted(self, name, timeout=10.0):
        """Waits until the conversion has written and closed `name`."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.read(name)[:len(CONVERTED)] == CONVERTED:
                    return
            except FileNotFoundError:
                pass
            if time.monotonic() > deadline:
                self.fail("%s not converted; the screen:\n%s" % (name, self.s.capture()))
            time.sleep(0.05)


if __name__ == "__main__":
    unittest.main()
