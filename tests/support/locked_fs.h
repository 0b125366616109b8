#pragma once
// Any file system for more than one thread: each call, and each call on a
// file it opened, holds one lock. The fault-injecting file system counts
// its calls, and a run may read in one thread while it writes behind in
// another.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host_fs.h"

namespace kestra::test {

class LockedFs final : public HostFs {
 public:
  explicit LockedFs(HostFs& fs) : fs_(fs) {}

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

 private:
  template <typename Open>
  int opened(std::unique_ptr<HostFile>& out, Open open);

  HostFs& fs_;
  std::mutex mutex_;
};

}  // namespace kestra::test
