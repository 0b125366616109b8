/*
 * Runs the calls on a file system and on its files under the one mutex of LockedFs. The files
 * refer to that mutex and to write_lag, so the LockedFs must outlive them.
 */
#include "support/locked_fs.h"

#include <thread>

namespace kestra::test {
namespace {

class LockedFile final : public ForwardingFile {
 public:
  LockedFile(std::unique_ptr<HostFile> file, std::mutex& mutex,
             const std::chrono::microseconds& write_lag)
      : ForwardingFile(std::move(file)), mutex_(mutex), write_lag_(write_lag) {}
  // The base class would destroy the inner file only after this body, with the lock already gone.
  ~LockedFile() override {
    const std::lock_guard lock(mutex_);
    release();
  }

 protected:
  int pass(Call call, const std::function<int()>& run) override {
    if (call == Call::write && write_lag_.count() > 0) std::this_thread::sleep_for(write_lag_);
    const std::lock_guard lock(mutex_);
    return run();
  }

 private:
  std::mutex& mutex_;
  const std::chrono::microseconds& write_lag_;
};

}  // namespace

int LockedFs::pass(Call, const std::function<int()>& run) {
  const std::lock_guard lock(mutex_);
  return run();
}

// Called from within pass() with the mutex held, so it must not lock it again.
std::unique_ptr<HostFile> LockedFs::wrap(std::unique_ptr<HostFile> file) {
  return std::make_unique<LockedFile>(std::move(file), mutex_, write_lag);
}

}  // namespace kestra::test
