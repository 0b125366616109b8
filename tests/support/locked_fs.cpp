#include "support/locked_fs.h"

namespace kestra::test {
namespace {

class LockedFile final : public ForwardingFile {
 public:
  LockedFile(std::unique_ptr<HostFile> file, std::mutex& mutex)
      : ForwardingFile(std::move(file)), mutex_(mutex) {}
  ~LockedFile() override {
    const std::lock_guard lock(mutex_);
    release();
  }

 protected:
  int pass(Call, const std::function<int()>& run) override {
    const std::lock_guard lock(mutex_);
    return run();
  }

 private:
  std::mutex& mutex_;
};

}  // namespace

int LockedFs::pass(Call, const std::function<int()>& run) {
  const std::lock_guard lock(mutex_);
  return run();
}

std::unique_ptr<HostFile> LockedFs::wrap(std::unique_ptr<HostFile> file) {
  return std::make_unique<LockedFile>(std::move(file), mutex_);
}

}  // namespace kestra::test
