#pragma once
// to-wordstar --utf8 into a file: the input read as code page 437 while it
// is converted, decoded straight into the reader's own buffer, so that the
// decoded text is never copied. Read by the conversion's read-ahead
// thread, the decoding then costs the conversion no time; a source whose
// reads may wait can have a thread of its own read its next block
// meanwhile. A problem in the input takes back an output that gets its
// name only when complete.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "batch/utf8.h"
#include "platform/host_file.h"
#include "platform/read_ahead.h"

namespace kestra {

class Cp437Reading final : public HostFile {
 public:
  // `source` is UTF-8; at a problem in it, read() fails with EILSEQ after
  // the bytes before it, and the problem is stored in `problem`. With
  // triples, its characters from 80h are read as 1Bh xx 1Ch, as
  // Utf8ToCp437 writes them. With `ahead`, a thread of its own reads the
  // source's next block while one is decoded; without it (no core to
  // spare, or a source whose reads are copies that cost no wait), or when
  // no thread can be had, each block is read when wanted.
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
  static constexpr std::size_t BlockSize = 128 * 1024;
  // The source's bytes decoded at a time where what is left of a read is
  // too short to take them straight.
  static constexpr std::size_t TailBytes = 64;

  // The source's next block into `block_`, or what ends the reading.
  void next_block();
  // Waits for the block being read ahead, if any.
  IoResult finish_ahead();

  std::unique_ptr<HostFile> source_;
  Utf8Problem& problem_;
  int status_error_ = 0;
  FileStatus status_;
  Utf8ToCp437 decoder_;
  // The source's block being decoded, and (reading ahead) the next one.
  std::unique_ptr<std::uint8_t[]> block_;
  std::unique_ptr<std::uint8_t[]> next_;
  std::size_t size_ = 0;   // of block_
  std::size_t taken_ = 0;  // of it, decoded
  int error_ = 0;          // of the read that brought it
  bool last_ = false;      // no block follows it
  bool reading_ = false;   // a read of next_ is under way
  // What was decoded past the room of a read, given first at the next.
  std::uint8_t tail_[TailBytes + TailBytes / 2 + 8];
  std::size_t tail_size_ = 0;
  std::size_t tail_taken_ = 0;
  // After the end or a failure: what every later read gives.
  bool ended_ = false;
  int end_error_ = 0;
  // Last, so that it ends (the read under way with it) before the source
  // and the blocks it reads into.
  std::optional<ReadAhead> ahead_;
};

}  // namespace kestra
