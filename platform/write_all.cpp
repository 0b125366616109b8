/*
 * Loops on write until the span is used up or an error ends it; the text overload goes through the
 * same loop and turns its IoResult into a bool and errno.
 */
#include "platform/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kestra {
namespace {

// How long to wait for a full descriptor before trying again.
constexpr int FullWaitMs = 100;

}  // namespace

IoResult write_all(int fd, std::span<const std::uint8_t> bytes) noexcept {
  IoResult r;
  while (r.bytes < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + r.bytes, bytes.size() - r.bytes);
    if (n > 0) {
      r.bytes += static_cast<std::size_t>(n);
    } else if (n == 0) {
      r.error = ENOSPC;
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The result of poll is not looked at: ready, timed out or interrupted, the next write
      // decides.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, FullWaitMs);
    } else if (errno != EINTR) {
      r.error = errno;
      break;
    }
  }
  return r;
}

bool write_all(int fd, std::string_view text) noexcept {
  const IoResult r =
      write_all(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  // Needed for the zero-byte write, whose ENOSPC was set only in the result.
  if (r.error != 0) errno = r.error;
  return r.error == 0;
}

}  // namespace kestra
