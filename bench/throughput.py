#!/usr/bin/env python3
"""Throughput of the batch command line against cat and tr.

  bench/throughput.py [--binary build/kestra] [--size 256M] [--kind mixed]

On one generated file (bench/make_corpus.py), with a warm page cache, it
times side by side:

  kestra to-wordstar IN OUT
  kestra from-wordstar IN OUT                    (answers H, R, S)
  kestra from-wordstar --strip-soft-returns --strip-dot-commands --identify-codes IN OUT
  kestra from-wordstar --utf8 IN OUT             (the reader for today's text,
  kestra from-wordstar --utf8 -s -d -i IN OUT     on the same bytes)
  kestra from-wordstar --modern IN OUT           (text people read today)
  kestra from-wordstar --markdown IN OUT         (and as Markdown)
  cat IN > OUT                                   (the copy limit)
  tr '\\200-\\377' '\\000-\\177' < IN > OUT          (the classic bit-7 recipe)

and prints each as MB/s, as its time over tr's and over cat's, and its peak
memory. Goals: every conversion at most 1.5 of cat's time and under 16 MiB
of memory; --modern and --markdown, which shape every line, at most twice
the time of the classic from-wordstar (its "/ classic" column) instead of
the bound on cat's. Then --jobs: one run over 64 files of 4 MiB with --jobs 1 and one
with a job per core; the goal is a speed-up of at least 0.7 times the
number of cores.

The machine may be busy with other work: each round runs every command
once, in an order that turns by one each round, so that a busy moment does
not fall on one command alone; a ratio is the median over the rounds of
that round's ratio, the MB/s that of the best round. The output file is
removed before each run. The corpus is kept in --workdir and made again
only when missing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MAKE_CORPUS = os.path.join(HERE, "make_corpus.py")

TIME = "/usr/bin/time"

ALL_S = ["--strip-soft-returns", "--strip-dot-commands", "--identify-codes"]

# Measured against the classic conversion, not against cat.
TODAY_ROWS = ("kestra --modern", "kestra --markdown")


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def run_once(argv, stdin=None, stdout=None):
    """Wall time in seconds and peak resident memory in KiB of one run.

    Through /usr/bin/time: a child that this interpreter forks itself would
    count the interpreter's pages in its peak memory, time's are few."""
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), "kestra-bench-rss-%d" % os.getpid())
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as fin, \
            open(stdout, "wb") if stdout else open(os.devnull, "wb") as fout:
        start = time.perf_counter()
        code = subprocess.run([TIME, "-f", "%M", "-o", report] + argv, stdin=fin, stdout=fout).returncode
        elapsed = time.perf_counter() - start
    if code != 0:
        sys.exit("failed (%d): %s" % (code, " ".join(argv)))
    with open(report) as f:
        rss = int(f.read().split()[-1])
    os.unlink(report)
    return elapsed, rss


def clear(paths):
    for path in paths:
        if os.path.isdir(path):
            shutil.rmtree(path)
            os.mkdir(path)
        elif os.path.exists(path):
            os.unlink(path)


def rounds_of(runs, commands, remove=()):
    """Each command's time in every round and its peak memory over all
    rounds; a round runs every command once, starting one further along
    the list each round."""
    times = {name: [] for name, _, _, _ in commands}
    peaks = {name: 0 for name, _, _, _ in commands}
    for r in range(runs):
        for i in range(len(commands)):
            name, argv, stdin, stdout = commands[(r + i) % len(commands)]
            clear(remove)
            t, rss = run_once(argv, stdin, stdout)
            times[name].append(t)
            peaks[name] = max(peaks[name], rss)
    clear(remove)
    return times, peaks


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def ratio(times, name, base):
    """The median of the rounds' ratios of `name`'s time to `base`'s."""
    return median([t / b for t, b in zip(times[name], times[base])])


def make_corpus(path, size, kind, count=0):
    stamp = path + ".made"
    want = "%s %s %s %d\n" % (size, kind, os.path.getmtime(MAKE_CORPUS), count)
    if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == want:
        return
    print("making the corpus %s (%s, %s%s) ..." % (path, kind, size, " x %d" % count if count else ""),
          flush=True)
    argv = [sys.executable, MAKE_CORPUS, path, "--size", size, "--kind", kind]
    if count:
        argv += ["--count", str(count)]
    subprocess.run(argv, check=True)
    with open(stamp, "w") as f:
        f.write(want)


def warm(paths):
    for p in paths:
        with open(p, "rb") as f:
            while f.read(1 << 24):
                pass


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--binary", default=os.path.join(ROOT, "build", "kestra"))
    p.add_argument("--before", metavar="BINARY",
                   help="another build, timed in the same rounds (rows 'before ...')")
    p.add_argument("--size", default="256M")
    p.add_argument("--kind", default="mixed", choices=("mixed", "wordstar", "plain"))
    p.add_argument("--runs", type=int, default=7, help="rounds")
    p.add_argument("--workdir", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kestra-bench"))
    p.add_argument("--no-jobs", action="store_true", help="skip the --jobs scaling")
    p.add_argument("--jobs-files", type=int, default=64)
    p.add_argument("--jobs-size", default="4M")
    a = p.parse_args()

    if not os.access(TIME, os.X_OK):
        sys.exit("%s is needed to measure peak memory (Debian: apt-get install time)" % TIME)
    kestra = os.path.abspath(a.binary)
    if not os.access(kestra, os.X_OK):
        sys.exit("no binary at %s (build first, or give --binary)" % kestra)
    os.makedirs(a.workdir, exist_ok=True)
    src = os.path.join(a.workdir, "corpus-%s-%s.ws" % (a.kind, a.size))
    out = os.path.join(a.workdir, "out")
    make_corpus(src, a.size, a.kind)
    size = os.path.getsize(src)
    warm([src, src])

    rows = [
        ("kestra to-wordstar", [kestra, "to-wordstar", src, out], None, None),
        ("kestra from-wordstar", [kestra, "from-wordstar", src, out], None, None),
        ("kestra from-wordstar S/S/I", [kestra, "from-wordstar"] + ALL_S + [src, out], None, None),
        ("kestra from-wordstar --utf8", [kestra, "from-wordstar", "--utf8", src, out], None, None),
        ("kestra --utf8 S/S/I", [kestra, "from-wordstar", "--utf8"] + ALL_S + [src, out], None, None),
        ("kestra --modern", [kestra, "from-wordstar", "--modern", src, out], None, None),
        ("kestra --markdown", [kestra, "from-wordstar", "--markdown", src, out], None, None),
        ("cat IN > OUT", ["cat", src], None, out),
        ("tr bit 7 < IN > OUT", ["tr", "\\200-\\377", "\\000-\\177"], src, out),
    ]
    if a.before:
        before = os.path.abspath(a.before)
        rows += [("before" + name[len("kestra"):], [before] + argv[1:], i, o)
                 for name, argv, i, o in rows if name.startswith("kestra")]
    times, peaks = rounds_of(a.runs, rows, remove=[out])

    tr, cat = "tr bit 7 < IN > OUT", "cat IN > OUT"
    print()
    print("%s corpus, %.1f MiB, warm cache, %d rounds, %d cores" %
          (a.kind, size / (1 << 20), a.runs, cores()))
    print("%-28s %9s %8s %8s %8s %9s  %s" % ("", "MB/s", "best s", "/ tr", "/ cat", "peak MiB", "goal"))
    ok = True
    for name, _, _, _ in rows:
        best = min(times[name])
        over_cat = ratio(times, name, cat)
        line = "%-28s %9.0f %8.3f %8.2f %8.2f %9.1f" % (
            name, size / best / 1e6, best, ratio(times, name, tr), over_cat, peaks[name] / 1024)
        if name in TODAY_ROWS:
            over_classic = ratio(times, name, "kestra from-wordstar")
            good = over_classic <= 2.0 and peaks[name] < 16 * 1024
            ok &= good
            line += "  " + ("met" if good else "MISSED") + " (%.2f / classic)" % over_classic
        elif name.startswith("kestra"):
            good = over_cat <= 1.5 and peaks[name] < 16 * 1024
            ok &= good
            line += "  " + ("met" if good else "MISSED")
        print(line)

    if not a.no_jobs:
        jobs_dir = os.path.join(a.workdir, "jobs-%s-%dx%s" % (a.kind, a.jobs_files, a.jobs_size))
        make_corpus(jobs_dir, a.jobs_size, a.kind, a.jobs_files)
        files = sorted(os.path.join(jobs_dir, f) for f in os.listdir(jobs_dir) if f.endswith(".ws"))
        warm(files)
        outdir = os.path.join(a.workdir, "jobs-out")
        os.makedirs(outdir, exist_ok=True)
        n = cores()
        total = sum(os.path.getsize(f) for f in files)
        print()
        print("--jobs over %d files of %s (%.0f MiB), %d cores" % (len(files), a.jobs_size, total / (1 << 20), n))
        print("%-28s %9s %9s %9s %9s %9s  %s" % ("", "1 job s", "%d jobs s" % n, "speed-up", "MB/s", "peak MiB", "goal"))
        commands = (("kestra to-wordstar", ["to-wordstar"]),
                    ("kestra from-wordstar", ["from-wordstar"]),
                    ("kestra from-wordstar S/S/I", ["from-wordstar"] + ALL_S),
                    ("kestra from-wordstar --utf8", ["from-wordstar", "--utf8"]))
        runs = []
        for name, command in commands:
            base = [kestra] + command + ["--output-dir", outdir]
            runs.append((name + " 1", base + ["--jobs", "1"] + files, None, None))
            runs.append((name + " n", base + ["--jobs", str(n)] + files, None, None))
        jobs, job_peaks = rounds_of(a.runs, runs, remove=[outdir])
        for name, _ in commands:
            t1, tn = min(jobs[name + " 1"]), min(jobs[name + " n"])
            speedup = median([a1 / an for a1, an in zip(jobs[name + " 1"], jobs[name + " n"])])
            good = speedup >= 0.7 * n
            ok &= good
            print("%-28s %9.3f %9.3f %9.2f %9.0f %9.1f  %s" % (
                name, t1, tn, speedup, total / tn / 1e6, job_peaks[name + " n"] / 1024,
                "met" if good else "MISSED"))
        shutil.rmtree(outdir)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
