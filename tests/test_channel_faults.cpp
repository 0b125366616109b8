// What the channels make of failing disk accesses: each errno becomes one of
// the disk failures, and a failure leaves the output file in a known state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "platform/channels.h"
#include "platform/failure.h"
#include "platform/dos_names.h"
#include "support/failure_code.h"
#include "support/faulty_fs.h"
#include "support/temp_dir.h"
#include "support/tiny_mount.h"

namespace kestra {
namespace {

using test::Call;
using test::code_of;
using test::Fault;

// The text runs a to w and round again. Since 23 and 128 share no factor, neighbouring records
// differ: the one at 128 begins with 'n' (128 % 23 = 13). A record lost, doubled or moved
// therefore shows when a file is compared with data.substr. It holds letters alone, so the end
// marker 1Ah cannot turn up inside the data.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

// Tests that loop over errors build a FaultyFs of their own in each round, so that a fault or a
// call count from one round cannot reach the next. The member fs serves a test that needs just
// one.
class FaultTest : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return dir / name; }
  test::TempDir dir;
  test::FaultyFs fs;
};

// An errno from the host and the failure code the channels must raise for it. The same errno can
// stand for different codes in different tables, because the code depends on the call that failed.
struct ErrnoCase {
  int error;
  int code;
};

// Used for failing writes and failing closes alike, so a close must sort its errors just as a
// write does.
const ErrnoCase write_errors[] = {
    {ENOSPC, error::DiskFull},          {EDQUOT, error::DiskFull},
    {EFBIG, error::DiskFull},           {EROFS, error::DiskWriteProtect},
    {EACCES, error::DiskWriteProtect}, {EPERM, error::DiskWriteProtect},
    {ENODEV, error::DiskNotReady},     {ENXIO, error::DiskNotReady},
    {ESTALE, error::DiskNotReady},     {ENOMEDIUM, error::DiskNotReady},
    {EIO, error::DiskMediaError},      {EINVAL, error::DiskMediaError},
};

// A write that fails closes the channel at once; the file keeps the whole
// records that reached it and gets no end marker.
TEST_F(FaultTest, AFailedWriteClosesTheChannelAndKeepsWholeRecords) {
  for (const ErrnoCase& c : write_errors) {
    test::FaultyFs faulty;
    // The fault lets one write pass, then takes 200 bytes of the second before it fails.
    faulty.inject(Fault{Call::write, c.error, 1, 200});
    // A block of 256 bytes is two records, so 1000 bytes bring on the second write inside
    // write_text, not only at the close.
    Channels ch(faulty, Drives(), 256);
    ch.open_output(OutputChannel, path("out.ws"));
    const std::string data = pattern(1000);
    EXPECT_EQ(code_of([&] { ch.write_text(OutputChannel, data); }), c.code) << c.error;
    EXPECT_FALSE(ch.is_open(OutputChannel)) << c.error;
    // 256 bytes of the first block and 200 of the second reached the file;
    // only the three whole records stay.
    EXPECT_EQ(dir.read_file("out.ws"), data.substr(0, 384)) << c.error;
    // code_of gives 0 when nothing is raised: the failure was reported by the write and must not
    // come again from close_all.
    EXPECT_EQ(code_of([&] { ch.close_all(); }), 0);
    EXPECT_EQ(code_of([&] { ch.write_text(OutputChannel, "x"); }), error::BadFileNumber);
  }
}

TEST_F(FaultTest, DiskFullAtEveryRecordAndBlockBoundary) {
  // Blocks of one record, of three, and of the default size move the moment at which the disk is
  // first written, but must not change what is left in the file.
  for (std::size_t block : {std::size_t{128}, std::size_t{384}, DefaultBlockSize})
    for (std::uint64_t capacity : {0, 1, 127, 128, 129, 500, 640, 1023}) {
      test::FaultyFs faulty;
      faulty.capacity = capacity;
      Channels ch(faulty, Drives(), block);
      ch.open_output(OutputChannel, path("out.ws"));
      const std::string data = pattern(1000);
      // The failure comes from a write or from the close, whichever first
      // needs the disk; it is raised once.
      int code = code_of([&] {
        // Pieces of 10 bytes do not divide a record of 128, so some calls straddle a record
        // boundary.
        for (std::size_t i = 0; i < data.size(); i += 10) ch.write_text(OutputChannel, data.substr(i, 10));
      });
      // Data still held in the block meets the full disk only at the close. With capacity 1023 the
      // 1000 bytes would fit, but the last record is filled up to 1024 and fails by one byte.
      if (code == 0) code = code_of([&] { ch.close_channel(OutputChannel); });
      EXPECT_EQ(code, error::DiskFull) << block << " " << capacity;
      EXPECT_FALSE(ch.is_open(OutputChannel));
      // The capacity is rounded down to whole records: 127 leaves nothing, 500 leaves 384 bytes,
      // 1023 leaves 896.
      EXPECT_EQ(dir.read_file("out.ws"), data.substr(0, capacity / 128 * 128)) << block << " " << capacity;
      EXPECT_EQ(code_of([&] { ch.close_all(); }), 0);
    }
}

TEST_F(FaultTest, TheLastRecordFailsOnce) {
  for (const ErrnoCase& c : write_errors) {
    test::FaultyFs faulty;
    faulty.inject(Fault{Call::write, c.error, 0, 0});
    Channels ch(faulty, Drives());
    ch.open_output(OutputChannel, path("out.ws"));
    // Five bytes do not fill a record and stay in memory, so the first write, the one that fails,
    // happens in close_all.
    ch.write_text(OutputChannel, "short");
    EXPECT_EQ(code_of([&] { ch.close_all(); }), c.code);
    EXPECT_FALSE(ch.is_open(OutputChannel));
    EXPECT_EQ(code_of([&] { ch.close_all(); }), 0);
    EXPECT_EQ(dir.read_file("out.ws"), "");
  }
}

TEST_F(FaultTest, AFailedCloseIsRaisedOnce) {
  for (const ErrnoCase& c : write_errors) {
    test::FaultyFs faulty;
    // Here the data is written without trouble and only the close of the file fails, which must be
    // raised too and still leave the channel closed.
    faulty.inject(Fault{Call::close, c.error});
    Channels ch(faulty, Drives());
    ch.open_output(OutputChannel, path("out.ws"));
    ch.write_text(OutputChannel, "x");
    EXPECT_EQ(code_of([&] { ch.close_channel(OutputChannel); }), c.code);
    EXPECT_FALSE(ch.is_open(OutputChannel));
    // Closing a channel that is already closed is no error.
    EXPECT_EQ(code_of([&] { ch.close_channel(OutputChannel); }), 0);
  }
}

TEST_F(FaultTest, CloseAllClosesEveryChannelAndRaisesTheFirstFailure) {
  // The three channels are empty, so each makes a single write, its end marker, when it is closed.
  // The first write fails with EIO and the second with ENOSPC; the third goes through.
  fs.inject(Fault{Call::write, EIO, 0});
  fs.inject(Fault{Call::write, ENOSPC, 1});
  Channels ch(fs, Drives());
  ch.open_output(2, path("a"));
  ch.open_output(3, path("b"));
  ch.open_output(4, path("c"));
  EXPECT_EQ(code_of([&] { ch.close_all(); }), error::DiskMediaError);
  for (int n : {2, 3, 4}) EXPECT_FALSE(ch.is_open(n));
  // The last file is complete in spite of the two failures before it: an empty output is one
  // record, the marker 1Ah and 127 zeros.
  EXPECT_EQ(dir.read_file("c"), "\x1A" + std::string(127, '\0'));
}

// EACCES is a media error when it comes from a read, though a write or an open that meets it
// reports write protection.
const ErrnoCase read_errors[] = {
    {EIO, error::DiskMediaError},   {EACCES, error::DiskMediaError}, {ENODEV, error::DiskNotReady},
    {ENXIO, error::DiskNotReady},   {ESTALE, error::DiskNotReady},   {ENOMEDIUM, error::DiskNotReady},
};

// Opening an input already reads from it. With no whole record to be had, be it 0 bytes or 127,
// one short of a record, the open itself fails.
TEST_F(FaultTest, AFailedFirstRecordFailsTheOpen) {
  dir.write_file("in.txt", pattern(1000));
  for (const ErrnoCase& c : read_errors)
    for (std::size_t good : {std::size_t{0}, std::size_t{127}}) {
      test::FaultyFs faulty;
      faulty.inject(Fault{Call::read, c.error, 0, good});
      Channels ch(faulty, Drives(), 256);
      EXPECT_EQ(code_of([&] { ch.open_input(InputChannel, path("in.txt")); }), c.code) << c.error;
      EXPECT_FALSE(ch.is_open(InputChannel));
    }
}

// The records read whole before a failure are delivered; the failure comes
// where the next record is needed.
TEST_F(FaultTest, AFailedLaterRecordFailsTheReadThatNeedsIt) {
  const std::string data = pattern(1000);
  dir.write_file("in.txt", data);
  struct Case {
    int after;
    std::size_t good;
    std::size_t delivered;
  };
  // Whole records count, over all reads: one block and 200 bytes make 456, so 384 are delivered;
  // 300 bytes in the first read hold two records, 256; two full blocks give 512.
  const Case cases[] = {{1, 0, 256}, {1, 200, 384}, {0, 300, 256}, {2, 0, 512}};
  for (const ErrnoCase& e : read_errors)
    for (const Case& c : cases) {
      test::FaultyFs faulty;
      faulty.inject(Fault{Call::read, e.error, c.after, c.good});
      Channels ch(faulty, Drives(), 256);
      ch.open_input(InputChannel, path("in.txt"));
      InputStream& in = ch.input(InputChannel);
      std::string got;
      // The failure comes out of at_end or read_char once the good records are used up, so got
      // keeps what was delivered before it.
      const int code = code_of([&] {
        while (!in.at_end()) got.push_back(static_cast<char>(in.read_char()));
      });
      EXPECT_EQ(code, e.code);
      EXPECT_EQ(got, data.substr(0, c.delivered)) << c.after << " " << c.good;
      EXPECT_EQ(code_of([&] { in.at_end(); }), e.code) << "the failure stays";
    }
}

TEST_F(FaultTest, OpenInputFailures) {
  dir.write_file("in.txt", "x");
  const ErrnoCase cases[] = {
      {EACCES, error::DiskWriteProtect}, {EMFILE, error::TooManyFiles}, {ENFILE, error::TooManyFiles},
      {EIO, error::DiskMediaError},      {ENODEV, error::DiskNotReady}, {ENOENT, error::FileNotFound},
  };
  for (const ErrnoCase& c : cases) {
    test::FaultyFs faulty;
    faulty.inject(Fault{Call::open_read, c.error});
    Channels ch(faulty, Drives());
    EXPECT_EQ(code_of([&] { ch.open_input(InputChannel, path("in.txt")); }), c.code) << c.error;
    EXPECT_FALSE(ch.is_open(InputChannel));
  }
}

// An output that cannot be made: the channel stays closed, and a file that
// could not be deleted is left whole.
TEST_F(FaultTest, OpenOutputFailures) {
  struct Case {
    Call call;
    int error;
    int code;
  };
  // ENOSPC and EDQUOT mean too many files when the file cannot be created, and a full disk only
  // when data is written.
  const Case cases[] = {
      {Call::create, EROFS, error::DiskWriteProtect},    {Call::create, EACCES, error::DiskWriteProtect},
      {Call::create, ENOSPC, error::TooManyFiles},       {Call::create, EDQUOT, error::TooManyFiles},
      {Call::create, EMFILE, error::TooManyFiles},       {Call::create, ENAMETOOLONG, error::TooManyFiles},
      {Call::create, EEXIST, error::TooManyFiles},       {Call::create, ENODEV, error::DiskNotReady},
      {Call::create, EIO, error::DiskMediaError},        {Call::unlink, EROFS, error::DiskWriteProtect},
      {Call::unlink, EACCES, error::DiskWriteProtect},   {Call::unlink, EPERM, error::DiskWriteProtect},
      {Call::unlink, EBUSY, error::TooManyFiles},        {Call::unlink, EIO, error::DiskMediaError},
      {Call::unlink, ESTALE, error::DiskNotReady},       {Call::status, EACCES, error::DiskWriteProtect},
      {Call::status, EIO, error::DiskMediaError},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so that there is an old file to look up and delete whatever the
    // case before left behind.
    dir.write_file("old.ws", "keep me");
    test::FaultyFs faulty;
    // A look-up that fails goes on failing.
    faulty.inject(Fault{c.call, c.error, 0, 0, c.call == Call::status ? 100 : 1});
    Channels ch(faulty, Drives());
    EXPECT_EQ(code_of([&] { ch.open_output(OutputChannel, path("old.ws")); }), c.code)
        << static_cast<int>(c.call) << " " << c.error;
    EXPECT_FALSE(ch.is_open(OutputChannel));
    // After a failed create nothing is promised about the old file; it must survive only when the
    // look-up or the delete failed.
    if (c.call != Call::create) {
      EXPECT_EQ(dir.read_file("old.ws"), "keep me");
    }
  }
}

TEST_F(FaultTest, DirectorySearchFailures) {
  test::TempDir drive;
  drive.write_file("a.txt", "");
  const Drives drives('C', {{'B', drive.path().string()}});
  // ENOENT here concerns the drive's directory itself, so it means a drive that is not ready,
  // where opening an input turns it into a missing file.
  const ErrnoCase cases[] = {
      {EIO, error::DiskMediaError},   {EACCES, error::DiskMediaError}, {ENODEV, error::DiskNotReady},
      {ESTALE, error::DiskNotReady},  {ENOENT, error::DiskNotReady},
  };
  for (const ErrnoCase& c : cases) {
    test::FaultyFs faulty;
    faulty.inject(Fault{Call::list, c.error});
    EXPECT_EQ(code_of([&] { search_directory(drives, faulty, "B:*.*"); }), c.code) << c.error;
  }
  test::FaultyFs faulty;
  faulty.inject(Fault{Call::status, EIO});  // the drive's own directory
  EXPECT_EQ(code_of([&] { search_directory(drives, faulty, "B:*.*"); }), error::DiskMediaError);
}

TEST_F(FaultTest, ADriveThatVanishes) {
  test::TempDir drive;
  drive.write_file("a.txt", "abc");
  // The drive is a directory inside the temporary one, so it can be removed while the test still
  // runs.
  const std::string root = drive / "disk";
  drive.write_file("disk/a.txt", "abc");
  PosixFs real;
  Channels ch(real, Drives('C', {{'B', root}}));
  // This open must succeed first: it shows that the later failures come from the loss of the
  // drive. They must be reported as such, and not as a file that was not found.
  ch.open_input(1, "B:a.txt");
  ch.close_all();
  std::filesystem::remove_all(root);
  EXPECT_EQ(code_of([&] { ch.open_input(1, "B:a.txt"); }), error::DiskNotReady);
  EXPECT_EQ(code_of([&] { ch.open_output(2, "B:a.txt"); }), error::DiskNotReady);
  EXPECT_EQ(code_of([&] { search_directory(Drives('C', {{'B', root}}), real, "B:*.*"); }), error::DiskNotReady);
}

// A tiny RAM disk, where the machine lets the tests mount one.
class TmpfsTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from this function only, not from the test that called it. Each test must
  // therefore look at mounted and return by itself.
  void mount_disk(const char* options) {
    mount_point = dir / "disk";
    disk.emplace(mount_point, options);
    if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk->why();
    mounted = true;
  }
  test::TempDir dir;
  std::string mount_point;
  // Optional because the mount options are known only in the test body. It must stay declared
  // after dir, since members are destroyed in reverse order.
  std::optional<test::TinyMount> disk;  // gone before the directory is
  bool mounted = false;
  PosixFs fs;
};

TEST_F(TmpfsTest, DiskFull) {
  mount_disk("size=64k");
  if (!mounted) return;
  for (std::size_t block : {std::size_t{128}, DefaultBlockSize}) {
    Channels ch(fs, Drives('C', {{'B', mount_point}}), block);
    ch.open_output(OutputChannel, "B:full.ws");
    // 1 MiB is sixteen times the size of the disk, so the failure must come while writing and not
    // wait for the close.
    const std::string data = pattern(1 << 20);
    int code = code_of([&] {
      for (std::size_t i = 0; i < data.size(); i += 1000) ch.write_text(OutputChannel, data.substr(i, 1000));
    });
    EXPECT_EQ(code, error::DiskFull);
    EXPECT_FALSE(ch.is_open(OutputChannel));
    const std::string file = dir.read_file("disk/full.ws");
    // How much a real file system takes before it is full is not fixed, so the size is only
    // bounded and checked for whole records.
    EXPECT_GT(file.size(), 0u);
    EXPECT_LE(file.size(), 64u * 1024);
    EXPECT_EQ(file.size() % 128, 0u);
    EXPECT_EQ(file, data.substr(0, file.size())) << "whole records and no end marker";
    EXPECT_EQ(code_of([&] { ch.close_all(); }), 0);
    // Frees the space for the round with the next block size.
    std::filesystem::remove(mount_point + "/full.ws");
  }
}

TEST_F(TmpfsTest, ReadOnlyDisk) {
  mount_disk("size=64k");
  if (!mounted) return;
  // The file has to be there before the disk is made read-only.
  dir.write_file("disk/old.ws", "old");
  ASSERT_TRUE(disk->read_only());
  Channels ch(fs, Drives('C', {{'B', mount_point}}));
  EXPECT_EQ(code_of([&] { ch.open_output(OutputChannel, "B:new.ws"); }), error::DiskWriteProtect);
  EXPECT_EQ(code_of([&] { ch.open_output(OutputChannel, "B:old.ws"); }), error::DiskWriteProtect);
  EXPECT_EQ(dir.read_file("disk/old.ws"), "old");
  // Reading still works on a protected disk, and the name is found although its case differs from
  // old.ws.
  ch.open_input(InputChannel, "B:OLD.WS");
  EXPECT_EQ(ch.read_line(InputChannel), "old");
}

}  // namespace
}  // namespace kestra
