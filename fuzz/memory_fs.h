/*
 * Maps cleaned path names to shared nodes, each a directory mark or a string of bytes. Calls that
 * take a path bring it to one spelling, look it up under the one mutex and answer with 0 or an
 * errno value. Opening or creating a file hands out a handle with its own position that shares the
 * node's bytes, so handles on one file see each other's writes. Directories hold no list of
 * children: membership is read off the names. Handles borrow the mutex, so the file system must
 * outlive them.
 */
#pragma once
// A whole file system in memory, for running the command line on any
// arguments without creating or replacing a single real file: ordinary
// files and directories by name, no links. Safe for the command line's
// workers and the threads that write behind them: one lock for all.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/host_fs.h"

namespace kestra::fuzz {

class MemoryFs final : public HostFs {
 public:
  MemoryFs() { nodes_["."] = directory(); }

  // Puts a file or a directory by its name; the directories above it must
  // be there.
  void add_file(const std::string& name, std::string bytes) {
    // Replaces whatever node had this name; handles already open on the old node keep its bytes.
    // Neither this nor add_directory takes the lock, so both belong to the setup, before other
    // threads use the map.
    auto node = std::make_shared<Node>();
    node->inode = ++inodes_;
    node->bytes = std::move(bytes);
    nodes_[clean(name)] = std::move(node);
  }
  void add_directory(const std::string& name) { nodes_[clean(name)] = directory(); }

  int open_read(const std::string& path, std::unique_ptr<HostFile>& out) override {
    const std::lock_guard lock(mutex_);
    const auto it = nodes_.find(clean(path));
    if (it == nodes_.end()) return ENOENT;
    if (it->second->is_directory) return EISDIR;
    out = std::make_unique<File>(it->second, mutex_, false);
    return 0;
  }
  int create(const std::string& path, std::unique_ptr<HostFile>& out) override {
    const std::lock_guard lock(mutex_);
    const std::string name = clean(path);
    if (nodes_.count(name) != 0) return EEXIST;
    // Checked before the node is made, so a refused create leaves the map as it was.
    if (const int e = parent_is_directory(name); e != 0) return e;
    auto node = std::make_shared<Node>();
    node->inode = ++inodes_;
    nodes_[name] = node;
    out = std::make_unique<File>(node, mutex_, true);
    return 0;
  }
  int create_private(const std::string& path, std::unique_ptr<HostFile>& out) override {
    // Must not lock here: create() takes the mutex, which is not recursive.
    return create(path, out);
  }
  // The unnamed flag makes no difference, as there are no links to follow.
  int status(const std::string& path, bool, FileStatus& out) override {
    const std::lock_guard lock(mutex_);
    const auto it = nodes_.find(clean(path));
    if (it == nodes_.end()) return ENOENT;
    out = it->second->status();
    return 0;
  }
  int unlink(const std::string& path) override {
    const std::lock_guard lock(mutex_);
    const auto it = nodes_.find(clean(path));
    if (it == nodes_.end()) return ENOENT;
    if (it->second->is_directory) return EISDIR;
    // Drops only the name. An open handle shares the node, and can read and write it until the
    // handle is gone.
    nodes_.erase(it);
    return 0;
  }
  int list(const std::string& directory, std::vector<DirEntry>& out) override {
    const std::lock_guard lock(mutex_);
    const std::string name = clean(directory);
    const auto it = nodes_.find(name);
    if (it == nodes_.end()) return ENOENT;
    if (!it->second->is_directory) return ENOTDIR;
    out.clear();
    // Only direct children count: for "a" the prefix is "a/", so "a/b" is listed as "b", while
    // "a/b/c" has a further slash and is passed over. For "." the prefix is empty and names
    // without any slash match. The map's order makes the result sorted.
    const std::string prefix = name == "." ? "" : name + "/";
    for (const auto& [path, node] : nodes_)
      if (path != "." && path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
        out.push_back({path.substr(prefix.size())});
    return 0;
  }
  int rename(const std::string& from, const std::string& to) override {
    const std::lock_guard lock(mutex_);
    return move(from, to);
  }
  int rename_new(const std::string& from, const std::string& to) override {
    const std::lock_guard lock(mutex_);
    // Test and move share one lock, so no other thread can create the target between them.
    if (nodes_.count(clean(to)) != 0) return EEXIST;
    return move(from, to);
  }
  int make_directory(const std::string& path) override {
    const std::lock_guard lock(mutex_);
    const std::string name = clean(path);
    if (const auto it = nodes_.find(name); it != nodes_.end())
      return it->second->is_directory ? 0 : EEXIST;
    if (const int e = parent_is_directory(name); e != 0) return e;
    nodes_[name] = directory();
    return 0;
  }
  int create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) override {
    const std::lock_guard lock(mutex_);
    const auto it = nodes_.find(clean(directory));
    if (it == nodes_.end()) return ENOENT;
    if (!it->second->is_directory) return ENOTDIR;
    // The node never enters the map: the handle is its only owner, and the bytes go when the
    // handle does.
    auto node = std::make_shared<Node>();
    node->inode = ++inodes_;
    out = std::make_unique<File>(node, mutex_, true);
    return 0;
  }
  int adopt_standard(int fd, std::unique_ptr<HostFile>& out) override {
    out = PosixFs::adopt(fd, false);
    return 0;
  }

 private:
  struct Node {
    bool is_directory = false;
    std::uint64_t inode = 0;
    std::string bytes;

    FileStatus status() const {
      FileStatus s;
      s.kind = is_directory ? FileKind::directory : FileKind::regular;
      s.device = 1;
      s.inode = inode;
      s.size = bytes.size();
      s.mode = is_directory ? 0755 : 0644;
      return s;
    }
  };

  class File final : public HostFile {
   public:
    File(std::shared_ptr<Node> node, std::mutex& mutex, bool writable)
        : node_(std::move(node)), mutex_(mutex), writable_(writable) {}
    IoResult read(std::span<std::uint8_t> into) override {
      const std::lock_guard lock(mutex_);
      // Another handle may have cut the file below this position; the inner min keeps the unsigned
      // subtraction from wrapping. With 10 bytes and the position at 8, a buffer of 4 gets 2; at
      // 12 it gets 0.
      const std::size_t n = std::min(into.size(), node_->bytes.size() - std::min(at_, node_->bytes.size()));
      if (n > 0) std::memcpy(into.data(), node_->bytes.data() + at_, n);
      at_ += n;
      return {n, 0};
    }
    IoResult write(std::span<const std::uint8_t> bytes) override {
      if (!writable_) return {0, EBADF};
      const std::lock_guard lock(mutex_);
      // A position past the end, as after a truncate, first has the gap filled with zero bytes;
      // replace() would throw there otherwise.
      if (node_->bytes.size() < at_) node_->bytes.resize(at_);
      // The count replaced is clamped at the end of the string, so one call both overwrites and
      // extends: 4 bytes at position 8 of 10 replace 2 and leave 12.
      node_->bytes.replace(at_, bytes.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
      at_ += bytes.size();
      return {bytes.size(), 0};
    }
    int truncate(std::uint64_t length) override {
      if (!writable_) return EBADF;
      const std::lock_guard lock(mutex_);
      // Grows with zero bytes as well as cuts; the handle's position stays where it was.
      node_->bytes.resize(length);
      return 0;
    }
    int status(FileStatus& out) override {
      const std::lock_guard lock(mutex_);
      out = node_->status();
      return 0;
    }
    int rewind() override {
      at_ = 0;
      return 0;
    }
    int close() override { return 0; }

   private:
    std::shared_ptr<Node> node_;
    std::mutex& mutex_;
    bool writable_;
    std::size_t at_ = 0;
  };

  static std::shared_ptr<Node> directory() {
    auto node = std::make_shared<Node>();
    node->is_directory = true;
    return node;
  }

  // One spelling per name: no "./" in front, no "/" twice or at the end.
  static std::string clean(std::string path) {
    // "./a//b/" becomes "a/b", "./" becomes "." and "/" stays "/".
    std::string out;
    for (const char c : path)
      if (c != '/' || out.empty() || out.back() != '/') out += c;
    while (out.starts_with("./")) out.erase(0, 2);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out.empty() ? "." : out;
  }

  // The caller holds the lock. All checks come before the erase, so a failed move changes nothing;
  // an existing regular file at the target is replaced.
  int move(const std::string& from, const std::string& to) {
    const auto it = nodes_.find(clean(from));
    if (it == nodes_.end()) return ENOENT;
    const std::string target = clean(to);
    if (const auto there = nodes_.find(target); there != nodes_.end() && there->second->is_directory)
      return EISDIR;
    if (const int e = parent_is_directory(target); e != 0) return e;
    // Copied before the erase, which would otherwise release the map's reference and leave the
    // iterator invalid.
    auto node = it->second;
    nodes_.erase(it);
    nodes_[target] = std::move(node);
    return 0;
  }

  // Expects a cleaned name and the lock held. "a/b" asks for "a", "b" for "." and "/b" for "/",
  // which exists only if it was added.
  int parent_is_directory(const std::string& name) const {
    const std::size_t slash = name.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const auto it = nodes_.find(parent);
    if (it == nodes_.end()) return ENOENT;
    return it->second->is_directory ? 0 : ENOTDIR;
  }

  std::mutex mutex_;
  // Keys are always results of clean(); a raw path could miss its node.
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::uint64_t inodes_ = 0;
};

}  // namespace kestra::fuzz
