#!/usr/bin/env python3
"""Throughput of the batch command line against cat, cp and tr, and the goals.

  bench/throughput.py [--binary build/kestra] [--before OTHER/kestra]
                      [--size 256M] [--kind mixed] [--runs 7]

Best measured on a Release build (cmake -B build-release
-DCMAKE_BUILD_TYPE=Release, then --binary build-release/kestra), which is
linked statically and so starts sooner and holds less. With a warm page
cache it times, side by side:

  kestra to-wordstar IN OUT                      on one generated file
  kestra from-wordstar IN OUT                    (answers H, R, S)  (bench/make_corpus.py)
  kestra from-wordstar --strip-soft-returns --strip-dot-commands --identify-codes IN OUT
  kestra from-wordstar --utf8 IN OUT             (the reader for today's text,
  kestra from-wordstar --utf8 -s -d -i IN OUT     on the same bytes)
  kestra from-wordstar --modern IN OUT           (text people read today)
  kestra from-wordstar --markdown IN OUT         (and as Markdown)
  cat IN > OUT                                   (the copy limit)
  tr '\\200-\\377' '\\000-\\177' < IN > OUT          (the classic bit-7 recipe)
  kestra to-wordstar --lf --utf8 TEXT OUT        on UTF-8 text of the same size
  kestra to-wordstar --lf TEXT OUT               (the same bytes without --utf8)
  kestra to-wordstar -t DIR FILES                10,000 files of 2 KiB, into an
  cp FILES DIR                                    empty directory
  kestra to-wordstar SMALL OUT                   one file of 2 KiB, and cat of it:
  cat SMALL > OUT                                 each a run of 100 starts

and prints each as MB/s, as its time over tr's and over cat's, and its peak
memory. Goals: every conversion at most 1.5 of cat's time and under 16 MiB
of memory; --modern and --markdown, which shape every line, at most twice
the time of the classic from-wordstar (its "/ classic" column) instead of
the bound on cat's. Then --jobs: one run over 64 files of 4 MiB with --jobs 1 and one
with a job per core; the goal is a speed-up of at least 0.7 times the
number of cores. Last, the goals side by side (with --before, that build's
figures beside this one's):

  to-wordstar, from-wordstar and from-wordstar -s -d -i, time / cat   <= 1.5
  10,000 files of 2 KiB through -t, time / cp of the same files      <= 1.5
  to-wordstar --utf8 on UTF-8 text, time / the same without it        <= 1.25
  one 2 KiB conversion, time / cat of it                              <= 1.3
  peak memory of one job (any size, one file or many) and of a
  job per core                                                    4.5 / 12 MiB

(the idle wake-ups of the interactive program are bench/idle_wakeups.py's,
the interactive time against the batch one bench/interactive_vs_batch.py's).

The machine may be busy with other work: each round runs every command
once, in an order that turns by one each round, so that a busy moment does
not fall on one command alone; a ratio is the median over the rounds of
that round's ratio, the MB/s that of the best round. Outputs are removed
before each run, outside its time. The corpora are kept in --workdir and
made again only when missing.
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
TODAY_ROWS = (" --modern", " --markdown")


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def spawn_many(argv, times, stdout=None, remove=None):
    """Wall time in seconds of one start of `argv`, the mean of `times`.

    Started with posix_spawn, which costs the interpreter little, and only
    the child's life is timed: the output is removed, or opened, first."""
    total = 0.0
    with open(os.devnull, "rb") as fin:
        for _ in range(times):
            if remove and os.path.exists(remove):
                os.unlink(remove)
            fout = os.open(stdout or os.devnull, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            actions = [(os.POSIX_SPAWN_DUP2, fin.fileno(), 0), (os.POSIX_SPAWN_DUP2, fout, 1)]
            start = time.perf_counter()
            pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
            _, status = os.waitpid(pid, 0)
            total += time.perf_counter() - start
            os.close(fout)
            if status != 0:
                sys.exit("failed (%d): %s" % (status, " ".join(argv)))
    return total / times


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
    the list each round. A command is (name, argv, stdin, stdout), or
    (name, run, None, None) where run() gives (seconds, peak KiB)."""
    times = {name: [] for name, _, _, _ in commands}
    peaks = {name: 0 for name, _, _, _ in commands}
    for r in range(runs):
        for i in range(len(commands)):
            name, argv, stdin, stdout = commands[(r + i) % len(commands)]
            clear(remove)
            t, rss = argv() if callable(argv) else run_once(argv, stdin, stdout)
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


def tool(name):
    path = shutil.which(name)
    if path is None:
        sys.exit("%s is needed" % name)
    return path


def goal_line(what, ratios, goal, unit=""):
    """One row of the goals: each build's figure, and how this one fares."""
    now = ratios[-1]
    figures = "".join("%9.2f%s" % (r, unit) for r in ratios)
    verdict = "met" if now <= goal else "MISSED by %.0f%%" % (100 * (now / goal - 1))
    return "%-52s%s %9s  %s" % (what, figures, "<= %g%s" % (goal, unit), verdict), now <= goal


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--binary", default=os.path.join(ROOT, "build", "kestra"))
    p.add_argument("--before", metavar="BINARY",
                   help="another build, timed in the same rounds (rows 'before ...')")
    p.add_argument("--size", default="256M")
    p.add_argument("--kind", default="mixed", choices=("mixed", "wordstar", "plain", "held"))
    p.add_argument("--runs", type=int, default=7, help="rounds")
    p.add_argument("--workdir", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kestra-bench"))
    p.add_argument("--no-jobs", action="store_true", help="skip the --jobs scaling")
    p.add_argument("--jobs-files", type=int, default=64)
    p.add_argument("--jobs-size", default="4M")
    p.add_argument("--small-files", type=int, default=10000, help="files of the many-files row")
    p.add_argument("--small-size", default="2K")
    p.add_argument("--starts", type=int, default=100, help="starts timed for one small conversion")
    a = p.parse_args()

    if not os.access(TIME, os.X_OK):
        sys.exit("%s is needed to measure peak memory (Debian: apt-get install time)" % TIME)
    kestra = os.path.abspath(a.binary)
    if not os.access(kestra, os.X_OK):
        sys.exit("no binary at %s (build first, or give --binary)" % kestra)
    builds = [("kestra", kestra)]
    if a.before:
        builds.insert(0, ("before", os.path.abspath(a.before)))
    cat, cp, tr_tool = tool("cat"), tool("cp"), tool("tr")
    os.makedirs(a.workdir, exist_ok=True)
    src = os.path.join(a.workdir, "corpus-%s-%s.ws" % (a.kind, a.size))
    text = os.path.join(a.workdir, "corpus-utf8-%s.txt" % a.size)
    small_dir = os.path.join(a.workdir, "small-%s-x%d" % (a.small_size, a.small_files))
    out = os.path.join(a.workdir, "out")
    out_dir = os.path.join(a.workdir, "small-out")
    make_corpus(src, a.size, a.kind)
    make_corpus(text, a.size, "utf8")
    make_corpus(small_dir, a.small_size, a.kind, a.small_files)
    smalls = sorted(os.path.join(small_dir, f) for f in os.listdir(small_dir) if f.endswith(".ws"))
    one_small = smalls[0]
    size = os.path.getsize(src)
    warm([src, src, text, text] + smalls)
    os.makedirs(out_dir, exist_ok=True)

    rows = []
    for label, binary in builds:
        rows += [
            (label + " to-wordstar", [binary, "to-wordstar", src, out], None, None),
            (label + " from-wordstar", [binary, "from-wordstar", src, out], None, None),
            (label + " from-wordstar S/S/I", [binary, "from-wordstar"] + ALL_S + [src, out], None, None),
            (label + " from-wordstar --utf8", [binary, "from-wordstar", "--utf8", src, out], None, None),
            (label + " --utf8 S/S/I", [binary, "from-wordstar", "--utf8"] + ALL_S + [src, out], None, None),
            (label + " --modern", [binary, "from-wordstar", "--modern", src, out], None, None),
            (label + " --markdown", [binary, "from-wordstar", "--markdown", src, out], None, None),
        ]
    rows += [
        ("cat IN > OUT", [cat, src], None, out),
        ("tr bit 7 < IN > OUT", [tr_tool, "\\200-\\377", "\\000-\\177"], src, out),
    ]
    # The goals' other rows, timed in the same rounds.
    extra = []
    for label, binary in builds:
        extra += [
            (label + " to-wordstar --lf --utf8", [binary, "to-wordstar", "--lf", "--utf8", text, out], None, None),
            (label + " to-wordstar --lf", [binary, "to-wordstar", "--lf", text, out], None, None),
            (label + " -t, %d files" % len(smalls), [binary, "to-wordstar", "-t", out_dir] + smalls, None, None),
            (label + " one small file",
             (lambda b=binary: (spawn_many([b, "to-wordstar", one_small, out], a.starts, remove=out), 0)),
             None, None),
        ]
    extra += [
        ("cp, %d files" % len(smalls), [cp, "--"] + smalls + [out_dir], None, None),
        ("cat of one small file", (lambda: (spawn_many([cat, one_small], a.starts, stdout=out), 0)), None, None),
    ]
    times, peaks = rounds_of(a.runs, rows + extra, remove=[out, out_dir])

    tr, cat_row = "tr bit 7 < IN > OUT", "cat IN > OUT"
    print()
    print("%s corpus, %.1f MiB, warm cache, %d rounds, %d cores" %
          (a.kind, size / (1 << 20), a.runs, cores()))
    print("%-30s %9s %8s %8s %8s %9s  %s" % ("", "MB/s", "best s", "/ tr", "/ cat", "peak MiB", "goal"))
    ok = True
    for name, _, _, _ in rows:
        best = min(times[name])
        over_cat = ratio(times, name, cat_row)
        line = "%-30s %9.0f %8.3f %8.2f %8.2f %9.1f" % (
            name, size / best / 1e6, best, ratio(times, name, tr), over_cat, peaks[name] / 1024)
        if name.startswith("kestra") and name.endswith(TODAY_ROWS):
            over_classic = ratio(times, name, name.split(" ")[0] + " from-wordstar")
            good = over_classic <= 2.0 and peaks[name] < 16 * 1024
            ok &= good
            line += "  " + ("met" if good else "MISSED") + " (%.2f / classic)" % over_classic
        elif name.startswith("kestra"):
            good = over_cat <= 1.5 and peaks[name] < 16 * 1024
            ok &= good
            line += "  " + ("met" if good else "MISSED")
        print(line)
    print()
    print("%-40s %8s %9s" % ("the other rows", "best s", "peak MiB"))
    for name, _, _, _ in extra:
        print("%-40s %8.4f %9.1f" % (name, min(times[name]), peaks[name] / 1024))

    job_peaks = {}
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
        print("%-30s %9s %9s %9s %9s %9s  %s" % ("", "1 job s", "%d jobs s" % n, "speed-up", "MB/s", "peak MiB", "goal"))
        commands = (("to-wordstar", ["to-wordstar"]),
                    ("from-wordstar", ["from-wordstar"]),
                    ("from-wordstar S/S/I", ["from-wordstar"] + ALL_S),
                    ("from-wordstar --utf8", ["from-wordstar", "--utf8"]))
        runs = []
        for label, binary in builds:
            for name, command in commands:
                base = [binary] + command + ["--output-dir", outdir]
                runs.append((label + " " + name + " 1", base + ["--jobs", "1"] + files, None, None))
                runs.append((label + " " + name + " n", base + ["--jobs", str(n)] + files, None, None))
        jobs, job_peaks = rounds_of(a.runs, runs, remove=[outdir])
        for label, _ in builds:
            for name, _ in commands:
                key = label + " " + name
                t1, tn = min(jobs[key + " 1"]), min(jobs[key + " n"])
                speedup = median([a1 / an for a1, an in zip(jobs[key + " 1"], jobs[key + " n"])])
                good = speedup >= 0.7 * n
                if label == "kestra":
                    ok &= good
                print("%-30s %9.3f %9.3f %9.2f %9.0f %9.1f  %s" % (
                    key, t1, tn, speedup, total / tn / 1e6, job_peaks[key + " n"] / 1024,
                    "met" if good else "MISSED"))
        shutil.rmtree(outdir)

    print()
    print("%-52s%s %9s" % ("goals, %d rounds" % a.runs, "".join("%9s" % label for label, _ in builds), "goal"))
    goals = []
    for what, name in (("to-wordstar, 256 MiB, time / cat", "to-wordstar"),
                       ("from-wordstar, time / cat", "from-wordstar"),
                       ("from-wordstar -s -d -i, time / cat", "from-wordstar S/S/I")):
        goals.append(goal_line(what.replace("256 MiB", "%.0f MiB" % (size / (1 << 20))),
                               [ratio(times, label + " " + name, cat_row) for label, _ in builds], 1.5))
    goals.append(goal_line("%d files of %s through -t, time / cp" % (len(smalls), a.small_size),
                           [ratio(times, label + " -t, %d files" % len(smalls), "cp, %d files" % len(smalls))
                            for label, _ in builds], 1.5))
    goals.append(goal_line("to-wordstar --utf8 on UTF-8 text, time / without",
                           [ratio(times, label + " to-wordstar --lf --utf8", label + " to-wordstar --lf")
                            for label, _ in builds], 1.25))
    goals.append(goal_line("one %s conversion, time / cat of it" % a.small_size,
                           [ratio(times, label + " one small file", "cat of one small file")
                            for label, _ in builds], 1.3))
    single = ("to-wordstar", "from-wordstar", "from-wordstar S/S/I", "to-wordstar --lf --utf8")
    goals.append(goal_line("peak memory, one job (MiB)",
                           [max(peaks[label + " " + n] for n in single) / 1024 for label, _ in builds], 4.5))
    if job_peaks:
        # One job over many files holds no more than over one: what a file
        # took is given to the next.
        goals.append(goal_line("peak memory, one job over %d files (MiB)" % a.jobs_files,
                               [max(v for k, v in job_peaks.items() if k.startswith(label + " ") and
                                    k.endswith(" 1")) / 1024 for label, _ in builds], 4.5))
        goals.append(goal_line("peak memory, a job per core (MiB)",
                               [max(v for k, v in job_peaks.items() if k.startswith(label + " ") and
                                    k.endswith(" n")) / 1024 for label, _ in builds], 12))
    for line, good in goals:
        ok &= good
        print(line)
    print("%-52s%s" % ("idle wake-ups a second", "   see bench/idle_wakeups.py"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
