#pragma once
// A file system in memory for the helpers that only look and read: a tree
// of files, directories, symbolic links and other files (FIFOs, devices),
// where a test can make a listing or a status call fail, and can show a
// directory again at a second place, as a bind mount does, to make a loop.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_fs.h"

namespace kestra::test {

// A file's bytes, read through HostFile; a read fails with `error` once
// `fail_at` bytes are read.
class MemoryFile final : public HostFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::size_t> fail_at;
  int error = EIO;

  IoResult read(std::span<std::uint8_t> into) override;
  IoResult write(std::span<const std::uint8_t>) override { return {0, EBADF}; }
  int truncate(std::uint64_t) override { return EBADF; }
  int status(FileStatus& out) override;
  int close() override { return 0; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Paths are relative ("arch/sub/A.WS") or absolute, as the test writes
// them; the parents of what is added are made as needed.
class MemoryFs final : public HostFs {
 public:
  void add_file(const std::string& path, std::string bytes = "");
  void add_directory(const std::string& path);
  void add_symlink(const std::string& path, const std::string& target);
  void add_other(const std::string& path);
  // `path` is the directory `existing` once more, with its inode.
  void add_same_directory(const std::string& path, const std::string& existing);
  void fail_list(const std::string& path, int error) { list_errors_[path] = error; }
  void fail_status(const std::string& path, int error) { status_errors_[path] = error; }

  // The directories listed so far, in order.
  const std::vector<std::string>& listed() const { return listed_; }

  int open_read(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int create(const std::string&, std::unique_ptr<HostFile>&) override { return EROFS; }
  int create_private(const std::string&, std::unique_ptr<HostFile>&) override { return EROFS; }
  int status(const std::string& path, bool follow, FileStatus& out) override;
  int unlink(const std::string&) override { return EROFS; }
  int list(const std::string& directory, std::vector<DirEntry>& out) override;
  int rename(const std::string&, const std::string&) override { return EROFS; }
  int rename_new(const std::string&, const std::string&) override { return EROFS; }
  int make_directory(const std::string&) override { return EROFS; }
  int create_unnamed(const std::string&, std::unique_ptr<HostFile>&) override { return EROFS; }
  int adopt_standard(int, std::unique_ptr<HostFile>&) override { return EBADF; }

 private:
  struct Node {
    FileKind kind = FileKind::other;
    std::string bytes;
    std::string target;      // a symbolic link's
    std::string same_as;     // a second place of a directory
    std::uint64_t inode = 0;
    std::vector<std::string> names;  // a directory's, in the order added
  };
  Node& add(const std::string& path, FileKind kind);
  // The node a path leads to, links followed on the way (and at its end
  // when `follow`); its real path in `real`.
  Node* find(const std::string& path, bool follow, std::string& real, int& error);

  std::map<std::string, Node> nodes_;
  std::map<std::string, int> list_errors_;
  std::map<std::string, int> status_errors_;
  std::vector<std::string> listed_;
  std::uint64_t next_inode_ = 1;
};

}  // namespace kestra::test
