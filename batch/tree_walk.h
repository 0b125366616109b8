#pragma once
// The files below a directory named with -r, one at a time and in name
// order (the bytes of the names compared, as `LC_ALL=C ls` sorts), through
// the host file layer.
//
// A directory is walked at any depth, without recursion, and never twice
// on one path down (a bind mount can show a directory inside itself). A
// symbolic link to a file is a file, reached through the link; a link to
// a directory is not followed. What cannot be looked at or listed, and
// what is no ordinary file, is reported and skipped; the walk goes on.
// Memory: the names of the directories on the current path, whatever the
// number of files.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_fs.h"

namespace kestra {

struct WalkedFile {
  std::string path;      // to open: the named directory and `relative`
  std::string relative;  // below the named directory: "sub/A.WS"
};

enum class WalkSkip {
  unreadable,      // its status or its listing failed: `error` says why
  directory_link,  // a symbolic link to a directory, not followed
  not_ordinary,    // a FIFO, a device, a socket (or a link to one)
  loop,            // a directory that is one of its own parents
  left_out,        // the directory the walk was told to leave out
};

struct WalkProblem {
  std::string path;
  WalkSkip why = WalkSkip::unreadable;
  int error = 0;
};

class TreeWalk {
 public:
  using Report = std::function<void(const WalkProblem&)>;

  // `directory` is named by the user, so a link to a directory there is
  // followed. A name that is no directory is reported as unreadable
  // (ENOTDIR) and gives no files.
  // `leave_out`: a directory below that is not walked (the outputs of an
  // earlier run, when they are mirrored inside the tree).
  TreeWalk(HostFs& fs, std::string directory, Report report,
           std::optional<FileStatus> leave_out = std::nullopt);

  // The next file, or nothing once the whole tree is walked.
  std::optional<WalkedFile> next();

 private:
  struct Level {
    std::string path;
    std::string relative;
    std::vector<std::string> names;  // sorted
    std::size_t next = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  void enter(std::string path, std::string relative, const FileStatus& id);

  HostFs& fs_;
  Report report_;
  std::optional<FileStatus> leave_out_;
  std::vector<Level> levels_;
};

// The whole walk at once.
std::vector<WalkedFile> walk_tree(HostFs& fs, const std::string& directory,
                                  const TreeWalk::Report& report);

}  // namespace kestra
