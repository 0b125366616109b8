#pragma once
// The parts of a reading in pieces (chunked_run.h) that know nothing of
// the conversion: where a piece may begin, what a fresh conversion reads
// before one, where a piece's output goes, and the file read again from
// its start.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/decoder.h"
#include "platform/host_file.h"
#include "platform/streams.h"

namespace kestra::chunked {

// A speculative conversion gave up: its piece is converted again by the
// real one.
struct GaveUp {};

// The counts of `part` added to `total`; where the text ends is the last
// piece's affair.
void add_counts(DecodeStats& total, const DecodeStats& part);

// Where a piece may begin in bytes[0, n), from `from` on: just after a line
// of text (its last byte printable and no space) ended and an empty line
// followed, before a letter. The line ends of documents are CR LF; text
// files may have LF alone. n when there is none; `lf` says which break it was.
std::size_t find_break(const std::uint8_t* bytes, std::size_t from, std::size_t n, bool text,
                       bool& lf);

// What a speculative conversion reads before its piece, so that it stands
// as a conversion does at such a break: a line of text and an empty line.
std::string_view preamble(bool lf);

// The output of a piece's conversion, to memory or straight to the real
// output.
class PieceSink final : public HostFile {
 public:
  void capture(std::string* into, std::size_t limit) {
    into_ = into;
    limit_ = limit;
    direct_ = nullptr;
  }
  void direct(OutputStream& out) {
    direct_ = &out;
    into_ = nullptr;
  }
  IoResult read(std::span<std::uint8_t>) override { return {0, EBADF}; }
  IoResult write(std::span<const std::uint8_t> bytes) override;
  int truncate(std::uint64_t) override { return 0; }
  int status(FileStatus& out) override {
    out = FileStatus{};
    out.kind = FileKind::other;
    return 0;
  }
  int close() override { return 0; }
  // Nothing more goes anywhere.
  void drop() { broken_ = true; }

 private:
  std::string* into_ = nullptr;
  std::size_t limit_ = 0;
  OutputStream* direct_ = nullptr;
  bool broken_ = false;  // a write failed: the rest is dropped
};

// The bytes read into pieces, then the rest of the source: the file from
// where the run began, for the reading that does not cut it.
class ReplayFile final : public HostFile {
 public:
  ReplayFile(std::vector<std::vector<std::uint8_t>> pieces, ByteSource& rest)
      : pieces_(std::move(pieces)), rest_(rest) {}
  // A failure of the rest's reading comes as the source would raise it.
  IoResult read(std::span<std::uint8_t> into) override;
  IoResult write(std::span<const std::uint8_t>) override { return {0, EBADF}; }
  int truncate(std::uint64_t) override { return EBADF; }
  int status(FileStatus& out) override {
    out = FileStatus{};
    out.kind = FileKind::other;
    return 0;
  }
  int close() override { return 0; }

 private:
  std::vector<std::vector<std::uint8_t>> pieces_;
  std::size_t next_ = 0;  // the piece read next, from at_
  std::size_t at_ = 0;
  ByteSource& rest_;
};

}  // namespace kestra::chunked
