"""The command line under job distributors, as the README and the manual
page give the recipes: GNU parallel over the cores of this machine (the
multi-machine form differs only in its --sshlogin, which names this machine
as ":"), and find -print0 into --files-from for any number of names.

The binary is named by KESTRA_BINARY. Without GNU parallel (Debian package
`parallel`, which .ci/run installs) its tests are skipped."""

import os
import shutil
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("KESTRA_BINARY", "")
PARALLEL = shutil.which("parallel")

DOCUMENT = b"A line of a paragraph\x8d\nand its end\r\n.pa\r\nNext\r\n\x1a"


def is_gnu_parallel(program):
    try:
        out = subprocess.run([program, "--version"], capture_output=True, timeout=60,
                             stdin=subprocess.DEVNULL).stdout
    except (OSError, subprocess.TimeoutExpired):
        return False
    return out.startswith(b"GNU parallel")


@unittest.skipUnless(BINARY and os.access(BINARY, os.X_OK), "KESTRA_BINARY is not set")
class JobDistributorTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestra-parallel-")
        self.addCleanup(shutil.rmtree, self.work, True)
        # Names with spaces, a line end and bytes beyond ASCII, at three levels.
        self.documents = []
        for i in range(60):
            folder = ["archive", "archive/sub dir", "archive/sub dir/deeper\nline"][i % 3]
            name = os.path.join(folder, "DOC %02d \xe9.WS" % i).encode("utf-8")
            path = os.path.join(self.work.encode(), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(DOCUMENT * (i + 1))
            self.documents.append(name)

    def shell(self, line):
        return subprocess.run(["sh", "-c", line], cwd=self.work, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=300,
                              env=dict(os.environ, KESTRA=BINARY))

    def converted(self, name, *flags):
        """What the two-path form writes for one document."""
        r = subprocess.run([BINARY, "from-wordstar", *flags, os.path.join(self.work.encode(), name), "-"],
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def read(self, name):
        with open(os.path.join(self.work.encode(), name), "rb") as f:
            return f.read()

    def require_parallel(self):
        if not PARALLEL or not is_gnu_parallel(PARALLEL):
            self.skipTest("GNU parallel is not installed (Debian package parallel; .ci/run installs it)")

    def test_the_local_recipe_converts_every_document(self):
        self.require_parallel()
        for sshlogin in ("", "--sshlogin : "):
            with self.subTest(sshlogin=sshlogin):
                r = self.shell("find archive -name '*.WS' -print0 | "
                               "parallel -0 %s\"$KESTRA\" from-wordstar -su {} {.}.txt" % sshlogin)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                for name in self.documents:
                    text = name[:-len(b".WS")] + b".txt"
                    self.assertEqual(self.read(text), self.converted(name, "-su"), text)
                    os.remove(os.path.join(self.work.encode(), text))

    def test_the_status_counts_the_jobs_that_failed(self):
        self.require_parallel()
        os.makedirs(os.path.join(self.work, "archive", "folder.WS"))
        os.makedirs(os.path.join(self.work, "archive", "other.WS"))
        r = self.shell("find archive -name '*.WS' -print0 | "
                       "parallel -0 \"$KESTRA\" from-wordstar -su {} {.}.txt")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertEqual(sorted(r.stderr.decode().splitlines()),
                         ["kestra: archive/folder.WS: Is a directory",
                          "kestra: archive/other.WS: Is a directory"])
        for name in self.documents:
            self.assertEqual(self.read(name[:-len(b".WS")] + b".txt"), self.converted(name, "-su"))

    def test_find_print0_into_files_from_takes_any_number_of_names(self):
        # Thousands of names through a pipe, each name read as it comes.
        many = os.path.join(self.work, "many")
        os.makedirs(many)
        for i in range(3000):
            with open(os.path.join(many, "n %04d\n.WS" % i), "wb") as f:
                f.write(DOCUMENT)
        r = self.shell("find archive many -name '*.WS' -print0 | "
                       "\"$KESTRA\" from-wordstar -v --files-from - -0 -t out")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("kestra: 3060 converted, 0 skipped, 0 failed; "), lines)
        names = sorted(os.listdir(os.path.join(self.work, "out")))
        self.assertEqual(len(names), 3060)
        self.assertEqual(self.read(b"out/n 0042\n.WS"), self.converted(b"many/n 0042\n.WS"))


if __name__ == "__main__":
    unittest.main()
