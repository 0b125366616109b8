// The walk of a directory named with -r: files in byte order of their
// names at any depth, links to directories not followed, what cannot be
// read or is no ordinary file reported and skipped, no loops, and one
// directory listed at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/tree_walk.h"
#include "support/memory_fs.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

using test::MemoryFs;

// Checks which files a directory walk yields, in what order, and what it reports about the entries
// it passes over. The helper walk() runs one walk to its end and gathers both streams as strings,
// so a test compares plain lists and a mismatch prints readably. Two tests drive TreeWalk by hand
// instead, one to give it a directory to leave out, the other to count the directories listed
// between one file and the next. All but the last use an in-memory file system, where errors and
// loops can be set up at will; the last uses a real directory.
struct Walked {
  std::vector<std::string> files;     // "path = relative"
  std::vector<std::string> problems;  // "path: why"
};

// Only unreadable puts the error number in its text. The switch has no default, which lets a
// compiler warn when an enumerator is added and not handled here.
std::string why(const WalkProblem& p) {
  switch (p.why) {
    case WalkSkip::unreadable: return "unreadable " + std::to_string(p.error);
    case WalkSkip::directory_link: return "link to a directory";
    case WalkSkip::not_ordinary: return "not ordinary";
    case WalkSkip::loop: return "loop";
    case WalkSkip::left_out: return "left out";
  }
  return "?";
}

// Files and problems land in separate lists, each in the order it came; how the two were
// interleaved is not kept.
Walked walk(HostFs& fs, const std::string& directory) {
  Walked w;
  for (const WalkedFile& f : walk_tree(fs, directory, [&](const WalkProblem& p) {
         w.problems.push_back(p.path + ": " + why(p));
       }))
    w.files.push_back(f.path + " = " + f.relative);
  return w;
}

TEST(BatchTreeWalk, FilesComeInByteOrderOfTheirNamesAtEveryDepth) {
  MemoryFs fs;
  // Files and directories share one order: "sub" (73 hex) comes after "b.ws" (62) and before the
  // name that begins with C3. Bytes have to compare as unsigned, or C3 would be negative and come
  // first.
  for (const char* name : {"arch/sub/z", "arch/b.ws", "arch/\xc3\xa9.ws", "arch/A.WS", "arch/sub/a",
                           "arch/_x", "arch/.hidden", "arch/sub/deeper/still/x.ws", "arch/B"})
    fs.add_file(name);
  // An empty directory gives neither a file nor a problem.
  fs.add_directory("arch/empty");
  const Walked w = walk(fs, "arch");
  EXPECT_EQ(w.files, (std::vector<std::string>{
                         "arch/.hidden = .hidden", "arch/A.WS = A.WS", "arch/B = B",
                         "arch/_x = _x", "arch/b.ws = b.ws", "arch/sub/a = sub/a",
                         "arch/sub/deeper/still/x.ws = sub/deeper/still/x.ws",
                         "arch/sub/z = sub/z", "arch/\xc3\xa9.ws = \xc3\xa9.ws"}));
  EXPECT_TRUE(w.problems.empty());
  // The named directory as it was written: a trailing slash is not doubled.
  EXPECT_EQ(walk(fs, "arch/sub/deeper/").files,
            (std::vector<std::string>{"arch/sub/deeper/still/x.ws = still/x.ws"}));
}

TEST(BatchTreeWalk, WhatCannotBeConvertedIsReportedAndTheWalkGoesOn) {
  MemoryFs fs;
  fs.add_file("arch/a.ws");
  fs.add_file("arch/locked/secret.ws");
  fs.add_file("arch/m.ws");
  fs.add_file("arch/sub/x.ws");
  fs.add_file("elsewhere/y.ws");
  fs.add_symlink("arch/dirlink", "elsewhere");
  fs.add_symlink("arch/filelink.ws", "elsewhere/y.ws");
  fs.add_symlink("arch/dangling", "nowhere");
  // A link is judged by what it leads to: this one ends at a FIFO and is not ordinary, while
  // filelink.ws is yielded under the link's own name.
  fs.add_symlink("arch/fifolink", "elsewhere/fifo");
  fs.add_other("elsewhere/fifo");
  fs.add_other("arch/fifo");
  // The same directory as arch, met again below itself. Going into it would never end, so it is
  // reported as a loop.
  fs.add_same_directory("arch/sub/again", "arch");
  fs.fail_list("arch/locked", EACCES);
  fs.fail_status("arch/m.ws", EIO);
  const Walked w = walk(fs, "arch");
  EXPECT_EQ(w.files, (std::vector<std::string>{"arch/a.ws = a.ws",
                                               "arch/filelink.ws = filelink.ws",
                                               "arch/sub/x.ws = sub/x.ws"}));
  // Problems come in the order of the walk too, and files after a failed entry are still found:
  // sub/x.ws comes after both locked and m.ws.
  EXPECT_EQ(w.problems, (std::vector<std::string>{
                            "arch/dangling: unreadable " + std::to_string(ENOENT),
                            "arch/dirlink: link to a directory",
                            "arch/fifo: not ordinary",
                            "arch/fifolink: not ordinary",
                            "arch/locked: unreadable " + std::to_string(EACCES),
                            "arch/m.ws: unreadable " + std::to_string(EIO),
                            "arch/sub/again: loop",
                        }));
}

// Outputs mirrored inside the tree are left out of the next walk.
TEST(BatchTreeWalk, TheDirectoryToLeaveOutIsNotWalked) {
  MemoryFs fs;
  // arch/txt/arch/A.WS is where an earlier run over arch with arch/txt as its output directory
  // would have put A.WS.
  for (const char* name : {"arch/A.WS", "arch/txt/arch/A.WS", "arch/sub/B.WS"}) fs.add_file(name);
  FileStatus txt;
  // The walk is told what to leave out by the directory's status, not its path, so the status has
  // to be read before the walk is made.
  ASSERT_EQ(fs.status("arch/txt", true, txt), 0);
  std::vector<std::string> files, problems;
  TreeWalk walk(fs, "arch", [&](const WalkProblem& p) {
    // A problem of another kind would show as ": ?" and fail the comparison below.
    problems.push_back(p.path + (p.why == WalkSkip::left_out ? ": left out" : ": ?"));
  }, txt);
  while (auto f = walk.next()) files.push_back(f->path);
  EXPECT_EQ(files, (std::vector<std::string>{"arch/A.WS", "arch/sub/B.WS"}));
  EXPECT_EQ(problems, std::vector<std::string>{"arch/txt: left out"});
}

TEST(BatchTreeWalk, TheNamedDirectoryMayBeALinkButMustBeADirectory) {
  MemoryFs fs;
  fs.add_file("real/a.ws");
  fs.add_file("plain.ws");
  fs.add_symlink("link", "real");
  EXPECT_EQ(walk(fs, "link").files, (std::vector<std::string>{"link/a.ws = a.ws"}));
  // A failure on the named directory itself takes the same route as one further down: one problem
  // reported and no files.
  const Walked missing = walk(fs, "missing");
  EXPECT_TRUE(missing.files.empty());
  EXPECT_EQ(missing.problems,
            (std::vector<std::string>{"missing: unreadable " + std::to_string(ENOENT)}));
  EXPECT_EQ(walk(fs, "plain.ws").problems,
            (std::vector<std::string>{"plain.ws: unreadable " + std::to_string(ENOTDIR)}));
  fs.fail_list("real", EMFILE);
  EXPECT_EQ(walk(fs, "real").problems,
            (std::vector<std::string>{"real: unreadable " + std::to_string(EMFILE)}));
}

// A file is given as soon as it is found: only the directories on the way
// to it have been listed, and a tree of any depth is walked.
TEST(BatchTreeWalk, OneDirectoryAtATimeAndAnyDepth) {
  MemoryFs fs;
  std::string deep = "top";
  for (int i = 0; i < 400; ++i) deep += "/d";
  fs.add_file(deep + "/bottom.ws");
  fs.add_file("top/z/late.ws");
  TreeWalk walk(fs, "top", [](const WalkProblem& p) { ADD_FAILURE() << p.path; });
  const std::optional<WalkedFile> first = walk.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, deep + "/bottom.ws");
  // These are top and its 400 nested directories. "d" sorts before "z", so top/z is known by name
  // but not yet listed; the next file brings the count to 402.
  EXPECT_EQ(fs.listed().size(), 401u);
  EXPECT_EQ(walk.next()->relative, "z/late.ws");
  EXPECT_EQ(fs.listed().size(), 402u);
  EXPECT_FALSE(walk.next());
  // Asked twice on purpose: a finished walk stays finished.
  EXPECT_FALSE(walk.next());
}

// The same on the real file system, whose status calls tell links, FIFOs
// and directories apart.
TEST(BatchTreeWalk, OnTheHostsOwnFileSystem) {
  test::TempDir dir;
  dir.write_file("arch/b.ws", "b");
  dir.write_file("arch/sub/c.ws", "c");
  dir.write_file("other/d.ws", "d");
  std::filesystem::create_directory_symlink(dir / "other", dir.path() / "arch/a-dir-link");
  std::filesystem::create_symlink(dir / "other/d.ws", dir.path() / "arch/a-file-link.ws");
  // Opening a FIFO for reading normally waits for a writer, so the walk has to tell it by its
  // status alone.
  ASSERT_EQ(::mkfifo((dir / "arch/fifo").c_str(), 0600), 0);
  PosixFs fs;
  const Walked w = walk(fs, dir / "arch");
  // Each literal is joined to the directory whole, " = " part included, so only the path on the
  // left gets the prefix.
  EXPECT_EQ(w.files, (std::vector<std::string>{dir / "arch/a-file-link.ws = a-file-link.ws",
                                               dir / "arch/b.ws = b.ws",
                                               dir / "arch/sub/c.ws = sub/c.ws"}));
  EXPECT_EQ(w.problems, (std::vector<std::string>{dir / "arch/a-dir-link: link to a directory",
                                                  dir / "arch/fifo: not ordinary"}));
}

}  // namespace
}  // namespace kestra
