// The progress bar: its line, and that it shows on a terminal only, only
// for work that takes more than a second, and is cleared at the end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "batch/report.h"
#include "support/temp_dir.h"

namespace kestra::test {
namespace {

TEST(BatchProgress, TheLineShowsBytesRateAndFiles) {
  struct Case {
    std::uint64_t done;
    std::optional<std::uint64_t> total;
    double seconds;
    unsigned files_done, files, width;
    std::string line;
  };
  const Case cases[] = {
      {134'217'728, 268'435'456, 0.125, 12, 64, 80,
       "[#############.............]  50%  134.2 MB of 268.4 MB  1.07 GB/s  12/64 files"},
      {0, 1000, 1.0, 0, 1, 100,
       "[........................................]   0%  0.0 MB of 0.0 MB  0.0 MB/s  0/1 file"},
      {2'000, 1'000, 1.0, 1, 1, 100,
       "[########################################] 100%  0.0 MB of 0.0 MB  0.0 MB/s  1/1 file"},
      // Standard input: no total, so no bar.
      {5'500'000, std::nullopt, 2.0, 0, 1, 80, "5.5 MB  2.8 MB/s  0/1 file"},
      // The time left, once two seconds and two per cent give a rate.
      {50'000'000, 200'000'000, 10.0, 3, 8, 100,
       "[#########..............................]  25%  50.0 MB of 200.0 MB  5.0 MB/s  0:30 left  3/8 files"},
      {3'000'000, 200'000'000, 10.0, 0, 8, 100,
       "[........................................]   1%  3.0 MB of 200.0 MB  0.3 MB/s  0/8 files"},
      // A narrow terminal keeps the numbers and drops the bar.
      {50, 100, 1.0, 0, 3, 40, " 50%  0.0 MB of 0.0 MB  0.0 MB/s  0/3 f"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(progress_text(k.done, k.total, k.seconds, k.files_done, k.files, k.width), k.line);
}

// Runs the binary with standard error on a terminal and standard input a
// pipe that we fill slowly; everything the terminal got.
std::string run_on_terminal(const std::vector<std::string>& flags, const TempDir& dir) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(::grantpt(master), 0);
  EXPECT_EQ(::unlockpt(master), 0);
  const std::string slave_name = ::ptsname(master);
  int feed[2];
  EXPECT_EQ(::pipe(feed), 0);
  std::vector<std::string> args = {KESTRA_BINARY, "to-wordstar"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.insert(args.end(), {"-", dir / "out.ws"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 25;
    ::ioctl(slave, TIOCSWINSZ, &size);
    ::dup2(feed[0], 0);
    ::dup2(slave, 2);
    ::close(feed[1]);
    ::close(master);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(feed[0]);
  // More than a block: the bar counts what the blocks read so far hold.
  std::string text(300'000, 'x');
  text += "\r\n";
  EXPECT_EQ(::write(feed[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  std::string seen;
  const auto drain = [&](int ms) {
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1600);
  while (std::chrono::steady_clock::now() < until) drain(50);
  ::close(feed[1]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  drain(200);
  ::close(master);
  return seen;
}

TEST(BatchProgress, ATerminalSeesTheBarAfterASecondAndThenItIsCleared) {
  TempDir dir;
  const std::string seen = run_on_terminal({}, dir);
  EXPECT_EQ(seen.rfind("\r\x1b[K", 0), 0u) << testing::PrintToString(seen);
  EXPECT_NE(seen.find("0.3 MB"), std::string::npos) << testing::PrintToString(seen);
  EXPECT_NE(seen.find("0/1 file"), std::string::npos);
  // The last thing is the clearing, and no line was ever ended.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\x1b[K");
  EXPECT_EQ(seen.find('\n'), std::string::npos);
}

TEST(BatchProgress, QuietShowsNothing) {
  TempDir dir;
  EXPECT_EQ(run_on_terminal({"--quiet"}, dir), "");
}

}  // namespace
}  // namespace kestra::test
