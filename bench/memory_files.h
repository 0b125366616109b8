#pragma once
// Host files in memory for the benchmarks, so a run measures the converter
// and the channels, not the disk: the tests' input, and an output of our
// own that keeps nothing.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/host_file.h"
#include "platform/mark_sink.h"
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

// Counts the marks a conversion makes; one-byte marks come through a
// window as large as the interactive program's, as its Ui takes them.
class CountingSink final : public MarkSink {
 public:
  CountingSink() { open(); }
  void print_text(std::string_view text) override {
    take();
    marks += text.size();
  }
  void print_line(std::string_view text) override {
    take();
    marks += text.size() + 1;
  }
  std::uint64_t marks = 0;

 private:
  void open() {
    window_ = room_;
    window_end_ = room_ + sizeof room_;
  }
  void take() {
    marks += static_cast<std::uint64_t>(window_ - room_);
    open();
  }
  char8_t room_[511] = {};
};

}  // namespace kestra::bench
