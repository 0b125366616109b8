#pragma once
// Host files in memory for the benchmarks, so a run measures the converter
// and the channels, not the disk: the tests' input, and an output of our
// own that keeps nothing.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "platform/host_file.h"
#include "tests/support/memory_files.h"

namespace kestra::bench {

// An input read from bytes that outlive it.
using test::MemoryInput;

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
