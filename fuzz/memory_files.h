#pragma once
// Host files held in memory for the fuzz checks: an input that can fail with
// EIO from a chosen offset on, and an output on a disk of a chosen size.
// They keep the HostFile contract that the channels rely on: a read fills
// its buffer unless the file ends (or fails) first, a write moves every byte
// or says how many reached the file.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host_file.h"

namespace kestra::fuzz {

class MemoryInput final : public HostFile {
 public:
  // Reads that reach `fail_at` stop there with EIO.
  explicit MemoryInput(std::string_view bytes, std::optional<std::size_t> fail_at = {})
      : bytes_(bytes), fail_at_(fail_at) {}

  IoResult read(std::span<std::uint8_t> into) override {
    std::size_t limit = bytes_.size();
    int error = 0;
    if (fail_at_ && *fail_at_ < limit && at_ + into.size() > *fail_at_) {
      limit = *fail_at_;
      error = EIO;
    }
    const std::size_t n = std::min(into.size(), limit - std::min(limit, at_));
    if (n > 0) std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return {n, error};
  }
  IoResult write(std::span<const std::uint8_t>) override { return {0, EBADF}; }
  int truncate(std::uint64_t) override { return EBADF; }
  int status(FileStatus& out) override {
    out.kind = FileKind::regular;
    out.device = 1;
    out.inode = 1;
    out.size = bytes_.size();
    return 0;
  }
  int close() override { return 0; }

 private:
  std::string_view bytes_;
  std::optional<std::size_t> fail_at_;
  std::size_t at_ = 0;
};

class MemoryOutput final : public HostFile {
 public:
  // `file` collects what reaches the disk; a disk of `capacity` bytes
  // refuses the rest with ENOSPC.
  explicit MemoryOutput(std::string& file, std::optional<std::uint64_t> capacity = {})
      : file_(file), capacity_(capacity) {}

  IoResult read(std::span<std::uint8_t>) override { return {0, EBADF}; }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    std::size_t n = bytes.size();
    if (capacity_)
      n = std::min<std::uint64_t>(n,
                                  *capacity_ - std::min<std::uint64_t>(*capacity_, file_.size()));
    file_.append(reinterpret_cast<const char*>(bytes.data()), n);
    return {n, n < bytes.size() ? ENOSPC : 0};
  }
  int truncate(std::uint64_t length) override {
    if (length < file_.size()) file_.resize(static_cast<std::size_t>(length));
    return 0;
  }
  int status(FileStatus& out) override {
    out.kind = FileKind::regular;
    out.device = 1;
    out.inode = 2;
    out.size = file_.size();
    return 0;
  }
  int close() override { return 0; }

 private:
  std::string& file_;
  std::optional<std::uint64_t> capacity_;
};

}  // namespace kestra::fuzz
