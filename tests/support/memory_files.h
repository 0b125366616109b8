#pragma once
// Host files in memory, for the tests, the fuzz checks and the benchmarks
// that want the streams and the converters without a disk: an input that
// can fail from a chosen offset on, an output on a disk of a chosen size,
// and a scratch file that gives back what was written to it. They keep the
// HostFile contract the streams rely on: a read fills its buffer unless the
// file ends (or fails) first, a write moves every byte or says how many
// reached the file. Header only, over platform/ alone, so that fuzz/ and
// bench/ can take it without the rest of the test support.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host_file.h"

namespace kestra::test {

// An input over bytes that outlive it; reads that reach `fail_at` stop
// there with EIO.
class MemoryInput final : public HostFile {
 public:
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
    out = FileStatus{};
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

// An output whose bytes reach `file` (or a string of its own); on a disk
// of `capacity` bytes the rest is refused with ENOSPC. Another file than
// any MemoryInput, by its identity.
class MemoryOutput : public HostFile {
 public:
  MemoryOutput() : file_(own_) {}
  explicit MemoryOutput(std::string& file, std::optional<std::uint64_t> capacity = {})
      : file_(file), capacity_(capacity) {}
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;

  const std::string& bytes() const { return file_; }

  IoResult read(std::span<std::uint8_t>) override { return {0, EBADF}; }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    std::size_t n = bytes.size();
    if (capacity_)
      n = std::min<std::uint64_t>(n, *capacity_ - std::min<std::uint64_t>(*capacity_, file_.size()));
    file_.append(reinterpret_cast<const char*>(bytes.data()), n);
    return {n, n < bytes.size() ? ENOSPC : 0};
  }
  int truncate(std::uint64_t length) override {
    if (length < file_.size()) file_.resize(static_cast<std::size_t>(length));
    return 0;
  }
  int status(FileStatus& out) override {
    out = FileStatus{};
    out.kind = FileKind::regular;
    out.device = 1;
    out.inode = 2;
    out.size = file_.size();
    return 0;
  }
  int close() override { return 0; }

 private:
  std::string own_;
  std::string& file_;
  std::optional<std::uint64_t> capacity_;
};

// A scratch file as the notes spill to: an output whose bytes are read back
// from its start after a rewind, and the rewind fails with `rewind_error`
// where a test sets one.
class MemoryScratch final : public MemoryOutput {
 public:
  using MemoryOutput::MemoryOutput;
  int rewind_error = 0;

  IoResult read(std::span<std::uint8_t> into) override {
    const std::string& file = bytes();
    const std::size_t n = std::min(into.size(), file.size() - std::min(file.size(), at_));
    if (n > 0) std::memcpy(into.data(), file.data() + at_, n);
    at_ += n;
    return {n, 0};
  }
  int rewind() override {
    at_ = 0;
    return rewind_error;
  }

 private:
  std::size_t at_ = 0;
};

}  // namespace kestra::test
