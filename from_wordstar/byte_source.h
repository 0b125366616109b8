#pragma once
// A file's bytes exactly as they are stored, read in large blocks. Unlike
// an input channel it neither stops at the first 1Ah nor fills the last
// record: a release 5+ document keeps 1Ah bytes inside its sequences, and
// text for today's tools has no record fill. A reader may look ahead as far
// as one whole sequence.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/host_file.h"

namespace kestra {

class ByteSource {
 public:
  // The longest look-ahead a reader may ask for: a sequence whose 16-bit
  // count is at its largest, with its first three bytes.
  static constexpr std::size_t MaxLookahead = 0xFFFF + 3;
  static constexpr std::size_t DefaultBlockSize = 128 * 1024;

  // Reads nothing yet; a failure to read is raised when the bytes are asked for.
  explicit ByteSource(std::unique_ptr<HostFile> file, std::size_t block_size = DefaultBlockSize);
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // The bytes in hand from the current position; reads more when none are
  // in hand. Empty only at the end of the file.
  std::span<const std::uint8_t> available() {
    if (next_ == end_) fill(1);
    return {next_, end_};
  }
  // At least n bytes in hand (n up to MaxLookahead), fewer only when the
  // file ends first.
  std::span<const std::uint8_t> ensure(std::size_t n) {
    if (static_cast<std::size_t>(end_ - next_) < n) fill(n);
    return {next_, end_};
  }
  // Nothing is left in the file beyond the bytes in hand.
  bool exhausted() const { return file_end_; }
  void consume(std::size_t n) { next_ += n; }
  // The offset in the file of the next byte.
  std::uint64_t position() const {
    return buffer_start_ + static_cast<std::uint64_t>(next_ - buffer_.get());
  }
  // The host file's identity, for the same-file guard.
  const FileStatus& identity() const { return identity_; }
  void close();

 private:
  // Moves what is in hand to the front and reads until n bytes are in hand
  // or the file ends; a read failure is raised once its bytes are used up.
  void fill(std::size_t n);

  std::unique_ptr<HostFile> file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t block_size_;
  std::size_t capacity_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint64_t buffer_start_ = 0;  // the file offset of the buffer's first byte
  bool file_end_ = false;
  int pending_error_ = 0;
  FileStatus identity_;
};

}  // namespace kestra
