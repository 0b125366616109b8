"""Faults met by the real program on a real terminal (tmux): a disk that
fills, a read-only drive, a drive whose directory disappears, an input file
that shrinks or grows while it is open, a stop signal in the middle of a
conversion, and the terminal resized in the middle of a dialogue.

Every test checks the message on the screen, the exit status, that the
terminal settings are as before (stty -g), and that the input file is
untouched. The disk tests mount tiny tmpfs file systems and skip where
mounting is not allowed (they need root); every mount is undone whatever
happens. The expected output files come from the batch command line,
which writes exactly the bytes the interactive program writes.

The binary is named by KESTRA_BINARY."""

import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import TmuxSession  # noqa: E402

BINARY = os.environ.get("KESTRA_BINARY", "")
SOURCE = os.environ.get("KESTRA_SOURCE_DIR",
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BLOCK = 256 * 1024  # how much of a file the channels read or write at once


def closed_file(data):
    """What closing an output channel leaves after `data`: one more 0x1A,
    then the last 128-byte record whole, its unwritten places as the record
    buffer held them (0x00 in the first record, else the record before)."""
    out = bytearray(data + b"\x1a")
    last = (len(out) - 1) // 128 * 128
    while len(out) < last + 128:
        out.append(0 if last == 0 else out[len(out) - 128])
    return bytes(out)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest(), os.stat(path).st_mtime_ns


def paragraphs(size):
    """Plain text of about `size` bytes: paragraphs of short lines, so a
    conversion prints a mark for nearly every line."""
    block = bytearray()
    n = 0
    while len(block) < 64 * 1024:
        for i in range(3 + n % 7):
            block += b"Line %d of a paragraph about the record of a file %d\r\n" % (i, n)
        block += b"\r\n"
        n += 1
    return bytes(block) * max(1, size // len(block))


def wordstar(size):
    """A WordStar document of about `size` bytes, made of the test document
    up to its end marker, over and over."""
    with open(os.path.join(SOURCE, "tests", "data", "PROJECT.WS"), "rb") as f:
        text = f.read().split(b"\x1a")[0]
    return text * max(1, size // len(text))


def batch(direction, source, target):
    subprocess.run([BINARY, direction, source, target], check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(target, "rb") as f:
        return f.read()


class Mount:
    """A tmpfs of `size` bytes at `path`, unmounted on close()."""

    def __init__(self, path, size):
        self.path = path
        os.makedirs(path, exist_ok=True)
        try:
            result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0777" % size,
                                     "tmpfs", path], capture_output=True, text=True)
        except OSError as e:
            raise unittest.SkipTest("cannot mount a tmpfs here: %s" % e)
        if result.returncode != 0:
            raise unittest.SkipTest("cannot mount a tmpfs here: " + result.stderr.strip())

    def read_only(self):
        subprocess.run(["mount", "-o", "remount,ro", self.path], check=True,
                       capture_output=True)

    def close(self):
        if subprocess.run(["umount", self.path], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", self.path], capture_output=True)


@unittest.skipUnless(BINARY and os.access(BINARY, os.X_OK), "KESTRA_BINARY is not set")
class FaultTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestra-faults-")
        self.addCleanup(shutil.rmtree, self.work, True)

    # --- helpers ----------------------------------------------------------

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def mount(self, name, size):
        m = Mount(self.path(name), size)
        self.addCleanup(m.close)  # runs before the directory is removed
        return m

    def start(self, env=None, width=80, height=25):
        s = TmuxSession([BINARY], width=width, height=height, cwd=self.work, env=env)
        self.addCleanup(s.close)
        s.to_menu()
        return s

    def choose(self, s, direction):
        """The menu key, and for W the three answers H, R, S."""
        s.send_text(direction)
        if direction == "w":
            for question, answer in (("(S/H):", "h"), ("(S/R):", "r"), ("(S/I):", "s")):
                s.wait_for(question)
                s.send_text(answer)
        s.wait_for("File to convert:")

    def assert_restored(self, s):
        self.assertEqual(s.stty_after(), s.stty_before(), "the terminal settings changed")

    def rows(self, s):
        return [line.rstrip() for line in s.capture().splitlines()]

    def wait_rows(self, s, done, timeout=10.0):
        """The screen's rows once `done(rows)` holds."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows(s)
            if done(rows):
                return rows
            if time.monotonic() > deadline:
                self.fail("the screen did not come:\n" + "\n".join(rows))
            time.sleep(0.05)

    # --- the disk -----------------------------------------------------------

    def test_disk_fills_while_the_output_is_written(self):
        disk = self.mount("disk", 64 * 1024)
        source = self.write("in.txt", paragraphs(1 << 20))
        before = digest(source)
        want = batch("to-wordstar", source, self.path("want.ws"))

        s = self.start(env={"KESTRA_DRIVE_B": disk.path})
        self.choose(s, "o")
        s.enter("in.txt")
        s.wait_for("Convert to file:")
        s.enter("b:out.ws")
        self.assertEqual(s.wait_exit(), 1)
        self.assert_restored(s)

        # The report stays on the normal screen, between its line ends, and
        # the line end that ends the program leaves an empty row under it.
        rows = self.rows(s)
        shown = [r for r in rows if r]
        self.assertEqual(len(shown), 1, rows)
        self.assertRegex(shown[0], r"^Disk full in line \d+$")
        at = rows.index(shown[0])
        self.assertGreater(at, 0)
        self.assertEqual(rows[at - 1], "", "a line end before the report")
        self.assertEqual(rows[at + 1], "", "an empty row after the report")
        self.assertEqual(s.cursor(), (0, at + 2), "the cursor after the empty row")

        # The records that reached the disk, whole, and no end marker.
        out = self.read("disk/out.ws")
        self.assertGreater(len(out), 0)
        self.assertLessEqual(len(out), 64 * 1024)
        self.assertEqual(len(out) % 128, 0)
        self.assertEqual(out, want[:len(out)])
        self.assertEqual(digest(source), before)

    def test_read_only_output_drive_asks_for_the_output_again(self):
        disk = self.mount("disk", 64 * 1024)
        with open(os.path.join(disk.path, "old.ws"), "wb") as f:
            f.write(b"old")
        disk.read_only()
        source = self.write("in.txt", b"A line\r\nand its next\r\n\x1a")
        before = digest(source)

        s = self.start(env={"KESTRA_DRIVE_B": disk.path})
        self.choose(s, "o")
        s.enter("in.txt")
        s.wait_for("Convert to file:")
        for n, name in enumerate(("b:new.ws", "b:old.ws"), 1):
            with self.subTest(output=name):
                s.enter(name)
                rows = self.wait_rows(s, lambda rows: rows.count("    Output Filespec Error") == n
                                      and rows[-2] == "Convert to file:")
                at = len(rows) - 3
                self.assertEqual(rows[at], "    Output Filespec Error")
                self.assertTrue(rows[at - 1].endswith("Convert to file: " + name), rows)
        # The input stayed open: a good name converts it.
        s.enter("out.ws")
        s.wait_for("FILE CONVERSION COMPLETED")
        self.assertEqual(self.read("out.ws"), closed_file(b"A line \x8d\nand its next \r\n\r\n\x1a"))
        self.assertEqual(self.read("disk/old.ws"), b"old")
        self.assertFalse(os.path.exists(self.path("disk/new.ws")))
        s.wait_for("To return to menu")
        self.assertEqual(s.leave(), 0)
        self.assert_restored(s)
        self.assertEqual(digest(source), before)

    def test_mapped_drive_whose_directory_disappears_is_not_ready(self):
        source = self.write("in.txt", b"Text\r\n\x1a")
        before = digest(source)
        # At the input question "*3" follows the typed entry; at the output
        # question it stands on a line of its own. Both start the dialogue again.
        cases = [
            ("input question", [], "  File to convert: ?b*3"),
            ("output question", ["in.txt"], "*3"),
        ]
        for where, first, listing in cases:
            with self.subTest(where=where):
                floppy = self.path("floppy")
                os.makedirs(floppy)
                with open(os.path.join(floppy, "A.TXT"), "wb") as f:
                    f.write(b"a")
                s = self.start(env={"KESTRA_DRIVE_B": floppy})
                self.choose(s, "o")
                for name in first:
                    s.enter(name)
                    s.wait_for("Convert to file:")
                shutil.rmtree(floppy)
                s.enter("?b")
                s.wait_for("   Disk Not Ready")
                time.sleep(0.2)
                rows = self.rows(s)
                at = rows.index("   Disk Not Ready")
                self.assertEqual(rows[at - 1], listing, rows)
                self.assertEqual(rows[at + 1], "  File to convert:", rows)
                # The dialogue goes on as new: a good pair converts.
                s.enter("in.txt")
                s.wait_for("Convert to file:")
                s.enter("out.ws")
                s.wait_for("FILE CONVERSION COMPLETED")
                s.wait_for("To return to menu")
                self.assertEqual(s.leave(), 0)
                self.assert_restored(s)
                self.assertEqual(self.read("out.ws"), closed_file(b"Text \r\n\r\n\x1a"))
                self.assertEqual(digest(source), before)
                s.close()
                os.remove(self.path("out.ws"))

    # --- the input changes while it is open ---------------------------------

    def test_input_that_shrinks_or_grows_while_open_ends_cleanly(self):
        # The first block is read when the input is opened, so a change made
        # while the output question waits shows from the second block on.
        big = paragraphs(1 << 20)
        cases = [
            ("shrinks in its second block", big, lambda f: f.truncate(BLOCK + 37000), big[:BLOCK + 37000]),
            ("shrinks within the block read", big, lambda f: f.truncate(1000), big[:BLOCK]),
            ("shrinks to nothing", big, lambda f: f.truncate(0), big[:BLOCK]),
            ("grows", big, lambda f: (f.seek(0, 2), f.write(b"Appended line\r\n" * 5000)),
             big + b"Appended line\r\n" * 5000),
            ("grows after a short first read", big[:5000], lambda f: (f.seek(0, 2), f.write(b"late\r\n")),
             big[:5000]),
        ]
        for what, data, change, seen in cases:
            with self.subTest(what):
                source = self.write("in.txt", data)
                want = batch("to-wordstar", self.write("seen.txt", seen), self.path("want.ws"))
                s = self.start()
                self.choose(s, "o")
                s.enter("in.txt")
                s.wait_for("Convert to file:")
                with open(source, "r+b") as f:
                    change(f)
                changed = digest(source)
                s.enter("out.ws")
                s.wait_for("FILE CONVERSION COMPLETED", timeout=60)
                s.wait_for("To return to menu")
                self.assertEqual(self.read("out.ws"), want)
                self.assertEqual(s.leave(), 0)
                self.assert_restored(s)
                self.assertEqual(digest(source), changed, "the program changed its input")
                s.close()
                for name in ("out.ws", "want.ws", "seen.txt"):
                    os.remove(self.path(name))

    # --- signals -------------------------------------------------------------

    def input_position(self, pid, source):
        """Where the program reads `source`, or None when it has no such file open."""
        fds = "/proc/%d/fd" % pid
        try:
            for fd in os.listdir(fds):
                try:
                    if os.readlink(os.path.join(fds, fd)) == source:
                        with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                            for line in f:
                                if line.startswith("pos:"):
                                    return int(line.split()[1])
                except OSError:
                    continue
        except OSError:
            pass
        return None

    def signal_mid_conversion(self, s, source, size, number):
        """Sends `number` while the conversion is under way: the program is
        stopped, looked at, and let go with the signal waiting for it once it
        has read past its first block and not yet to the end."""
        pid = s.pid()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            os.kill(pid, signal.SIGSTOP)
            while s.process_state() != "T":
                time.sleep(0.0005)
            position = self.input_position(pid, source)
            if position is not None and BLOCK < position < size:
                os.kill(pid, number)
                os.kill(pid, signal.SIGCONT)
                return position
            os.kill(pid, signal.SIGCONT)
            if "FILE CONVERSION COMPLETED" in s.capture():
                self.fail("the conversion ended before it could be interrupted")
            time.sleep(0.001)
        self.fail("the conversion did not start")

    def test_stop_signal_in_the_middle_of_a_conversion(self):
        cases = [
            (signal.SIGTERM, "o", "to-wordstar", paragraphs(64 << 20)),
            (signal.SIGHUP, "w", "from-wordstar", wordstar(64 << 20)),
        ]
        for number, direction, command, data in cases:
            with self.subTest(signal=signal.Signals(number).name, direction=direction):
                source = self.write("in.doc", data)
                before = digest(source)
                want = batch(command, source, self.path("want.out"))
                s = self.start()
                self.choose(s, direction)
                s.enter("in.doc")
                s.wait_for("Convert to file:")
                s.enter("out.doc")
                self.signal_mid_conversion(s, source, len(data), number)
                self.assertEqual(s.wait_exit(timeout=30), 128 + number)
                self.assert_restored(s)
                self.assertNotIn("Conversion in progress", s.capture(), "the normal screen is back")

                # Closed as close_all leaves it: whole records, the data so
                # far and the end marker, and only part of the document.
                out = self.read("out.doc")
                self.assertEqual(len(out) % 128, 0)
                end = out.index(b"\x1a")
                # The signal came after the first input block; the text it
                # gave may be shorter than the block (codes are stripped).
                self.assertGreater(end, 0, "part of the document was written")
                self.assertLess(end, want.index(b"\x1a"), "the conversion was cut short")
                self.assertEqual(out, closed_file(want[:end]))
                self.assertEqual(digest(source), before)
                s.close()
                for name in ("in.doc", "out.doc", "want.out"):
                    os.remove(self.path(name))

    def test_terminal_that_goes_away_in_the_middle_of_a_conversion(self):
        # The whole tmux server goes, and the program's terminal with it: there
        # is no terminal left to check nor a shell to see the exit status, but
        # the output is closed as for a hang-up signal.
        data = paragraphs(64 << 20)
        source = self.write("in.txt", data)
        before = digest(source)
        want = batch("to-wordstar", source, self.path("want.ws"))
        s = self.start()
        self.choose(s, "o")
        s.enter("in.txt")
        s.wait_for("Convert to file:")
        s.enter("out.ws")
        pid = s.pid()
        deadline = time.monotonic() + 30
        while not (self.input_position(pid, source) or 0) > BLOCK:
            if time.monotonic() > deadline:
                self.fail("the conversion did not start")
            time.sleep(0.001)
        s.close()
        deadline = time.monotonic() + 30
        while os.path.exists("/proc/%d" % pid):
            if time.monotonic() > deadline:
                self.fail("the program did not end when its terminal went away")
            time.sleep(0.01)
        out = self.read("out.ws")
        end = out.index(b"\x1a")
        self.assertGreater(end, BLOCK)
        self.assertLess(end, want.index(b"\x1a"), "the conversion was cut short")
        self.assertEqual(out, closed_file(want[:end]))
        self.assertEqual(digest(source), before)

    # --- the terminal --------------------------------------------------------

    def test_resize_to_40_by_10_and_back_in_the_middle_of_a_dialogue(self):
        source = self.write("in.txt", b"Resized\r\n\x1a")
        before = digest(source)
        s = self.start()
        self.choose(s, "o")
        s.enter("in.txt")
        s.wait_for("Convert to file:")
        s.send_text("out.w")
        shown = s.wait_for("Convert to file: out.w")
        time.sleep(0.2)
        shown = s.capture()

        s.resize(40, 10)
        small = s.wait_for("KESTRA needs a terminal")
        self.assertIn("this one is 40 x 10. Please enlarge it.", " ".join(small.split()))
        s.resize(80, 25)
        s.wait_for("Convert to file: out.w")
        time.sleep(0.2)
        self.assertEqual(s.capture(), shown, "the screen after the resize")

        # The entry kept its text and goes on.
        s.enter("s")
        s.wait_for("FILE CONVERSION COMPLETED")
        self.assertEqual(self.read("out.ws"), closed_file(b"Resized \r\n\r\n\x1a"))
        s.wait_for("To return to menu")
        self.assertEqual(s.leave(), 0)
        self.assert_restored(s)
        self.assertEqual(digest(source), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
