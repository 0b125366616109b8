#pragma once
// An output file written by a thread of its own: the conversion goes on
// with the next block while the system copies the last one into the file.
// A failure of a write shows at the next write, truncate or close, and
// nothing is written after it: what reached the file is the blocks before
// the failing one, in order, as with writes made in place.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host_fs.h"

namespace kestra {

class BackgroundWriter final : public HostFile {
 public:
  explicit BackgroundWriter(std::unique_ptr<HostFile> file);
  // Waits for the writes in hand; a failure among them is lost, as a
  // destructor's is.
  ~BackgroundWriter() override;

  IoResult read(std::span<std::uint8_t> into) override;
  // Takes a copy of the bytes and returns at once.
  IoResult write(std::span<const std::uint8_t> bytes) override;
  int truncate(std::uint64_t length) override;
  int status(FileStatus& out) override { return file_->status(out); }
  int close() override;

 private:
  static constexpr std::size_t Slots = 3;

  void run();
  // Waits until every block handed over is written; the first failure.
  int drain(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<HostFile> file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> buffers_[Slots];
  std::size_t first_ = 0;   // the oldest block not yet written
  std::size_t queued_ = 0;  // blocks handed over and not yet written
  bool writing_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace kestra
