#pragma once
// The real file system with faults on demand: every call can be made to
// fail with a chosen errno, so the failure paths run without a broken disk.
#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "platform/host_fs.h"

namespace kestra::test {

class FaultFs final : public HostFs {
 public:
  // errno values to fail with; 0 lets the call through.
  int open_read_error = 0;
  int create_error = 0;
  int list_error = 0;
  // Writes fail with this errno once `write_budget` bytes have gone through
  // (counted over every file created from then on).
  int write_error = 0;
  std::size_t write_budget = 0;
  // Reads fail with this errno.
  int read_error = 0;

  int open_read(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int create(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int status(const std::string& path, bool follow, FileStatus& out) override {
    return real_.status(path, follow, out);
  }
  int unlink(const std::string& path) override { return real_.unlink(path); }
  int list(const std::string& directory, std::vector<DirEntry>& out) override {
    return list_error != 0 ? list_error : real_.list(directory, out);
  }

 private:
  PosixFs real_;
};

}  // namespace kestra::test
