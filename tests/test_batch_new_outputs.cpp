// A new output is a file without a name until it is complete: nothing
// shows in its directory while it is written, a result given up leaves
// nothing, and a name that something took meanwhile is kept under -n and
// replaced without it. Room set aside for a large output is given back
// when it is complete, before its time is set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/files.h"
#include "platform/failure.h"
#include "platform/host_fs.h"
#include "support/temp_dir.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void write(HostFile& file, const std::string& bytes) {
  const IoResult r = file.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_EQ(r.error, 0);
  ASSERT_EQ(r.bytes, bytes.size());
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(BatchNewOutputs, ANewNameShowsOnlyWhenTheResultIsComplete) {
  TempDir dir;
  dir.write_file("in.txt", "x");
  PosixFs fs;
  const std::string path = dir / "out.ws";
  OutputTarget target = OutputTarget::at_path(fs, path, OutputCheck{}, OutputChoices{}, {});
  std::unique_ptr<HostFile> file = target.take_file();
  write(*file, "the result");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"in.txt"});
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"in.txt"});
  EXPECT_TRUE(target.commit());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.ws"}));
  EXPECT_EQ(dir.read_file("out.ws"), "the result");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~current_umask());
}

TEST(BatchNewOutputs, AResultGivenUpLeavesNothing) {
  TempDir dir;
  PosixFs fs;
  {
    OutputTarget target = OutputTarget::at_path(fs, dir / "out.ws", OutputCheck{}, OutputChoices{}, {});
    std::unique_ptr<HostFile> file = target.take_file();
    write(*file, "half of it");
  }
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// Something makes the name between the check and the commit.
TEST(BatchNewOutputs, ANameTakenMeanwhileIsKeptUnderNoClobberAndElseReplaced) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "-n" : "replaced");
    TempDir dir;
    PosixFs fs;
    OutputChoices choices;
    choices.keep_existing = keep;
    OutputTarget target = OutputTarget::at_path(fs, dir / "out.ws", OutputCheck{}, choices, {});
    std::unique_ptr<HostFile> file = target.take_file();
    write(*file, "ours");
    ASSERT_EQ(file->close(), 0);
    dir.write_file("out.ws", "theirs");
    EXPECT_EQ(target.commit(), !keep);
    EXPECT_EQ(dir.read_file("out.ws"), keep ? "theirs" : "ours");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.ws"});
  }
}

// The directory goes while the result is written: the commit fails with
// the cause, and nothing is left anywhere.
TEST(BatchNewOutputs, ANameThatCannotBeGivenIsAFailure) {
  TempDir dir;
  PosixFs fs;
  fs::create_directory(dir.path() / "gone");
  OutputTarget target = OutputTarget::at_path(fs, dir / "gone/out.ws", OutputCheck{}, OutputChoices{}, {});
  std::unique_ptr<HostFile> file = target.take_file();
  write(*file, "ours");
  ASSERT_EQ(file->close(), 0);
  fs::remove(dir.path() / "gone");
  int error = 0;
  try {
    target.commit();
  } catch (const Failure& f) {
    error = f.error();
  }
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(BatchNewOutputs, RoomSetAsideIsGivenBackAndTheTimeStays) {
  const FileTime time{1'000'000'000, 5000};
  for (const bool timed : {true, false}) {
    SCOPED_TRACE(timed ? "time set" : "no time");
    TempDir dir;
    PosixFs fs;
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(fs.create(dir / "out.ws", file), 0);
    (void)file->reserve(16 << 20);  // a hint: what it leaves is the same either way
    write(*file, std::string(1000, 'x'));
    if (timed) {
      ASSERT_EQ(file->set_modified(time), 0);
    }
    ASSERT_EQ(file->close(), 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.ws").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1000);
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
    if (timed) {
      EXPECT_EQ(st.st_mtim.tv_sec, time.seconds);
      EXPECT_EQ(st.st_mtim.tv_nsec, time.nanoseconds);
    }
  }
}

}  // namespace
}  // namespace kestra::test
