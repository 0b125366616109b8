#pragma once
// Any file system for more than one thread: each call, and each call on a
// file it opened, holds one lock. The fault-injecting file system counts
// its calls, and a run may read in one thread while it writes behind in
// another.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/host_fs.h"
#include "support/forwarding_fs.h"

namespace kestra::test {

class LockedFs final : public ForwardingFs {
 public:
  explicit LockedFs(HostFs& fs) : fs_(fs) {}

  // Each write to a file takes at least this long, as on a slow disk, so
  // that writes made behind the conversion fall behind it as far as they
  // may. The lock is not held meanwhile.
  std::chrono::microseconds write_lag{0};

 protected:
  HostFs& inner() override { return fs_; }
  int pass(Call call, const std::function<int()>& run) override;
  std::unique_ptr<HostFile> wrap(std::unique_ptr<HostFile> file) override;

 private:
  HostFs& fs_;
  std::mutex mutex_;
};

}  // namespace kestra::test
