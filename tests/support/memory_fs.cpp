/*
 * Keeps a tree of files, directories and links as nodes keyed by their whole path, each directory
 * also holding the names below it in the order they were added. The add calls build the tree,
 * while open, status and list turn a path into its node through one shared lookup and pass on the
 * errno it gives.
 */
#include "support/memory_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestra::test {
namespace {

// Empty parts are dropped: "/a//b/" gives a and b, and "/" gives nothing, so callers check for the
// leading slash themselves.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) out.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

// Without the first two cases the key for "a" would become "/a", and the one for "/a" would become
// "//a".
std::string joined(const std::string& parent, const std::string& name) {
  if (parent.empty()) return name;
  if (parent == "/") return "/" + name;
  return parent + "/" + name;
}

constexpr int MaxLinks = 40;

}  // namespace

IoResult MemoryFile::read(std::span<std::uint8_t> into) {
  std::size_t room = std::min(into.size(), bytes_.size() - at_);
  // A read that would pass the offset is cut there and returns the error with the bytes before it:
  // with fail_at 4, asking for 8 of 10 bytes gives 4 and the error. Asking for exactly 4 succeeds,
  // and the next read gives 0 and the error.
  if (fail_at && at_ + room > *fail_at) room = *fail_at - at_;
  std::memcpy(into.data(), bytes_.data() + at_, room);
  at_ += room;
  if (fail_at && at_ == *fail_at && room < into.size()) return {room, error};
  return {room, 0};
}

int MemoryFile::status(FileStatus& out) {
  out = FileStatus{};
  out.kind = FileKind::regular;
  out.device = 1;
  out.size = bytes_.size();
  return 0;
}

MemoryFs::Node& MemoryFs::add(const std::string& path, FileKind kind) {
  const std::vector<std::string> parts = components(path);
  std::string at = path.starts_with("/") ? "/" : "";
  if (!at.empty() && !nodes_.count(at)) {
    nodes_[at].kind = FileKind::directory;
    nodes_[at].inode = next_inode_++;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string next = joined(at, parts[i]);
    const bool last = i + 1 == parts.size();
    if (!nodes_.count(next)) {
      // The first name of a relative path has no parent node to be listed in.
      if (!at.empty()) nodes_[at].names.push_back(parts[i]);
      Node& node = nodes_[next];
      node.kind = last ? kind : FileKind::directory;
      node.inode = next_inode_++;
    }
    at = next;
  }
  return nodes_[at];
}

void MemoryFs::add_file(const std::string& path, std::string bytes) {
  add(path, FileKind::regular).bytes = std::move(bytes);
}
void MemoryFs::add_directory(const std::string& path) { add(path, FileKind::directory); }
void MemoryFs::add_symlink(const std::string& path, const std::string& target) {
  add(path, FileKind::symlink).target = target;
}
void MemoryFs::add_other(const std::string& path) { add(path, FileKind::other); }
void MemoryFs::add_same_directory(const std::string& path, const std::string& existing) {
  Node& node = add(path, FileKind::directory);
  node.same_as = existing;
  // The shared inode lets a walk recognise both paths as one directory; `at` throws if `existing`
  // is not a key.
  node.inode = nodes_.at(existing).inode;
}

MemoryFs::Node* MemoryFs::find(const std::string& path, bool follow, std::string& real,
                               int& error) {
  std::vector<std::string> parts = components(path);
  real = path.starts_with("/") ? "/" : "";
  int links = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string next = joined(real, parts[i]);
    auto it = nodes_.find(next);
    if (it == nodes_.end()) {
      error = ENOENT;
      return nullptr;
    }
    Node* node = &it->second;
    const bool last = i + 1 == parts.size();
    if (node->kind == FileKind::symlink && (!last || follow)) {
      // Counted across restarts, so a link that leads back to itself ends in ELOOP at the 41st
      // step.
      if (++links > MaxLinks) {
        error = ELOOP;
        return nullptr;
      }
      // Start again from the link's target with the rest of the path.
      std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    parts.end());
      parts = components(node->target);
      parts.insert(parts.end(), rest.begin(), rest.end());
      real = node->target.starts_with("/") ? "/" : "";
      // The loop's increment wraps this to 0, the first name of the new path.
      i = static_cast<std::size_t>(-1);
      continue;
    }
    if (!node->same_as.empty()) {
      // Names below a second place are then looked up under the directory it repeats.
      real = node->same_as;
      continue;
    }
    if (!last && node->kind != FileKind::directory) {
      error = ENOTDIR;
      return nullptr;
    }
    real = next;
  }
  // A path without names skips the loop, and a second place has moved `real` elsewhere, so the
  // node is fetched by the final key.
  auto it = nodes_.find(real);
  if (it == nodes_.end()) {
    error = ENOENT;
    return nullptr;
  }
  return &it->second;
}

int MemoryFs::open_read(const std::string& path, std::unique_ptr<HostFile>& out) {
  std::string real;
  int error = 0;
  Node* node = find(path, true, real, error);
  if (node == nullptr) return error;
  if (node->kind == FileKind::directory) return EISDIR;
  out = std::make_unique<MemoryFile>(node->bytes);
  return 0;
}

int MemoryFs::status(const std::string& path, bool follow, FileStatus& out) {
  // Matched on the path exactly as passed, before any lookup, so even a missing path can be given
  // another error.
  if (auto e = status_errors_.find(path); e != status_errors_.end()) return e->second;
  std::string real;
  int error = 0;
  Node* node = find(path, follow, real, error);
  if (node == nullptr) return error;
  out = FileStatus{};
  out.kind = node->kind;
  out.device = 1;
  out.inode = node->inode;
  out.size = node->bytes.size();
  return 0;
}

int MemoryFs::list(const std::string& directory, std::vector<DirEntry>& out) {
  // Noted before anything can fail, so refused listings count too.
  listed_.push_back(directory);
  if (auto e = list_errors_.find(directory); e != list_errors_.end()) return e->second;
  std::string real;
  int error = 0;
  Node* node = find(directory, true, real, error);
  if (node == nullptr) return error;
  if (node->kind != FileKind::directory) return ENOTDIR;
  out.clear();
  for (const std::string& name : node->names) out.push_back({name});
  return 0;
}

}  // namespace kestra::test
