#pragma once
// The base of the tests' decorators of a file system: every call, and every
// call on a file it opened, passed on to another file system, each through
// one hook, so that a decorator writes only what it adds (a fault, a lock).
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host_fs.h"

namespace kestra::test {

// The calls, as a decorator tells them apart; `create` stands for create
// and create_private alike, as both make a new file by its name.
enum class Call {
  open_read, create, status, unlink, list, rename, rename_new, make_directory, create_unnamed,
  adopt_standard, read, write, truncate, rewind, sync, take_access, set_modified, close
};

// A file that passes every call on to `inner`.
class ForwardingFile : public HostFile {
 public:
  explicit ForwardingFile(std::unique_ptr<HostFile> inner) : inner_(std::move(inner)) {}

  IoResult read(std::span<std::uint8_t> into) override;
  IoResult write(std::span<const std::uint8_t> bytes) override;
  int truncate(std::uint64_t length) override;
  int status(FileStatus& out) override;
  int rewind() override;
  int sync() override;
  int take_access(const FileStatus& like) override;
  int set_modified(const FileTime& time) override;
  int close() override;

 protected:
  // Each call goes through here: `run` makes it on the inner file and
  // gives its errno.
  virtual int pass(Call call, const std::function<int()>& run);
  HostFile& inner() { return *inner_; }
  // Closes the inner file now, as a decorator's destructor may need to.
  void release() { inner_.reset(); }

 private:
  std::unique_ptr<HostFile> inner_;
};

// A file system that passes every call on to inner().
class ForwardingFs : public HostFs {
 public:
  int open_read(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int create(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int create_private(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int status(const std::string& path, bool follow, FileStatus& out) override;
  int unlink(const std::string& path) override;
  int list(const std::string& directory, std::vector<DirEntry>& out) override;
  int rename(const std::string& from, const std::string& to) override;
  int rename_new(const std::string& from, const std::string& to) override;
  int make_directory(const std::string& path) override;
  int create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) override;
  int adopt_standard(int fd, std::unique_ptr<HostFile>& out) override;

 protected:
  virtual HostFs& inner() = 0;
  // Each call goes through here: `run` makes it on inner() and gives its
  // errno; a file it opens is handed on through wrap(), inside `run`.
  virtual int pass(Call call, const std::function<int()>& run);
  virtual std::unique_ptr<HostFile> wrap(std::unique_ptr<HostFile> file);

 private:
  int opened(Call call, std::unique_ptr<HostFile>& out,
             const std::function<int(std::unique_ptr<HostFile>&)>& open);
};

}  // namespace kestra::test
