/*
 * Keeps bytes in a temporary file that no directory entry names, then hands it over for reading.
 * The constructor opens the descriptor, write appends to it, and rewound comes last because it
 * gives the descriptor away.
 */
#include "driver/batch_spool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "driver/batch.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

std::string Spool::directory() {
  const char* dir = ::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

Spool::Spool() {
  const std::string dir = directory();
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = dir + "/kestra-spool-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0) fail(write_failure_code(errno), place::batch_spool_create);
}

Spool::~Spool() {
  if (fd_ >= 0) ::close(fd_);
}

void Spool::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes sets no errno, so it counts as ENOSPC; a short write just goes
    // round again with the rest.
    if (n <= 0) fail(write_failure_code(n < 0 ? errno : ENOSPC), place::batch_spool_write);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::unique_ptr<HostFile> Spool::rewound() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) fail(read_failure_code(errno), place::batch_spool_rewind);
  const int fd = fd_;
  // Ownership has moved on, so the destructor must not close this descriptor.
  fd_ = -1;
  return PosixFs::adopt(fd, true);
}

}  // namespace kestra
