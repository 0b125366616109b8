#pragma once
// Host files in memory for the benchmarks, so a run measures the converter
// and the channels, not the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/host_file.h"

namespace kestra::bench {

// An input read from bytes that outlive it.
class MemoryInput final : public HostFile {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  IoResult read(std::span<std::uint8_t> into) override {
    const std::size_t n = std::min(into.size(), bytes_.size() - at_);
    std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return {n, 0};
  }
  IoResult write(std::span<const std::uint8_t>) override { return {0, EBADF}; }
  int truncate(std::uint64_t) override { return 0; }
  int status(FileStatus& out) override {
    out.kind = FileKind::regular;
    out.size = bytes_.size();
    return 0;
  }
  int close() override { return 0; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// An output that takes every byte and keeps none; it counts them where the
// caller asks, since the channel deletes its file at close.
class CountingOutput final : public HostFile {
 public:
  CountingOutput() = default;
  explicit CountingOutput(std::uint64_t& written) : written_(&written) {}
  IoResult read(std::span<std::uint8_t>) override { return {0, EBADF}; }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    if (written_) *written_ += bytes.size();
    benchmark::DoNotOptimize(bytes.data());
    return {bytes.size(), 0};
  }
  int truncate(std::uint64_t) override { return 0; }
  int status(FileStatus& out) override {
    out.kind = FileKind::regular;
    return 0;
  }
  int close() override { return 0; }

 private:
  std::uint64_t* written_ = nullptr;
};

}  // namespace kestra::bench
