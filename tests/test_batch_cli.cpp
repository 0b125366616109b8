// The command line through the built binary: each form, "-" for standard
// input and output, the flags, many files with --output-dir, the files it
// refuses, and bad usage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/neuter_harness.h"
#include "support/temp_dir.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;

// A WordStar line with a code, a soft return, a dot command and a plain line.
const std::string WordStar = "a\x02" "b\x8d\n.pa\r\nc\r\n\x1a";
// Three lines of plain text: a paragraph of two, a blank line, one more.
const std::string Plain = "T1\r\nT2\r\n\r\nT4\r\n\x1a";
// T2 follows T1 without a blank line between them, so T1 now ends in a soft return (8Dh 0Ah). T2
// stands before the blank line and keeps its hard CR LF, as T4 does. The three lines with text
// each gain a space before their line end, and one more CR LF comes before the closing 1Ah.
const std::string PlainAsWordStar = as_closed_file("T1 \x8d\nT2 \r\n\r\nT4 \r\n\r\n\x1a");

// The names directly inside `dir`, without going down into subdirectories. They are sorted because
// directory_iterator gives them in no set order. Tests compare the whole list, so a stray or
// temporary file left behind fails them as surely as a missing output. A `dir` that does not exist
// throws.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// One command line and the exact bytes it has to write. The command comes first in `args`, then
// its flags; the test adds the two paths itself.
struct FlagCase {
  std::vector<std::string> args;  // before INPUT OUTPUT
  std::string input;
  std::string output;  // the whole output file
};

TEST(BatchCli, EachCommandAndFlagWritesTheInteractiveBytes) {
  // WordStar is "a", 02h, "b", a soft return, then ".pa" on its own line. Without flags the 02h is
  // dropped and the soft return becomes CR LF. With --strip-soft-returns "b" joins the next line,
  // giving "ab.pa". With --strip-dot-commands as well, the .pa line still goes, although the line
  // before it is joined on, so what is left is "bc".
  const FlagCase cases[] = {
      {{"to-wordstar"}, Plain, PlainAsWordStar},
      {{"from-wordstar"}, WordStar, as_closed_file("ab\r\n.pa\r\nc\r\n\r\n\x1a\r\n")},
      {{"from-wordstar", "--strip-soft-returns"}, WordStar,
       as_closed_file("ab.pa\r\nc\r\n\r\n\x1a\r\n")},
      {{"from-wordstar", "--strip-dot-commands"}, WordStar,
       as_closed_file("ab\r\nc\r\n\r\n\x1a\r\n")},
      {{"from-wordstar", "--identify-codes"}, WordStar,
       as_closed_file("a<<^B>>b\r\n.pa\r\nc\r\n\r\n\x1a\r\n")},
      {{"from-wordstar", "--identify-codes", "--strip-dot-commands", "--strip-soft-returns"},
       WordStar, as_closed_file("a<<^B>>bc\r\n\r\n\x1a\r\n")},
  };
  for (const FlagCase& k : cases) {
    // A new directory for each case, so that the listing at the end of the loop can be exactly
    // "in" and "out".
    TempDir dir;
    dir.write_file("in", k.input);
    std::vector<std::string> args = k.args;
    args.push_back(dir / "in");
    args.push_back(dir / "out");
    const BatchResult r = run_kestra(args);
    EXPECT_EQ(r.status, 0) << args[0] << " " << r.err;
    EXPECT_EQ(r.err, "");  // and no progress bar: standard error is no terminal
    EXPECT_EQ(dir.read_file("out"), k.output) << testing::PrintToString(k.args);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in", "out"}));
  }
}

// Each pair of spellings converts the same input into two files, which must be equal. The right
// bytes are not written down here; the test before this one holds those for the long flags.
TEST(BatchCli, ShortFlagsWriteWhatTheLongFlagsWrite) {
  const struct {
    // Flags only: the command is put in front and the paths behind in the loop. The last two cases
    // also show letters sharing one dash, and -j1 with its number attached.
    std::vector<std::string> shorter, longer;
  } cases[] = {
      {{"-s"}, {"--strip-soft-returns"}},
      {{"-d"}, {"--strip-dot-commands"}},
      {{"-i"}, {"--identify-codes"}},
      {{"-u"}, {"--unix"}},
      {{"-sdi"}, {"--strip-soft-returns", "--strip-dot-commands", "--identify-codes"}},
      {{"-qsdiu", "-j1"}, {"--quiet", "--strip-soft-returns", "--strip-dot-commands",
                          "--identify-codes", "--unix", "--jobs=1"}},
  };
  TempDir dir;
  dir.write_file("in", WordStar);
  for (const auto& k : cases) {
    std::vector<std::string> shorter = k.shorter, longer = k.longer;
    shorter.insert(shorter.begin(), "from-wordstar");
    longer.insert(longer.begin(), "from-wordstar");
    shorter.insert(shorter.end(), {dir / "in", dir / "short"});
    longer.insert(longer.end(), {dir / "in", dir / "long"});
    const BatchResult s = run_kestra(shorter), l = run_kestra(longer);
    // "short" and "long" stay from one case to the next. Two runs that both failed would leave the
    // equal files of the case before, so the statuses have to be checked as well as the bytes.
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(dir.read_file("short"), dir.read_file("long")) << testing::PrintToString(k.shorter);
  }
}

// A command is a filter: INPUT and OUTPUT left out are standard input and
// output, and -o names the output; each writes what "- -" writes.
TEST(BatchCli, LeftOutPathsAreTheStandardStreams) {
  TempDir dir;
  dir.write_file("a.ws", WordStar);
  dir.write_file("a.txt", Plain);
  // "named" is written again by each case. from-wordstar does not replace a WordStar document
  // without --force, so its cases stand before those of to-wordstar, which leave WordStar text in
  // that file.
  const struct {
    std::vector<std::string> args;
    // Where the command names its INPUT, this is the other file on purpose: with a.ws named, a.txt
    // is on standard input. A run that read the stream instead of the named file would then write
    // different bytes.
    std::string input;                // the file on standard input
    std::vector<std::string> dashes;  // the same with "- -"
  } cases[] = {
      {{"from-wordstar"}, "a.ws", {"from-wordstar", "-", "-"}},
      {{"from-wordstar", "-sd"}, "a.ws", {"from-wordstar", "-sd", "-", "-"}},
      {{"from-wordstar", "-"}, "a.ws", {"from-wordstar", "-", "-"}},
      {{"from-wordstar", dir / "a.ws"}, "a.txt", {"from-wordstar", dir / "a.ws", "-"}},
      {{"to-wordstar"}, "a.txt", {"to-wordstar", "-", "-"}},
      {{"to-wordstar", dir / "a.txt"}, "a.ws", {"to-wordstar", dir / "a.txt", "-"}},
  };
  for (const auto& k : cases) {
    const BatchResult want = run_kestra(k.dashes, from_file(dir / k.input));
    ASSERT_EQ(want.status, 0) << want.err;
    // Two empty results would also be equal, so the reference has to hold something before it is
    // worth comparing with.
    EXPECT_FALSE(want.out.empty());
    const BatchResult got = run_kestra(k.args, from_file(dir / k.input));
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out) << testing::PrintToString(k.args);
    // -o FILE: the same bytes in that file.
    std::vector<std::string> named = k.args;
    // Placed straight after the command, ahead of the case's own flags and paths: "from-wordstar
    // -sd" becomes "from-wordstar -o .../named -sd".
    named.insert(named.begin() + 1, {"-o", dir / "named"});
    const BatchResult to_named = run_kestra(named, from_file(dir / k.input));
    EXPECT_EQ(to_named.status, 0) << to_named.err;
    EXPECT_EQ(to_named.out, "");
    EXPECT_EQ(dir.read_file("named"), want.out) << testing::PrintToString(named);
  }
}

TEST(BatchCli, FlagsMayFollowThePathsAndDoubleDashEndsThem) {
  // The runs with "--" work inside the directory because the names must begin with a dash as
  // typed. The last run gives the same file by its full path, which begins with a slash, and so
  // needs no "--".
  TempDir dir;
  dir.write_file("-x", WordStar);
  const BatchResult r = run_kestra({"from-wordstar", "--", "-x", "-y", "--identify-codes"},
                                   in_directory(dir.path()));
  EXPECT_EQ(r.status, 2) << "after --, --identify-codes is a third path";
  const BatchResult ok =
      run_kestra({"from-wordstar", "--identify-codes", "--", "-x", "-y"}, in_directory(dir.path()));
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(dir.read_file("-y"), as_closed_file("a<<^B>>b\r\n.pa\r\nc\r\n\r\n\x1a\r\n"));
  const BatchResult late = run_kestra({"from-wordstar", dir / "-x", dir / "z", "--identify-codes"});
  EXPECT_EQ(late.status, 0) << late.err;
  EXPECT_EQ(dir.read_file("z"), dir.read_file("-y"));
}

TEST(BatchCli, DashIsStandardInputAndOutput) {
  TempDir dir;
  dir.write_file("in.txt", Plain);
  // From a pipe to standard output.
  BatchResult r = run_kestra({"to-wordstar", "-", "-"}, from_pipe(Plain));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, PlainAsWordStar);
  // From a file on standard input to a named file.
  r = run_kestra({"to-wordstar", "-", dir / "a.ws"}, from_file(dir / "in.txt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("a.ws"), PlainAsWordStar);
  // From a named file to standard output.
  r = run_kestra({"to-wordstar", dir / "in.txt", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, PlainAsWordStar);
  // A pipe bigger than a block, in both directions.
  std::string big;
  while (big.size() < 1'000'000) big += "Line of a paragraph in a file from a pipe\r\n";
  // A million bytes are far more than a Linux pipe holds at once (64 KiB by default), so the input
  // arrives in pieces. The second run takes the same text from a file and writes to standard
  // output; equal results show that the way in and the way out do not change the bytes.
  r = run_kestra({"to-wordstar", "-", dir / "big.ws"}, from_pipe(big));
  ASSERT_EQ(r.status, 0) << r.err;
  dir.write_file("big.txt", big);
  r = run_kestra({"to-wordstar", dir / "big.txt", "-"});
  EXPECT_EQ(r.out, dir.read_file("big.ws"));
}

TEST(BatchCli, OutputDirConvertsEveryFileAndNamesEachOneThatFails) {
  TempDir dir;
  dir.write_file("a.ws", WordStar);
  dir.write_file("sub/b.ws", "x\x8d\ny\r\n\x1a");
  dir.write_file("c.ws", "");
  fs::create_directory(dir.path() / "folder.ws");
  fs::create_directory(dir.path() / "out");
  // Opening a FIFO to read normally waits for a writer, and none ever comes here. A run that
  // opened it like an ordinary file would hang instead of failing.
  ASSERT_EQ(::mkfifo((dir / "pipe.ws").c_str(), 0600), 0);
  // One worker and several must give the same files, the same messages and the same status.
  for (const char* jobs : {"1", "4"}) {
    // Emptied for each round, so that outputs of the run with one job cannot pass for those of the
    // run with four.
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    const BatchResult r =
        run_kestra({"from-wordstar", "--jobs", jobs, "--output-dir", dir / "out", dir / "a.ws",
                    dir / "missing.ws", dir / "sub/b.ws", dir / "folder.ws", dir / "pipe.ws",
                    dir / "c.ws"});
    EXPECT_EQ(r.status, 1);
    // One line for each file that failed, in whatever order they finished.
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(r.err.substr(at, end - at));
    // The lines share the same start up to the file name, so sorting puts them in the order
    // folder, missing, pipe.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"kestra: " + dir / "folder.ws" + ": Is a directory",
                                        "kestra: " + dir / "missing.ws" + ": No such file or directory",
                                        "kestra: " + dir / "pipe.ws" + ": not an ordinary file"}))
        << r.err;
    // The others are converted, and nothing else is left in the directory.
    EXPECT_EQ(names_in(dir.path() / "out"), (std::vector<std::string>{"a.ws", "b.ws", "c.ws"}));
    EXPECT_EQ(dir.read_file("out/a.ws"), as_closed_file("ab\r\n.pa\r\nc\r\n\r\n\x1a\r\n"));
    // The input was sub/b.ws: a file named on its own gives only its last name to the output, not
    // its directory.
    EXPECT_EQ(dir.read_file("out/b.ws"), as_closed_file("x\r\ny\r\n\r\n\x1a\r\n"));
    // An empty input is no failure: it gives a line end, the 1Ah and another line end.
    EXPECT_EQ(dir.read_file("out/c.ws"), as_closed_file("\r\n\x1a\r\n"));
  }
}

// "f7.txt", built by appending: g++ 12 takes "f" + std::to_string(i) for
// an overlapping copy (-Wrestrict) when it inlines it.
std::string numbered_name(int i) {
  std::string name = "f";
  name += std::to_string(i);
  name += ".txt";
  return name;
}

TEST(BatchCli, ManyFilesInParallelGiveWhatOneAtATimeGives) {
  TempDir dir;
  std::vector<std::string> args = {"to-wordstar", "--output-dir", dir / "one"};
  for (int i = 0; i < 40; ++i) {
    std::string text;
    for (int line = 0; line < 200 + 37 * i; ++line)
      text += "line " + std::to_string(line) + (line % 7 == 0 ? "\r\n\r\n" : "\r\n");
    const std::string name = numbered_name(i);
    dir.write_file("in/" + name, text);
    args.push_back(dir / ("in/" + name));
  }
  fs::create_directory(dir.path() / "one");
  fs::create_directory(dir.path() / "many");
  std::vector<std::string> one = args;
  one.insert(one.begin() + 1, {"--jobs", "1"});
  std::vector<std::string> many = args;
  // Index 2 is the directory only while the command and --output-dir are all that stand before it.
  // This has to come before the insertion below, which moves it to index 3.
  many[2] = dir / "many";
  many.insert(many.begin() + 1, "--jobs=8");
  ASSERT_EQ(run_kestra(one).status, 0);
  ASSERT_EQ(run_kestra(many).status, 0);
  for (int i = 0; i < 40; ++i) {
    const std::string name = numbered_name(i);
    EXPECT_EQ(dir.read_file("many/" + name), dir.read_file("one/" + name)) << name;
  }
}

TEST(BatchCli, AnOutputThatWouldReplaceAnInputIsRefused) {
  TempDir dir;
  dir.write_file("a.ws", WordStar);
  dir.write_file("sub/a.ws", WordStar);
  ASSERT_EQ(::link((dir / "a.ws").c_str(), (dir / "hard.ws").c_str()), 0);
  fs::create_symlink(dir / "a.ws", dir.path() / "soft.ws");
  struct Case {
    std::vector<std::string> args;
    std::string refused;  // the name in the message
  };
  const Case cases[] = {
      {{"from-wordstar", dir / "a.ws", dir / "a.ws"}, dir / "a.ws"},
      {{"from-wordstar", dir / "a.ws", dir / "./a.ws"}, dir / "./a.ws"},
      {{"from-wordstar", dir / "a.ws", dir / "hard.ws"}, dir / "hard.ws"},
      {{"from-wordstar", dir / "a.ws", dir / "soft.ws"}, dir / "soft.ws"},
      {{"from-wordstar", dir / "soft.ws", dir / "a.ws"}, dir / "a.ws"},
      {{"from-wordstar", "--output-dir", dir.path(), dir / "sub/a.ws", dir / "hard.ws"},
       dir / "hard.ws"},
  };
  for (const Case& k : cases) {
    const BatchResult r = run_kestra(k.args);
    EXPECT_EQ(r.status, 1) << k.refused;
    // Searched for, not compared whole, because the --output-dir case can give a second line:
    // sub/a.ws would be written to a.ws, which is the input hard.ws under its other name.
    EXPECT_NE(r.err.find("kestra: " + k.refused + ": is one of the inputs\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read_file("a.ws"), WordStar);
    // An output put in place by a rename would leave an ordinary file where the link was, with
    // a.ws itself unchanged, so the link is checked too.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "soft.ws"));
  }
  // Standard output that is the input file itself.
  const BatchResult r = run_kestra({"from-wordstar", dir / "a.ws", "-"},
                                   to_file(dir / "a.ws"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestra: standard output: is one of the inputs\n");
  // This also relies on to_file opening a.ws without emptying it, unlike ">" in a shell.
  EXPECT_EQ(dir.read_file("a.ws"), WordStar);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"a.ws", "hard.ws", "soft.ws", "sub"}));
}

TEST(BatchCli, TwoInputsOfOneNameGiveTheNameToTheFirst) {
  TempDir dir;
  dir.write_file("x/a.ws", "first\r\n\x1a");
  dir.write_file("y/a.ws", "second\r\n\x1a");
  fs::create_directory(dir.path() / "out");
  const BatchResult r =
      run_kestra({"from-wordstar", "--output-dir", dir / "out", dir / "x/a.ws", dir / "y/a.ws"});
  // The second file counts as failed, although the run could convert the first. Which one is first
  // goes by the order of the arguments, not by which worker is ready sooner.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestra: " + dir / "y/a.ws" + ": not converted, " + dir / "out/a.ws" +
                       " is already the output of " + dir / "x/a.ws" + "\n");
  EXPECT_EQ(dir.read_file("out/a.ws"), as_closed_file("first\r\n\r\n\x1a\r\n"));
}

TEST(BatchCli, OutputsThatAreNoOrdinaryFilesAreRefused) {
  TempDir dir;
  dir.write_file("a.txt", Plain);
  fs::create_directory(dir.path() / "folder");
  // Writing through this link would create "nowhere". The later case nowhere/a.ws needs that name
  // to be absent, and the listing after the loop shows that it still is.
  fs::create_symlink(dir / "nowhere", dir.path() / "dangling");
  const struct {
    std::string output;
    const char* cause;
  } cases[] = {
      {dir / "folder", "Is a directory"},
      {"/dev/null", "not an ordinary file"},
      {dir / "dangling", "a symbolic link that leads nowhere"},
      {dir / "folder/", "Is a directory"},
      {dir / "nowhere/a.ws", "No such file or directory"},
      {dir / "a.txt/a.ws", "Not a directory"},
  };
  for (const auto& k : cases) {
    const BatchResult r = run_kestra({"to-wordstar", dir / "a.txt", k.output});
    EXPECT_EQ(r.status, 1) << k.output;
    // The message repeats the output as it was given, so "folder/" keeps its slash.
    EXPECT_EQ(r.err, "kestra: " + k.output + ": " + k.cause + "\n");
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.txt", "dangling", "folder"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

TEST(BatchCli, AFailedWriteToStandardOutputIsReported) {
  TempDir dir;
  dir.write_file("a.txt", Plain);
  // /dev/full takes an open but fails writes with "No space left on device". As standard output it
  // is accepted, while a device named as OUTPUT is refused. The result is only a few bytes, so a
  // run that buffers them may meet the error no sooner than its last flush.
  const BatchResult r = run_kestra({"to-wordstar", dir / "a.txt", "-"}, to_file("/dev/full"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestra: standard output: No space left on device\n");
}

// Started without standard error, the run must not give its number to an
// output: the messages about the missing files would be written into
// another file's text.
TEST(BatchCli, WithoutStandardErrorNoMessageGoesIntoAFile) {
  // A newly opened file gets the lowest free descriptor. With 2 closed that can be an output, and
  // whatever is then written to standard error lands in it.
  TempDir dir;
  std::vector<std::string> args = {"to-wordstar", "--jobs", "8", "--output-dir", dir / "out"};
  for (int i = 0; i < 90; ++i) {
    const std::string name = numbered_name(i);
    // Files 0, 3, 6 and so on are never written: 30 of the 90 inputs are missing, spread among the
    // good ones, so that messages are due while other workers have outputs open.
    if (i % 3 == 0) {
      args.push_back(dir / ("in/missing-" + name));
      continue;
    }
    std::string text;
    for (int line = 0; line < 50 + i; ++line) text += "line " + std::to_string(line) + "\r\n";
    dir.write_file("in/" + name, text);
    args.push_back(dir / ("in/" + name));
  }
  fs::create_directory(dir.path() / "want");
  std::vector<std::string> want = args;
  // Index 4 is the directory, after the command, --jobs, its number and --output-dir. Changing the
  // start of `args` means changing this too.
  want[4] = dir / "want";
  const BatchResult reference = run_kestra(want);
  // The reference run has standard error and must really report the missing files; otherwise the
  // runs below would have no message that could go astray.
  ASSERT_EQ(reference.status, 1);
  ASSERT_NE(reference.err.find("missing-f0.txt: No such file or directory\n"), std::string::npos)
      << reference.err;
  // Which file takes the number depends on how the workers meet: a few
  // runs.
  for (int run = 0; run < 10; ++run) {
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    const BatchResult r = run_kestra(args, without({2}));
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(names_in(dir.path() / "out"), names_in(dir.path() / "want"));
    for (const std::string& name : names_in(dir.path() / "want"))
      ASSERT_EQ(dir.read_file("out/" + name), dir.read_file("want/" + name)) << name;
  }
}

// "-" for a standard stream the run was started without is an error, never
// a run that converts nothing or throws the output away.
TEST(BatchCli, DashForAClosedStandardStreamIsAnError) {
  TempDir dir;
  dir.write_file("a.txt", Plain);
  const struct {
    std::vector<std::string> args;
    // The descriptor to start without: 0 for standard input, 1 for standard output. The cases keep
    // 2 open, so the message can be read.
    int closed;
    const char* err;
  } cases[] = {
      {{"to-wordstar", dir / "a.txt", "-"}, 1, "kestra: standard output: Bad file descriptor\n"},
      {{"to-wordstar", "-", dir / "b.ws"}, 0, "kestra: standard input: Bad file descriptor\n"},
      {{"from-wordstar", "-", "-"}, 0, "kestra: standard input: Bad file descriptor\n"},
      {{"--help"}, 1, "kestra: standard output: Bad file descriptor\n"},
      {{"from-wordstar", "--dry-run", dir / "a.txt", dir / "b.ws"}, 1,
       "kestra: standard output: Bad file descriptor\n"},
  };
  for (const auto& k : cases) {
    const BatchResult r = run_kestra(k.args, without({k.closed}));
    EXPECT_EQ(r.status, 1) << k.err;
    EXPECT_EQ(r.err, k.err);
    // b.ws must not appear, not even empty: the closed stream has to be noticed before an output
    // is left behind.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.txt"});
  }
  // A closed stream that the command does not name is no one's business.
  const BatchResult r = run_kestra({"to-wordstar", dir / "a.txt", dir / "b.ws"}, without({0, 1}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("b.ws"), PlainAsWordStar);
}

// An input the user may not read is no write-protected disk.
TEST(BatchCli, AnInputThatMayNotBeReadIsAnAccessError) {
  // Permission bits do not stop root from reading, so the command has to run as someone else, and
  // only root can switch to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  constexpr unsigned Nobody = 65534;
  TempDir dir;
  dir.write_file("open/secret.txt", Plain);
  dir.write_file("closed/hidden.txt", Plain);
  // The way down to the inputs must be open to Nobody, or both cases would fail at this directory
  // and not at the place each is meant to test.
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.path() / "open", fs::perms::all);
  // The two inputs are barred in different ways. This file can be found but not opened; hidden.txt
  // cannot even be reached, because its directory is closed to others, whatever its own
  // permissions are. Both must give the same message.
  fs::permissions(dir.path() / "open/secret.txt", fs::perms::none);
  fs::permissions(dir.path() / "closed", fs::perms::owner_all);
  for (const std::string& input : {dir / "open/secret.txt", dir / "closed/hidden.txt"}) {
    const BatchResult r = run_kestra({"to-wordstar", input, "-"}, as_user(Nobody));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestra: " + input + ": Permission denied\n");
    EXPECT_EQ(r.out, "");
  }
}

// -t DIR makes DIR and the directories above it, as mkdir -p does; one
// that cannot be made converts nothing.
TEST(BatchCli, AMissingOutputDirectoryIsMadeWithItsParents) {
  TempDir dir;
  dir.write_file("a.txt", Plain);
  const BatchResult r = run_kestra({"to-wordstar", "-t", dir / "new/deeper/out", dir / "a.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read_file("new/deeper/out/a.txt"), PlainAsWordStar);
  EXPECT_EQ(names_in(dir.path() / "new/deeper/out"), std::vector<std::string>{"a.txt"});

  // An ordinary file stands where a directory is wanted, first as the output directory itself and
  // then as its parent. mkdir alone would say "File exists" for the first, but the run has to name
  // the real trouble for both.
  dir.write_file("file", "in the way");
  const struct {
    std::string output_dir;
    const char* cause;
  } cases[] = {
      {dir / "file", "Not a directory"},
      {dir / "file/out", "Not a directory"},
  };
  for (const auto& k : cases) {
    const BatchResult failed = run_kestra({"to-wordstar", "-t", k.output_dir, dir / "a.txt"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "kestra: " + k.output_dir + ": " + k.cause + "\n");
  }
  EXPECT_EQ(dir.read_file("file"), "in the way");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.txt", "file", "new"}));
}

TEST(BatchCli, BadUsageIsStatusTwoWithAUsageLine) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  // Each wrong line gives its own problem text. An unknown letter is named with the group it was
  // typed in ("-z" in "-sdz"), a misplaced short flag with its long name, and a shortened long
  // name such as --strip is not accepted for the full one.
  const Case cases[] = {
      {{"convert", "a", "b"}, "unknown command 'convert'"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"to-wordstar", "-o", "a", "b", "c"},
       "-o FILE is the one OUTPUT: give at most one INPUT with it (not 'c')"},
      {{"to-wordstar", "-r", "a"},
       "-r (--recursive) needs --output-dir DIR to mirror the directories in"},
      {{"to-wordstar", "a", "b", "c"},
       "more than one INPUT and OUTPUT ('c'); for many files use --output-dir DIR"},
      {{"to-wordstar", "--unix", "a", "b"}, "--unix is an option of from-wordstar, not of to-wordstar"},
      {{"from-wordstar", "--lf", "a", "b"}, "--lf is an option of to-wordstar, not of from-wordstar"},
      {{"to-wordstar", "--markdown", "a", "b"}, "--markdown is an option of from-wordstar, not of to-wordstar"},
      {{"to-wordstar", "-s", "a", "b"},
       "-s (--strip-soft-returns) is an option of from-wordstar, not of to-wordstar"},
      {{"from-wordstar", "-sdz", "a", "b"}, "unknown option '-z' in '-sdz'"},
      {{"to-wordstar", "--strip-soft-returns", "a", "b"},
       "--strip-soft-returns is an option of from-wordstar, not of to-wordstar"},
      {{"from-wordstar", "--strip", "a", "b"}, "unknown option '--strip'"},
      {{"from-wordstar", "--jobs", "0", "--output-dir", "d", "a"},
       "--jobs wants a whole number from 1 to 1024, not '0'"},
      {{"from-wordstar", "--jobs=many", "--output-dir", "d", "a"},
       "--jobs wants a whole number from 1 to 1024, not 'many'"},
      {{"from-wordstar", "--output-dir", "d", "a", "--jobs"}, "--jobs needs a number"},
      {{"from-wordstar", "a", "--output-dir"}, "--output-dir needs a directory"},
      {{"from-wordstar", "--output-dir", "d"}, "--output-dir needs at least one FILE"},
      {{"from-wordstar", "--output-dir", "d", "--output-dir", "e", "a"}, "--output-dir given twice"},
      {{"from-wordstar", "--output-dir", "d", "a", "-"},
       "standard input (-) has no file name to give its result under --output-dir"},
  };
  // The names in the cases are relative, so the runs happen in an empty directory. Bad usage must
  // be found before anything is made there, such as the output directory "d".
  TempDir dir;
  for (const Case& k : cases) {
    const BatchResult r = run_kestra(k.args, in_directory(dir.path()));
    // Status 2 is kept apart from 1, which the other tests expect when the command line is sound
    // but a file or stream fails.
    EXPECT_EQ(r.status, 2) << k.problem;
    // Only the first line is the problem. The usage text after it is looked for with a line end in
    // front, so it has to start a line of its own.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "kestra: " + k.problem);
    EXPECT_NE(r.err.find("\nusage: kestra to-wordstar"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(BatchCli, HelpIsOnStandardOutput) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"from-wordstar", "--help"}}) {
    const BatchResult r = run_kestra(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("--strip-soft-returns"), std::string::npos);
    EXPECT_NE(r.out.find("--output-dir DIR"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestra::test
