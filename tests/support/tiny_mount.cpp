#include "support/tiny_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kestra::test {

TinyMount::TinyMount(const std::string& at, const char* options) : at_(at) {
  std::error_code ignored;
  std::filesystem::create_directories(at, ignored);
  mounted_ = ::mount("kestra-test", at.c_str(), "tmpfs", 0, options) == 0;
  if (!mounted_) why_ = std::strerror(errno);
}

TinyMount::~TinyMount() {
  // Detached, so that a file a test left open cannot keep it.
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool TinyMount::read_only() {
  return ::mount("kestra-test", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace kestra::test
