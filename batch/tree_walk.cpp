/*
 * Walks a directory tree depth first with an explicit stack of levels instead of recursion.
 * Entering a directory lists it, sorts its names and pushes a level; each call for the next file
 * resumes at the top level's saved position and pops levels that are used up. Problems go to the
 * callback and the walk carries on. The constructor already enters the root, so the callback can
 * run before the first file is asked for.
 */
#include "batch/tree_walk.h"

#include <algorithm>
#include <cerrno>

#include "batch/output_names.h"

namespace kestra {

TreeWalk::TreeWalk(HostFs& fs, std::string directory, Report report,
                   std::optional<FileStatus> leave_out)
    : fs_(fs), report_(std::move(report)), leave_out_(leave_out) {
  FileStatus id;
  if (const int e = fs_.status(directory, true, id); e != 0) {
    report_({directory, WalkSkip::unreadable, e});
  } else if (id.kind != FileKind::directory) {
    report_({directory, WalkSkip::unreadable, ENOTDIR});
  } else {
    enter(std::move(directory), "", id);
  }
}

// Pushes a level only once the listing has succeeded. After a loop or a failed listing the stack
// is as it was, and next() goes on with the parent's following name.
void TreeWalk::enter(std::string path, std::string relative, const FileStatus& id) {
  // Compares with the levels now open, which are the parents. Device and inode must both match,
  // since inode numbers repeat across devices.
  for (const Level& level : levels_) {
    if (level.device == id.device && level.inode == id.inode) {
      report_({path, WalkSkip::loop, 0});
      return;
    }
  }
  std::vector<DirEntry> entries;
  if (const int e = fs_.list(path, entries); e != 0) {
    report_({path, WalkSkip::unreadable, e});
    return;
  }
  Level level{std::move(path), std::move(relative), {}, 0, id.device, id.inode};
  level.names.reserve(entries.size());
  for (DirEntry& entry : entries) level.names.push_back(std::move(entry.name));
  // std::string compares its bytes as unsigned char: byte order.
  std::sort(level.names.begin(), level.names.end());
  levels_.push_back(std::move(level));
}

std::optional<WalkedFile> TreeWalk::next() {
  while (!levels_.empty()) {
    Level& top = levels_.back();
    if (top.next == top.names.size()) {
      levels_.pop_back();
      continue;
    }
    // Moves on before the entry is looked at, so one that fails is not tried again. With names a,
    // sub, z, next is 2 while sub is walked, and z follows once its level is popped.
    const std::string& name = top.names[top.next++];
    WalkedFile found{join_path(top.path, name), join_path(top.relative, name)};
    FileStatus status;
    if (const int e = fs_.status(found.path, false, status); e != 0) {
      report_({found.path, WalkSkip::unreadable, e});
      continue;
    }
    if (status.kind == FileKind::symlink) {
      // Where the link leads decides; a link that leads nowhere cannot be
      // read.
      FileStatus target;
      if (const int e = fs_.status(found.path, true, target); e != 0) {
        report_({found.path, WalkSkip::unreadable, e});
        continue;
      }
      if (target.kind == FileKind::regular) return found;
      report_({found.path,
               target.kind == FileKind::directory ? WalkSkip::directory_link : WalkSkip::not_ordinary,
               0});
      continue;
    }
    switch (status.kind) {
      case FileKind::regular:
        return found;
      case FileKind::directory:
        if (leave_out_ && leave_out_->same_file(status)) {
          report_({found.path, WalkSkip::left_out, 0});
          break;
        }
        enter(std::move(found.path), std::move(found.relative), status);  // `top` may move
        break;
      default:
        report_({found.path, WalkSkip::not_ordinary, 0});
        break;
    }
  }
  return std::nullopt;
}

std::vector<WalkedFile> walk_tree(HostFs& fs, const std::string& directory,
                                  const TreeWalk::Report& report) {
  std::vector<WalkedFile> files;
  TreeWalk walk(fs, directory, report);
  while (auto file = walk.next()) files.push_back(std::move(*file));
  return files;
}

}  // namespace kestra
