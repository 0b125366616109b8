// The file system in memory that the tree walks and the command line's fuzz
// check run on: it must answer as the host's does, or what runs on it
// proves nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_fs.h"

namespace kestra {
namespace {

using test::MemoryFs;

// Exercises an in-memory file system through the calls a program would make on the host, comparing
// error numbers, directory listings and file contents. Small helpers list a directory, read a file
// to its end and create a file with given bytes, so that the tests can check the state after each
// group of calls. The steps in a test build on one another: a rename or unlink changes what the
// later lines expect.
std::vector<std::string> names(MemoryFs& fs, const std::string& directory) {
  std::vector<DirEntry> entries;
  EXPECT_EQ(fs.list(directory, entries), 0) << directory;
  std::vector<std::string> out;
  for (const DirEntry& e : entries) out.push_back(e.name);
  return out;
}

std::string contents(MemoryFs& fs, const std::string& path) {
  std::unique_ptr<HostFile> file;
  if (fs.open_read(path, file) != 0) return "<none>";
  std::string out;
  std::uint8_t block[3];
  for (IoResult r; (r = file->read(block)).bytes > 0;) out.append(reinterpret_cast<char*>(block), r.bytes);
  return out;
}

// Returns the first error met: from create, then write, then close. It relies on create refusing a
// name that exists, so it can't be used to overwrite.
int write_file(MemoryFs& fs, const std::string& path, const std::string& bytes) {
  std::unique_ptr<HostFile> file;
  if (const int e = fs.create(path, file); e != 0) return e;
  const IoResult r = file->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return r.error != 0 ? r.error : file->close();
}

TEST(MemoryFs, MakesReplacesAndRemovesFilesAsTheHostDoes) {
  MemoryFs fs;
  fs.add_file("d/a.txt", "abc");
  EXPECT_EQ(write_file(fs, "./d//b.txt", "new"), 0);
  EXPECT_EQ(write_file(fs, "d/a.txt", "x"), EEXIST);
  EXPECT_EQ(write_file(fs, "none/c.txt", "x"), ENOENT);
  EXPECT_EQ(write_file(fs, "d/a.txt/c.txt", "x"), ENOTDIR);
  EXPECT_EQ(names(fs, "d"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(contents(fs, "d/b.txt"), "new");

  // rename_new refuses a target that exists and leaves both files alone; plain rename then
  // replaces a.txt with b.txt's bytes, and the old name is gone.
  EXPECT_EQ(fs.rename_new("d/b.txt", "d/a.txt"), EEXIST);
  EXPECT_EQ(fs.rename("d/b.txt", "d/a.txt"), 0);
  EXPECT_EQ(contents(fs, "d/a.txt"), "new");
  EXPECT_EQ(names(fs, "d"), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(fs.rename("d/b.txt", "d/c.txt"), ENOENT);
  EXPECT_EQ(fs.rename("d/a.txt", "d"), EISDIR);

  // An existing directory counts as success, but a file of that name is EEXIST.
  EXPECT_EQ(fs.make_directory("d"), 0);
  EXPECT_EQ(fs.make_directory("d/a.txt"), EEXIST);
  EXPECT_EQ(fs.make_directory("/tmp"), 0);
  EXPECT_EQ(fs.rename("d", "/tmp/d"), 0) << "a directory moves with what it holds";
  EXPECT_EQ(contents(fs, "/tmp/d/a.txt"), "new");
  // A directory can't move to a place below itself.
  EXPECT_EQ(fs.rename("/tmp", "/tmp/d/inside"), EINVAL);
  EXPECT_EQ(fs.unlink("/tmp/d"), EISDIR);
  EXPECT_EQ(fs.unlink("/tmp/d/a.txt"), 0);
  EXPECT_EQ(fs.unlink("/tmp/d/a.txt"), ENOENT);
  EXPECT_TRUE(names(fs, "/tmp/d").empty());
}

TEST(MemoryFs, AFileKeepsItsBytesOnceItsNameIsGone) {
  MemoryFs fs;
  fs.add_directory("/tmp");
  std::unique_ptr<HostFile> unnamed;
  ASSERT_EQ(fs.create_unnamed("/tmp", unnamed), 0);
  EXPECT_TRUE(names(fs, "/tmp").empty());
  std::unique_ptr<HostFile> named;
  ASSERT_EQ(fs.create("/tmp/x", named), 0);
  ASSERT_EQ(fs.unlink("/tmp/x"), 0);
  for (HostFile* file : {unnamed.get(), named.get()}) {
    const std::string bytes = "kept";
    EXPECT_EQ(file->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}).bytes, 4u);
    // The write left the position at the end, so without the rewind the read would find nothing.
    ASSERT_EQ(file->rewind(), 0);
    std::uint8_t back[8];
    EXPECT_EQ(file->read(back).bytes, 4u);
  }
  EXPECT_EQ(fs.create_unnamed("/none", unnamed), ENOENT);
}

TEST(MemoryFs, LinksLeadOnAndASecondPlaceIsTheSameDirectory) {
  MemoryFs fs;
  fs.add_file("real/a.ws", "a");
  fs.add_symlink("link", "real");
  fs.add_symlink("loop", "loop");
  fs.add_same_directory("real/again", "real");
  FileStatus link, real, again;
  ASSERT_EQ(fs.status("link", false, link), 0);
  // The flag says whether to follow a last link: false describes the link itself, true the
  // directory it leads to.
  ASSERT_EQ(fs.status("link", true, real), 0);
  ASSERT_EQ(fs.status("real/again", false, again), 0);
  EXPECT_EQ(link.kind, FileKind::symlink);
  EXPECT_EQ(real.kind, FileKind::directory);
  EXPECT_TRUE(again.same_file(real));
  EXPECT_FALSE(link.same_file(real));
  EXPECT_EQ(contents(fs, "link/a.ws"), "a");
  // real/again is real once more, so the path can go through it repeatedly.
  EXPECT_EQ(contents(fs, "real/again/again/a.ws"), "a");
  EXPECT_EQ(fs.status("loop", true, link), ELOOP);
  EXPECT_EQ(fs.status("", true, link), ENOENT);
  EXPECT_EQ(fs.unlink("link"), 0) << "the link goes, not what it leads to";
  EXPECT_EQ(contents(fs, "real/a.ws"), "a");
}

}  // namespace
}  // namespace kestra
