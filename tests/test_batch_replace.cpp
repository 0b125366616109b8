// What replacing an existing OUTPUT keeps of it: its permission bits, its
// group where the user may set it, its owner when root replaces it; the
// result is kept from others while it is written, and its data are made
// safe before it takes the name. A new name gets what every new file gets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_in_process.h"
#include "support/batch_run.h"
#include "support/faulty_fs.h"
#include "support/temp_dir.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned Nobody = 65534;  // and the group nogroup
const std::string Text = "A line\r\nAnother line\r\n";

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

struct AccessCase {
  const char* what;
  mode_t mode;      // of the file replaced
  unsigned owner;   // its owner and group
  unsigned group;
  bool as_nobody;   // the replacing run's user
  mode_t kept;      // what the result has
  unsigned kept_owner;
  unsigned kept_group;
};

TEST(BatchReplace, TheReplacedFilesAccessIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  const AccessCase cases[] = {
      {"private", 0600, 0, 0, false, 0600, 0, 0},
      {"read only", 0444, 0, 0, false, 0444, 0, 0},
      {"group and others", 0664, 0, 0, false, 0664, 0, 0},
      {"another user's, by root", 0640, Nobody, Nobody, false, 0640, Nobody, Nobody},
      {"the user's own, group kept", 0660, Nobody, Nobody, true, 0660, Nobody, Nobody},
      // The user may not give the new file root's group: the group it gets
      // instead must not get the access the old group had.
      {"a group the user is not in", 0640, Nobody, 0, true, 0600, Nobody, Nobody},
  };
  for (const AccessCase& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    dir.write_file("in.txt", Text);
    dir.write_file("out.ws", "what was there");
    ASSERT_EQ(::chown((dir / "out.ws").c_str(), k.owner, k.group), 0);
    ASSERT_EQ(::chmod((dir / "out.ws").c_str(), k.mode), 0);
    BatchRunOptions options;
    if (k.as_nobody) options.user = Nobody;
    const BatchResult r = run_kestra({"to-wordstar", dir / "in.txt", dir / "out.ws"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const struct stat st = stat_of(dir / "out.ws");
    EXPECT_EQ(st.st_mode & 07777, k.kept);
    EXPECT_EQ(st.st_uid, k.kept_owner);
    EXPECT_EQ(st.st_gid, k.kept_group);
    EXPECT_NE(dir.read_file("out.ws"), "what was there");
  }
}

TEST(BatchReplace, ANewNameAndALinkGetTheAccessOfANewFile) {
  TempDir dir;
  dir.write_file("in.txt", Text);
  dir.write_file("target.ws", "the link's target");
  ASSERT_EQ(::chmod((dir / "target.ws").c_str(), 0600), 0);
  fs::create_symlink(dir / "target.ws", dir.path() / "link.ws");
  const mode_t fresh = 0666 & ~current_umask();
  for (const char* output : {"new.ws", "link.ws"}) {
    SCOPED_TRACE(output);
    const BatchResult r = run_kestra({"to-wordstar", dir / "in.txt", dir / output});
    ASSERT_EQ(r.status, 0) << r.err;
    const struct stat st = stat_of(dir / output);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, fresh);
  }
  EXPECT_EQ(dir.read_file("target.ws"), "the link's target");
  EXPECT_EQ(stat_of(dir / "target.ws").st_mode & 07777, 0600u);
}

// The binary converting from a pipe that stays open: while it writes, the
// temporary file beside a 0644 output is open to its owner alone.
TEST(BatchReplace, TheResultIsKeptFromOthersWhileItIsWritten) {
  TempDir dir;
  dir.write_file("out/kept.ws", "what was there");
  ASSERT_EQ(::chmod((dir / "out/kept.ws").c_str(), 0644), 0);
  BackgroundOptions fed;
  fed.input_pipe = true;
  const Background run = start_kestra({"to-wordstar", "-", dir / "out/kept.ws"}, fed);
  std::string part;
  while (part.size() < 600'000) part += "A line of some paragraph or other\r\n";
  ASSERT_EQ(::write(run.feed, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  std::string temp;
  for (int i = 0; i < 500 && temp.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(dir.path() / "out"))
      if (e.path().filename() != "kept.ws") temp = e.path();
    if (temp.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(temp.empty()) << "the conversion should be under way";
  EXPECT_EQ(stat_of(temp).st_mode & 0077, 0u);
  ::close(run.feed);
  int status = 0;
  ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(stat_of(dir / "out/kept.ws").st_mode & 07777, 0644u);
}

// A replaced output's data reach the disk before the rename; a new name
// needs no such wait.
TEST(BatchReplace, OnlyAReplacementIsMadeSafeBeforeItsRename) {
  TempDir dir;
  dir.write_file("a.txt", Text);
  dir.write_file("b.txt", Text);
  dir.write_file("c.txt", Text);
  dir.write_file("out/b.txt", "what was there");
  FaultyFs fs;
  const InProcess r = run_on(fs, {"to-wordstar", "--output-dir", dir / "out", dir / "a.txt",
                                  dir / "b.txt", dir / "c.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs.calls(Call::sync), 1);
  EXPECT_EQ(fs.calls(Call::take_access), 1);
  EXPECT_EQ(dir.read_file("out/b.txt"), dir.read_file("out/a.txt"));
}

TEST(BatchReplace, AFailedSyncKeepsTheOldOutput) {
  for (const int error : {EIO, ENOSPC}) {
    TempDir dir;
    dir.write_file("in.txt", Text);
    dir.write_file("out.ws", "what was there");
    FaultyFs fs;
    fs.inject({Call::sync, error});
    const InProcess r = run_on(fs, {"to-wordstar", dir / "in.txt", dir / "out.ws"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestra: " + dir / "out.ws" + (error == EIO ? ": Input/output error\n" : ": No space left on device\n"));
    EXPECT_EQ(dir.read_file("out.ws"), "what was there");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.txt", "out.ws"}));
  }
}

}  // namespace
}  // namespace kestra::test
