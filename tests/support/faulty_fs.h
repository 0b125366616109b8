#pragma once
// A file system that passes every call to the real one, except the calls a
// test tells it to fail, with the errno the test chooses.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_fs.h"

namespace kestra::test {

// The calls a fault can hit; `create` counts create and create_private
// alike, as both make a new file by its name.
enum class Call {
  open_read, create, status, unlink, list, rename, rename_new, make_directory, create_unnamed,
  adopt_standard, read, write, truncate, rewind, sync, take_access, set_modified, close
};

struct Fault {
  Call call;
  int error;
  int after = 0;          // calls of this kind that succeed first
  std::size_t bytes = 0;  // read or write: bytes moved before the error
  int times = 1;          // how many calls in a row fail
};

class FaultyFs : public HostFs {
 public:
  void inject(const Fault& fault) { faults_.push_back(fault); }
  int calls(Call call) const;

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

  // The fault for this call, if one is due; counts the call.
  std::optional<Fault> due(Call call);
  // Writes beyond this many bytes in all fail with ENOSPC, the bytes that
  // fit written first.
  std::optional<std::uint64_t> capacity;
  std::uint64_t written = 0;

 private:
  PosixFs real_;
  std::vector<Fault> faults_;
  std::map<Call, int> calls_;
};

}  // namespace kestra::test
