"""Both conversions on a real terminal (tmux): the dialogue, the marks on
the screen, the completion, the output files' bytes, a second file in the
same cycle and the way back to the menu."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import TmuxSession  # noqa: E402

BINARY = os.environ.get("KESTRA_BINARY", "")


def closed_file(data):
    """What the output channel leaves for `data` that fits one record: the
    data, the closing 0x1A, then the record's untouched 0x00 bytes."""
    assert len(data) < 128
    return data + b"\x1a" + b"\x00" * (127 - len(data))


@unittest.skipUnless(BINARY and os.access(BINARY, os.X_OK), "KESTRA_BINARY is not set")
class ConversionTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestra-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.s = TmuxSession([BINARY], cwd=self.work)
        self.addCleanup(self.s.close)
        self.s.to_menu()

    def write(self, name, data):
        with open(os.path.join(self.work, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def test_plain_to_wordstar_two_files_then_back_to_the_menu(self):
        self.write("letter.txt", b"First line of para one\r\nsecond line\r\n\r\n"
                                 b"  Indented\r\nPara two\r\n\x1a")
        self.write("note.txt", b"Just one line\r\n\x1a")
        self.s.send_text("o")
        self.s.wait_for("File to convert:")
        self.s.enter("letter.txt")
        self.s.wait_for("Convert to file:")
        self.s.enter("letter.ws")
        screen = self.s.wait_for("FILE CONVERSION COMPLETED")
        self.assertIn("Conversion in progress ...", screen)
        self.assertIn("shHH", screen)  # soft, blank line, indented line
        self.assertIn(" " * 22 + "=" * 25, screen)
        self.s.wait_for("To return to menu give a null (CR) response")
        self.assertEqual(self.read("letter.ws"), closed_file(
            b"First line of para one \x8d\nsecond line \r\n\r\n  Indented \r\n"
            b"Para two \r\n\r\n\x1a"))

        self.s.enter("note.txt")
        self.s.wait_for("Convert to file:")
        self.s.enter("note.ws")
        self.s.wait_for("  File to convert: note.txt        Convert to file: note.ws")
        self.wait_for_count("FILE CONVERSION COMPLETED", 2)
        self.assertEqual(self.read("note.ws"), closed_file(b"Just one line \r\n\r\n\x1a"))

        self.s.send_keys("Enter")
        screen = self.s.wait_for("Choose:")
        self.assertEqual(screen.splitlines()[10].rstrip(), "         Choose:")
        self.s.send_text("x")
        self.assertEqual(self.s.wait_exit(), 0)
        self.assertEqual(self.s.stty_before(), self.s.stty_after())

    def test_wordstar_to_plain_with_answers_then_asked_afresh(self):
        self.write("report.ws", b"Hello worl\xe4\x8d\nnext \x02bold\x02 line\r\n"
                                b".pa\r\nEnd\r\n\x1a")
        self.write("plain.ws", b"A\x8d\nB\r\n\x1a")
        self.s.send_text("w")
        self.s.wait_for("are to be Soft or Hard (S/H):")
        self.s.send_text("S")
        self.s.wait_for("to be Stripped or Retained (S/R):")
        self.s.send_text("s")
        self.s.wait_for("Strip or Identify WS Codes (S/I):")
        self.s.send_text("I")
        screen = self.s.wait_for("File to convert:")
        self.assertIn("  'Soft' carriage returns will be Stripped.", screen)
        self.assertIn("  Dot commands for printing control will be Stripped.", screen)
        self.assertIn("  The following Wordstar codes will be Identified:", screen)
        self.assertIn("^Y = Change Color", screen)
        self.s.enter("report.ws")
        self.s.wait_for("Convert to file:")
        self.s.enter("report.txt")
        self.s.wait_for("FILE CONVERSION COMPLETED")
        self.assertIn("Conversion in progress...", self.s.capture())
        self.assertEqual(self.read("report.txt"), closed_file(
            b"Hello worldnext <<^B>>bold<<^B>> line\r\nEnd\r\n\r\n\x1a\r\n"))

        # The next file goes under the same answers, with no questions.
        self.s.wait_for("To return to menu")
        self.s.enter("plain.ws")
        self.s.wait_for("Convert to file:")
        self.s.enter("plain.txt")
        self.wait_for_count("FILE CONVERSION COMPLETED", 2)
        self.assertNotIn("(S/H)", self.s.capture())
        self.assertEqual(self.read("plain.txt"), closed_file(b"AB\r\n\r\n\x1a\r\n"))

        # Back to the menu; W asks again and the new answers hold.
        self.s.send_keys("Enter")
        self.s.wait_for("Choose:")
        self.s.send_text("w")
        self.s.wait_for("(S/H):")
        self.s.send_text("h")
        self.s.wait_for("(S/R):")
        self.s.send_text("r")
        self.s.wait_for("(S/I):")
        self.s.send_text("s")
        screen = self.s.wait_for("File to convert:")
        self.assertIn("  'Soft' carriage returns will be converted to Hard.", screen)
        self.s.enter("plain.ws")
        self.s.wait_for("Convert to file:")
        self.s.enter("plain2.txt")
        self.s.wait_for("FILE CONVERSION COMPLETED")
        self.assertEqual(self.read("plain2.txt"), closed_file(b"A\r\nB\r\n\r\n\x1a\r\n"))

    def test_a_missing_file_then_a_good_pair_then_back_to_the_menu(self):
        self.write("good.txt", b"Text\r\n\x1a")
        self.s.send_text("o")
        self.s.wait_for("File to convert:")
        self.s.enter("missing.txt")
        self.s.wait_for("  File to convert: missing.txt   Input Filespec Error")
        self.s.enter("good.txt")
        self.s.wait_for("Convert to file:")
        self.s.enter("good.ws")
        self.s.wait_for("FILE CONVERSION COMPLETED")
        self.assertEqual(self.read("good.ws"), closed_file(b"Text \r\n\r\n\x1a"))
        self.s.wait_for("To return to menu")
        self.s.send_keys("Enter")
        screen = self.s.wait_for("Choose:")
        self.assertEqual(screen.splitlines()[10].rstrip(), "         Choose:")

    def wait_for_count(self, text, count, timeout=10.0):
        import time
        deadline = time.monotonic() + timeout
        while self.s.capture().count(text) < count:
            if time.monotonic() > deadline:
                self.fail("%r not shown %d times:\n%s" % (text, count, self.s.capture()))
            time.sleep(0.05)


if __name__ == "__main__":
    unittest.main()
