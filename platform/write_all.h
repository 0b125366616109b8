#pragma once
// The one loop that writes every byte to a descriptor. A write may move
// fewer bytes than asked, a signal may interrupt it, and a descriptor that
// does not block may be full for a moment: none of these is a failure.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/host_fs.h"

namespace kestra {

// Writes all of `bytes` to `fd`, or stops at the first error: the bytes
// written before it, and its errno (ENOSPC for a write that moved nothing,
// which is what a full medium says).
IoResult write_all(int fd, std::span<const std::uint8_t> bytes) noexcept;

// The same for text, for callers that only ask whether it all went: false
// with errno set as a system call leaves it.
bool write_all(int fd, std::string_view text) noexcept;

}  // namespace kestra
