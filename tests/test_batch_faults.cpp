// What a failed conversion leaves: nothing of its own, and the file that was
// there before untouched. Disk faults come from a file system that fails on
// demand (the run in this process); a stop signal goes to the binary.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/write_behind.h"
#include "platform/channels.h"
#include "platform/failure.h"
#include "support/batch_in_process.h"
#include "support/batch_run.h"
#include "support/faulty_fs.h"
#include "support/locked_fs.h"
#include "support/neuter_harness.h"
#include "support/temp_dir.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string text_of(std::size_t size) {
  std::string s;
  while (s.size() < size) s += "A line of some paragraph or other\r\n";
  return s;
}

struct FaultCase {
  const char* what;
  Fault fault;
  const char* blamed;  // "in" or "out"
  const char* message;
};

TEST(BatchFaults, AFailedFileLeavesNothingAndKeepsWhatWasThere) {
  const FaultCase cases[] = {
      // Writes: small.txt needs one, big.txt five; the third is big.txt's second.
      {"disk full", {Call::write, ENOSPC, 2, 1000}, "out", "No space left on device"},
      {"write protected", {Call::write, EROFS, 1}, "out", "Read-only file system"},
      {"media error on read", {Call::read, EIO, 1}, "in", "Input/output error"},
      {"drive gone on read", {Call::read, ENODEV, 2}, "in", "No such device"},
      {"no temporary file", {Call::create, EACCES, 1}, "out", "Permission denied"},
      // Closes: small.txt's output, then its input; the third is big.txt's output.
      {"close fails", {Call::close, EIO, 2}, "out", "Input/output error"},
  };
  for (const FaultCase& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    dir.write_file("small.txt", text_of(100));
    dir.write_file("big.txt", text_of(1'200'000));
    dir.write_file("last.txt", text_of(100));
    dir.write_file("out/big.txt", "what was there");
    FaultyFs fs;
    fs.inject(k.fault);
    const InProcess r = run_on(fs, {"to-wordstar", "--jobs", "1", "--output-dir", dir / "out",
                                    dir / "small.txt", dir / "big.txt", dir / "last.txt"});
    EXPECT_EQ(r.status, 1);
    const std::string blamed = std::string(k.blamed) == "in" ? dir / "big.txt" : dir / "out/big.txt";
    EXPECT_EQ(r.err, "kestra: " + blamed + ": " + k.message + "\n");
    EXPECT_EQ(names_in(dir.path() / "out"),
              (std::vector<std::string>{"big.txt", "last.txt", "small.txt"}));
    EXPECT_EQ(dir.read_file("out/big.txt"), "what was there");
    EXPECT_EQ(dir.read_file("out/last.txt"), dir.read_file("out/small.txt"));
  }
}

TEST(BatchFaults, TheTwoPathFormKeepsAnExistingOutputToo) {
  TempDir dir;
  dir.write_file("in.txt", text_of(600'000));
  dir.write_file("out.ws", "what was there");
  FaultyFs fs;
  fs.capacity = 300'000;
  const InProcess r = run_on(fs, {"to-wordstar", dir / "in.txt", dir / "out.ws"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestra: " + dir / "out.ws" + ": No space left on device\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.ws"}));
  EXPECT_EQ(dir.read_file("out.ws"), "what was there");
}

// "{in}", "{out}" and "{tmp}" in `text` as the paths in `dir`.
std::string placed(std::string text, const TempDir& dir) {
  for (const char* name : {"in", "out", "tmp"}) {
    const std::string token = std::string("{") + name + "}";
    const std::string path = dir / (std::string(name) == "out" ? "out.ws" : name);
    for (std::size_t at; (at = text.find(token)) != std::string::npos;)
      text.replace(at, token.size(), path);
  }
  return text;
}

struct StepCase {
  const char* what;
  std::vector<std::string> args;  // with {in}, {out}
  std::optional<Fault> fault;
  std::optional<std::uint64_t> capacity;
  Given given;                      // {in} and {tmp} in its paths
  const char* message;              // with {out}, {tmp}
};

// The steps of the command line's own: the rename that gives a result its
// name, the spool of --utf8, standard input. Each failure is named, and
// leaves nothing behind and the old output as it was.
TEST(BatchFaults, EachStepOfTheCommandLineFailsCleanly) {
  const StepCase cases[] = {
      {"rename refused", {"to-wordstar", "{in}", "{out}"}, Fault{Call::rename, EACCES}, {}, {},
       "kestra: {out}: Permission denied\n"},
      {"a directory took the name", {"to-wordstar", "{in}", "{out}"}, Fault{Call::rename, EISDIR},
       {}, {}, "kestra: {out}: Is a directory\n"},
      // --utf8 spools what goes to standard output, which cannot be taken
      // back, until the input is known to be good.
      {"spool full", {"to-wordstar", "--utf8", "{in}", "-"}, {}, 100'000,
       Given{"/dev/null", O_RDONLY, "{tmp}"}, "kestra: {tmp}: No space left on device\n"},
      {"no spool file", {"to-wordstar", "--utf8", "{in}", "-"},
       Fault{Call::create_unnamed, EMFILE}, {}, Given{"/dev/null", O_RDONLY, "{tmp}"},
       "kestra: {tmp}: Too many open files\n"},
      {"TMPDIR missing", {"to-wordstar", "--utf8", "{in}", "-"}, {}, {},
       Given{"/dev/null", O_RDONLY, "{tmp}/gone"}, "kestra: {tmp}/gone: No such file or directory\n"},
      {"standard input unreadable", {"to-wordstar", "-", "{out}"}, Fault{Call::read, EIO, 1}, {},
       Given{"{in}"}, "kestra: standard input: Input/output error\n"},
      {"standard input open for writing only", {"from-wordstar", "-", "{out}"}, {}, {},
       Given{"{in}", O_WRONLY}, "kestra: standard input: Bad file descriptor\n"},
  };
  for (const StepCase& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    dir.write_file("in", text_of(600'000));
    dir.write_file("out.ws", "what was there");
    std::filesystem::create_directory(dir.path() / "tmp");
    FaultyFs fs;
    if (k.fault) fs.inject(*k.fault);
    fs.capacity = k.capacity;
    std::vector<std::string> args;
    for (const std::string& a : k.args) args.push_back(placed(a, dir));
    Given given = k.given;
    given.input = placed(given.input, dir);
    given.spool_directory = placed(given.spool_directory, dir);
    const InProcess r = run_on(fs, args, given);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, placed(k.message, dir));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in", "out.ws", "tmp"}));
    EXPECT_EQ(names_in(dir.path() / "tmp"), std::vector<std::string>{});
    EXPECT_EQ(dir.read_file("out.ws"), "what was there");
  }
}

struct ArchiveCase {
  const char* what;
  std::vector<std::string> flags;  // before -t DIR and the inputs
  Fault fault;
  int status;
  std::vector<std::string> lines;  // of standard error, sorted, with {out}
  std::vector<std::string> outputs;  // in {out}/arch, sorted
};

// The steps of a run over a tree: the directories it makes, the date it
// gives, the name -n keeps. Each failure is named with its cause, leaves
// no temporary file, and keeps what was there.
TEST(BatchFaults, EachStepOfAnArchiveFailsCleanly) {
  const ArchiveCase cases[] = {
      {"the output directory cannot be made", {"-r"}, {Call::make_directory, EACCES}, 1,
       {"kestra: {out}: Permission denied"}, {}},
      {"a mirrored directory cannot be made", {"-r", "-j1"}, {Call::make_directory, ENOSPC, 1, 0, 2},
       1,
       {"kestra: {out}/arch/A.WS: No space left on device",
        "kestra: {out}/arch/B.WS: No space left on device"},
       {}},
      {"no date for the result", {"-r", "-p", "-j1"}, {Call::set_modified, EPERM, 1}, 1,
       {"kestra: {out}/arch/B.WS: Operation not permitted"}, {"A.WS", "B.WS"}},
      {"a file takes the name meanwhile", {"-r", "-n", "-j1"}, {Call::rename_new, EEXIST}, 0,
       {"kestra: {out}/arch/A.WS: kept, it exists"}, {"B.WS"}},
  };
  for (const ArchiveCase& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    dir.write_file("arch/A.WS", "A\r\n\x1a");
    dir.write_file("arch/B.WS", "B\r\n\x1a");
    const bool kept_b = std::find(k.outputs.begin(), k.outputs.end(), "B.WS") != k.outputs.end() &&
                        k.status != 0;
    if (kept_b) dir.write_file("out/arch/B.WS", "what was there");
    FaultyFs fs;
    fs.inject(k.fault);
    std::vector<std::string> args = {"from-wordstar"};
    args.insert(args.end(), k.flags.begin(), k.flags.end());
    args.insert(args.end(), {"-t", dir / "out", dir / "arch"});
    const InProcess r = run_on(fs, args);
    EXPECT_EQ(r.status, k.status);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(r.err.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> want;
    for (std::string line : k.lines) {
      line.replace(line.find("{out}"), 5, dir / "out");
      want.push_back(line);
    }
    EXPECT_EQ(lines, want);
    if (k.outputs.empty()) {
      EXPECT_FALSE(dir.exists("out/arch/A.WS"));
      continue;
    }
    EXPECT_EQ(names_in(dir.path() / "out/arch"), k.outputs);
    if (kept_b) {
      EXPECT_EQ(dir.read_file("out/arch/B.WS"), "what was there");
    }
  }
}

// --help on a standard output that fails to take it or to close.
TEST(BatchFaults, HelpThatDoesNotReachStandardOutputIsAFailure) {
  const struct {
    Fault fault;
    const char* message;
  } cases[] = {
      {{Call::adopt_standard, EBADF}, "kestra: standard output: Bad file descriptor\n"},
      {{Call::write, ENOSPC, 0, 100}, "kestra: standard output: No space left on device\n"},
      {{Call::write, EIO}, "kestra: standard output: Input/output error\n"},
      {{Call::close, EIO}, "kestra: standard output: Input/output error\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    FaultyFs fs;
    fs.inject(k.fault);
    const InProcess r = run_on(fs, {"--help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, k.message);
  }
}

// Writing behind the conversion leaves what writing in place leaves when a
// write fails: the whole records before the failure, and the same failure.
TEST(BatchFaults, WritingBehindLeavesWhatWritingInPlaceLeaves) {
  for (const int failing_write : {0, 2, 5}) {
    std::string kept[2];
    int codes[2] = {0, 0};
    for (const bool behind : {false, true}) {
      TempDir dir;
      FaultyFs faulty;
      faulty.inject({Call::write, ENOSPC, failing_write, 200});
      LockedFs fs(faulty);
      WriteBehind writer;
      std::unique_ptr<HostFile> file;
      ASSERT_EQ(fs.create(dir / "out", file), 0);
      if (behind) file = writer.wrap(std::move(file));
      try {
        OutputStream out(std::move(file), 3 * RecordSize);
        for (int i = 0; i < 100; ++i) out.write_line("line " + std::to_string(i) + " of some text");
        out.close();
      } catch (const Failure& f) {
        codes[behind] = f.code();
      }
      kept[behind] = dir.read_file("out");
    }
    SCOPED_TRACE(failing_write);
    EXPECT_EQ(codes[0], error::DiskFull);
    EXPECT_EQ(codes[1], codes[0]);
    EXPECT_EQ(kept[1], kept[0]);
    EXPECT_EQ(kept[0].size() % RecordSize, 0u);
  }
}

// The binary converting from a pipe that stays open, stopped by a signal
// while its output is half written.
TEST(BatchFaults, AStopSignalLeavesNoTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    dir.write_file("out/kept.ws", "what was there");
    BackgroundOptions fed;
    fed.input_pipe = true;
    fed.error_file = "/dev/null";
    const Background run = start_kestra({"to-wordstar", "-", dir / "out/kept.ws"}, fed);
    // More than a block, so the temporary file holds some of it.
    const std::string part = text_of(1'000'000);
    ASSERT_EQ(::write(run.feed, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    const auto temporary_files = [&] {
      return names_in(dir.path() / "out").size() - 1;
    };
    for (int i = 0; i < 500 && temporary_files() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(temporary_files(), 1u) << "the conversion should be under way";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(::kill(run.pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
    ::close(run.feed);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(names_in(dir.path() / "out"), (std::vector<std::string>{"kept.ws"}));
    EXPECT_EQ(dir.read_file("out/kept.ws"), "what was there");
  }
}

// Many workers, one SIGTERM at a moment chosen at random: every worker is
// stopped before it makes or names another file, and what stays in the
// output directory is only outputs that were complete, with nothing said
// about files that never failed.
TEST(BatchFaults, AStopSignalAmongManyWorkersLeavesOnlyCompleteOutputs) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 200; ++i) {
    // Appended, not "f" + ...: g++ 12 takes that for an overlapping copy.
    std::string name = "f";
    name += std::to_string(i);
    name += ".txt";
    dir.write_file("in/" + name, text_of(2'000 + 700 * (i % 13)));
    inputs.push_back(dir / ("in/" + name));
  }
  std::vector<std::string> args = {"to-wordstar", "--quiet", "--jobs", "8", "--output-dir",
                                   dir / "want"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  std::filesystem::create_directory(dir.path() / "want");
  BackgroundOptions quiet;
  quiet.error_file = dir / "err";
  ASSERT_EQ(::waitpid(start_kestra(args, quiet).pid, nullptr, 0) > 0, true);
  ASSERT_EQ(names_in(dir.path() / "want").size(), 200u);
  args[5] = dir / "out";
  std::mt19937 random(12345);
  int stopped = 0;
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE(run);
    std::filesystem::remove_all(dir.path() / "out");
    std::filesystem::create_directory(dir.path() / "out");
    const pid_t pid = start_kestra(args, quiet).pid;
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30'000));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      ++stopped;
    } else {
      EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(dir.read_file("err"), "");
    const std::vector<std::string> want = names_in(dir.path() / "want");
    for (const std::string& name : names_in(dir.path() / "out")) {
      ASSERT_TRUE(std::binary_search(want.begin(), want.end(), name)) << name;
      ASSERT_EQ(dir.read_file("out/" + name), dir.read_file("want/" + name)) << name;
    }
  }
  EXPECT_GT(stopped, 0) << "the signal should have come during some runs";
}

// timeout(1) signals the program and then its group: a second signal must
// not end it before the first has removed its temporary file.
TEST(BatchFaults, TwoQuickSignalsLeaveNoTemporaryFile) {
  const int pairs[][2] = {{SIGTERM, SIGTERM}, {SIGTERM, SIGINT}, {SIGINT, SIGHUP}, {SIGHUP, SIGTERM}};
  for (int run = 0; run < 20; ++run) {
    const int first = pairs[run % 4][0], second = pairs[run % 4][1];
    SCOPED_TRACE(run);
    TempDir dir;
    dir.write_file("out/kept.ws", "what was there");
    BackgroundOptions zeros;
    zeros.input_file = "/dev/zero";
    zeros.error_file = dir / "err";
    const pid_t pid = start_kestra({"to-wordstar", "-", dir / "out/kept.ws"}, zeros).pid;
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 500 && names_in(dir.path() / "out").size() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(names_in(dir.path() / "out").size(), 2u) << "the conversion should be under way";
    ::kill(pid, first);
    ::kill(pid, second);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_TRUE(WTERMSIG(status) == first || WTERMSIG(status) == second) << status;
    EXPECT_EQ(names_in(dir.path() / "out"), (std::vector<std::string>{"kept.ws"}));
    EXPECT_EQ(dir.read_file("out/kept.ws"), "what was there");
  }
}

}  // namespace
}  // namespace kestra::test
