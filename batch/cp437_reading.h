#pragma once
// to-wordstar --utf8 into a file: the input read as code page 437 while it
// is converted, by a thread of its own a few blocks ahead, so that the
// decoding costs the conversion no time. A problem in the input then
// takes back an output that gets its name only when complete.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "batch/utf8.h"
#include "platform/host_file.h"

namespace kestra {

class Cp437Reading final : public HostFile {
 public:
  // `source` is UTF-8; at a problem in it, read() fails with EILSEQ after
  // the bytes before it, and the problem is stored in `problem`. With
  // triples, its characters from 80h are read as 1Bh xx 1Ch, as
  // Utf8ToCp437 writes them. Without `ahead` (no core to spare), or when
  // no thread can be had, each block is decoded when it is wanted.
  Cp437Reading(std::unique_ptr<HostFile> source, Utf8Problem& problem, bool triples = false,
               bool ahead = true);
  ~Cp437Reading() override;
  Cp437Reading(const Cp437Reading&) = delete;
  Cp437Reading& operator=(const Cp437Reading&) = delete;

  IoResult read(std::span<std::uint8_t> into) override;
  IoResult write(std::span<const std::uint8_t>) override { return {0, EBADF}; }
  int truncate(std::uint64_t) override { return EBADF; }
  // The source's, taken before any reading.
  int status(FileStatus& out) override;
  int close() override;

 private:
  // One block of the source as code page 437, and how the source went on.
  struct Slot {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::size_t taken = 0;
    int error = 0;  // of the source's read, or EILSEQ at a problem
    bool last = false;
  };
  static constexpr std::size_t BlockSize = 128 * 1024;
  static constexpr std::size_t Slots = 3;

  // Reads and decodes the source's next block into `slot`.
  void fill(Slot& slot);
  // The thread's work: the blocks after the first.
  void run();
  // Ends the thread, if there is one.
  void stop();

  std::unique_ptr<HostFile> source_;
  Utf8Problem& problem_;
  int status_error_ = 0;
  FileStatus status_;
  // The thread's own: the decoder and the source's block.
  Utf8ToCp437 decoder_;
  std::unique_ptr<std::uint8_t[]> block_;
  // The slots go round: the thread fills the one after the last filled,
  // read() empties the oldest. Guarded by mutex_.
  Slot slots_[Slots];
  std::size_t first_ = 0;   // the oldest filled slot
  std::size_t filled_ = 0;  // how many are filled
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  bool started_ = false;
  bool ahead_ = true;
};

}  // namespace kestra
