#pragma once
// A whole file system in memory: files, directories, symbolic links and
// other files (FIFOs, devices) by name. It serves the walks over trees a
// test builds, where a listing or a status call can be made to fail and a
// directory shown again at a second place, as a bind mount does, to make a
// loop; and it lets the command line run on any arguments without creating
// or replacing a single real file. Safe for the command line's workers and
// the threads that write behind them: one lock for all. Header only, over
// platform/ alone, so that the fuzz targets can take it as it is.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_fs.h"

namespace kestra::test {

class MemoryFs final : public HostFs {
 public:
  MemoryFs() : root_(made(FileKind::directory)), here_(made(FileKind::directory)) {}

  // Paths are absolute, or relative to the directory the run is in
  // ("arch/sub/A.WS"), as the test writes them; the directories above what
  // is added are made as needed. A link's target is a path of that kind
  // too, taken from there and not from the link's own directory.
  void add_file(const std::string& path, std::string bytes = "") {
    const std::lock_guard lock(mutex_);
    added(path, FileKind::regular).bytes = std::move(bytes);
  }
  void add_directory(const std::string& path) {
    const std::lock_guard lock(mutex_);
    added(path, FileKind::directory);
  }
  void add_symlink(const std::string& path, const std::string& target) {
    const std::lock_guard lock(mutex_);
    added(path, FileKind::symlink).target = target;
  }
  void add_other(const std::string& path) {
    const std::lock_guard lock(mutex_);
    added(path, FileKind::other);
  }
  // `path` is the directory `existing` once more, with its inode.
  void add_same_directory(const std::string& path, const std::string& existing) {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Node> same;
    if (find(existing, true, same) != 0 || same->kind != FileKind::directory)
      throw std::logic_error("no directory " + existing);
    Node& node = added(path, FileKind::directory);
    node.same_as = same;
    node.inode = same->inode;
  }
  // Calls on exactly this path fail with `error`.
  void fail_list(const std::string& path, int error) { list_errors_[path] = error; }
  void fail_status(const std::string& path, int error) { status_errors_[path] = error; }

  // The directories listed so far, in order.
  const std::vector<std::string>& listed() const { return listed_; }

  int open_read(const std::string& path, std::unique_ptr<HostFile>& out) override {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node;
    if (const int e = find(path, true, node); e != 0) return e;
    if (node->kind == FileKind::directory) return EISDIR;
    out = std::make_unique<File>(node, mutex_, false);
    return 0;
  }
  int create(const std::string& path, std::unique_ptr<HostFile>& out) override {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Node> there;
    if (find(path, false, there) == 0) return EEXIST;
    Place place;
    if (const int e = place_of(path, place); e != 0) return e;
    std::shared_ptr<Node> node = made(FileKind::regular);
    place.directory->entries.emplace_back(place.name, node);
    out = std::make_unique<File>(node, mutex_, true);
    return 0;
  }
  int create_private(const std::string& path, std::unique_ptr<HostFile>& out) override {
    return create(path, out);
  }
  int status(const std::string& path, bool follow, FileStatus& out) override {
    const std::lock_guard lock(mutex_);
    if (auto e = status_errors_.find(path); e != status_errors_.end()) return e->second;
    std::shared_ptr<Node> node;
    if (const int e = find(path, follow, node); e != 0) return e;
    out = node->status();
    return 0;
  }
  int unlink(const std::string& path) override {
    const std::lock_guard lock(mutex_);
    Place place;
    if (const int e = place_of(path, place); e != 0) return e;
    const auto entry = place.directory->entry(place.name);
    if (entry == place.directory->entries.end()) return ENOENT;
    if (entry->second->kind == FileKind::directory) return EISDIR;
    place.directory->entries.erase(entry);
    return 0;
  }
  int list(const std::string& directory, std::vector<DirEntry>& out) override {
    const std::lock_guard lock(mutex_);
    listed_.push_back(directory);
    if (auto e = list_errors_.find(directory); e != list_errors_.end()) return e->second;
    std::shared_ptr<Node> node;
    if (const int e = find(directory, true, node); e != 0) return e;
    if (node->kind != FileKind::directory) return ENOTDIR;
    out.clear();
    for (const auto& [name, entry] : node->entries) out.push_back({name});
    return 0;
  }
  int rename(const std::string& from, const std::string& to) override {
    const std::lock_guard lock(mutex_);
    return move(from, to);
  }
  int rename_new(const std::string& from, const std::string& to) override {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Node> there;
    if (find(to, false, there) == 0) return EEXIST;
    return move(from, to);
  }
  int make_directory(const std::string& path) override {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Node> there;
    if (find(path, false, there) == 0) return there->kind == FileKind::directory ? 0 : EEXIST;
    Place place;
    if (const int e = place_of(path, place); e != 0) return e;
    place.directory->entries.emplace_back(place.name, made(FileKind::directory));
    return 0;
  }
  int create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) override {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node;
    if (const int e = find(directory, true, node); e != 0) return e;
    if (node->kind != FileKind::directory) return ENOTDIR;
    out = std::make_unique<File>(made(FileKind::regular), mutex_, true);
    return 0;
  }
  int adopt_standard(int fd, std::unique_ptr<HostFile>& out) override {
    out = PosixFs::adopt(fd, false);
    return 0;
  }

 private:
  static constexpr int MaxLinks = 40;

  struct Node {
    FileKind kind = FileKind::other;
    std::uint64_t inode = 0;
    std::string bytes;
    std::string target;         // a symbolic link's
    std::weak_ptr<Node> same_as;  // a second place of a directory
    // A directory's, in the order they were made. A second place holds
    // its directory weakly, so a loop of them is no loop of owners.
    using Entries = std::vector<std::pair<std::string, std::shared_ptr<Node>>>;
    Entries entries;

    Entries::iterator entry(const std::string& name) {
      return std::find_if(entries.begin(), entries.end(),
                          [&](const auto& e) { return e.first == name; });
    }
    FileStatus status() const {
      FileStatus s;
      s.kind = kind;
      s.device = 1;
      s.inode = inode;
      s.size = bytes.size();
      s.mode = kind == FileKind::directory ? 0755 : 0644;
      return s;
    }
  };

  class File final : public HostFile {
   public:
    File(std::shared_ptr<Node> node, std::mutex& mutex, bool writable)
        : node_(std::move(node)), mutex_(mutex), writable_(writable) {}
    IoResult read(std::span<std::uint8_t> into) override {
      const std::lock_guard lock(mutex_);
      const std::string& bytes = node_->bytes;
      const std::size_t n = std::min(into.size(), bytes.size() - std::min(at_, bytes.size()));
      if (n > 0) std::memcpy(into.data(), bytes.data() + at_, n);
      at_ += n;
      return {n, 0};
    }
    IoResult write(std::span<const std::uint8_t> bytes) override {
      if (!writable_) return {0, EBADF};
      const std::lock_guard lock(mutex_);
      if (node_->bytes.size() < at_) node_->bytes.resize(at_);
      node_->bytes.replace(at_, bytes.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
      at_ += bytes.size();
      return {bytes.size(), 0};
    }
    int truncate(std::uint64_t length) override {
      if (!writable_) return EBADF;
      const std::lock_guard lock(mutex_);
      node_->bytes.resize(static_cast<std::size_t>(length));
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

  // The directory that holds a path's last name, and that name.
  struct Place {
    std::shared_ptr<Node> directory;
    std::string name;
  };

  // The names of a path, "." and empty ones left out; ".." is a name like
  // any other, which no directory here holds.
  static std::vector<std::string> names_of(const std::string& path) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= path.size()) {
      const std::size_t slash = std::min(path.find('/', at), path.size());
      if (slash > at && path.compare(at, slash - at, ".") != 0) out.push_back(path.substr(at, slash - at));
      at = slash + 1;
    }
    return out;
  }

  std::shared_ptr<Node> made(FileKind kind) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->inode = next_inode_++;
    return node;
  }

  // The node `path` names, made with the directories above it if it is not
  // there; links are not followed.
  Node& added(const std::string& path, FileKind kind) {
    const std::vector<std::string> names = names_of(path);
    std::shared_ptr<Node> at = path.starts_with('/') ? root_ : here_;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (at->kind != FileKind::directory) throw std::logic_error("no directory above " + path);
      auto entry = at->entry(names[i]);
      if (entry == at->entries.end()) {
        at->entries.emplace_back(names[i], made(i + 1 == names.size() ? kind : FileKind::directory));
        entry = at->entries.end() - 1;
      }
      at = entry->second;
    }
    return *at;
  }

  // The node a path leads to, links followed on the way (and at its end
  // when `follow`).
  int find(const std::string& path, bool follow, std::shared_ptr<Node>& out) const {
    if (path.empty()) return ENOENT;
    std::vector<std::string> names = names_of(path);
    std::shared_ptr<Node> at = path.starts_with('/') ? root_ : here_;
    int links = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (at->kind != FileKind::directory) return ENOTDIR;
      const auto entry = at->entry(names[i]);
      if (entry == at->entries.end()) return ENOENT;
      std::shared_ptr<Node> next = entry->second;
      if (next->kind == FileKind::symlink && (i + 1 < names.size() || follow)) {
        if (++links > MaxLinks) return ELOOP;
        // Start again from the link's target with the rest of the path.
        std::vector<std::string> rest(names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end());
        names = names_of(next->target);
        names.insert(names.end(), rest.begin(), rest.end());
        at = next->target.starts_with('/') ? root_ : here_;
        i = static_cast<std::size_t>(-1);
        continue;
      }
      if (std::shared_ptr<Node> same = next->same_as.lock()) next = same;
      at = next;
    }
    out = at;
    return 0;
  }

  int place_of(const std::string& path, Place& out) const {
    std::vector<std::string> names = names_of(path);
    if (names.empty()) return path.empty() ? ENOENT : EBUSY;  // "/" or "." itself
    out.name = names.back();
    names.pop_back();
    std::string above = path.starts_with('/') ? "/" : ".";
    for (const std::string& name : names) above += "/" + name;
    if (const int e = find(above, true, out.directory); e != 0) return e;
    return out.directory->kind == FileKind::directory ? 0 : ENOTDIR;
  }

  // Whether `node` is `tree` or stands anywhere below it.
  static bool holds(const Node& tree, const Node* node) {
    if (&tree == node) return true;
    return std::any_of(tree.entries.begin(), tree.entries.end(),
                       [&](const auto& e) { return holds(*e.second, node); });
  }

  int move(const std::string& from, const std::string& to) {
    Place source, target;
    if (const int e = place_of(from, source); e != 0) return e;
    const auto entry = source.directory->entry(source.name);
    if (entry == source.directory->entries.end()) return ENOENT;
    std::shared_ptr<Node> there;
    if (find(to, false, there) == 0 && there->kind == FileKind::directory) return EISDIR;
    if (const int e = place_of(to, target); e != 0) return e;
    const std::shared_ptr<Node> node = entry->second;
    if (target.directory == source.directory && target.name == source.name) return 0;
    if (holds(*node, target.directory.get())) return EINVAL;  // into itself
    source.directory->entries.erase(entry);
    if (auto old = target.directory->entry(target.name); old != target.directory->entries.end())
      old->second = node;
    else
      target.directory->entries.emplace_back(target.name, node);
    return 0;
  }

  std::mutex mutex_;
  std::uint64_t next_inode_ = 1;
  std::shared_ptr<Node> root_;  // "/"
  std::shared_ptr<Node> here_;  // where relative paths start
  std::map<std::string, int> list_errors_;
  std::map<std::string, int> status_errors_;
  std::vector<std::string> listed_;
};

}  // namespace kestra::test
