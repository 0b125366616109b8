#pragma once
// The pieces of plain text, found a block at a time exactly as the input
// stream's read_line finds them one at a time: lines of 0 to LineLimit
// bytes, without their line ends and 0x00 bytes.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_scan.h"
#include "platform/streams.h"

namespace kestra::soften {

inline constexpr std::uint8_t Cr = 0x0D;
inline constexpr std::uint8_t Lf = 0x0A;

// The CR, LF and 0x00 bytes of the block in hand, marked a piece at a time
// just ahead of the bytes asked about, while those are still in the
// nearest cache.
class SpanMarks {
 public:
  void reset(const std::uint8_t* bytes, std::size_t n) {
    bytes_ = bytes;
    size_ = n;
    marked_ = 0;
    // The end's mark, and the word after it that next() may load.
    const std::size_t all = scan_words(n + 1) + 1;
    if (words_.size() < all) words_.resize(all);
  }

  // The first marked byte at or after `at` (at most n); the end counts as
  // marked.
  std::size_t next(std::size_t at) {
    std::size_t k = at / 64;
    if (k >= marked_) mark_more(k);
    std::uint64_t bits = words_[k] & (~std::uint64_t{0} << (at % 64));
    while (bits == 0) {
      if (++k >= marked_) mark_more(k);
      bits = words_[k];
    }
    return k * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }

 private:
  // Marks pieces until word k is there.
  void mark_more(std::size_t k);

  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t marked_ = 0;
  std::vector<std::uint64_t> words_;
};

// The next line as read_line collects one that the block in hand does not
// hold whole and as it is: into `line`, which has LineSlack bytes around
// its LineLimit. Its size.
std::size_t collect_line(InputStream& in, bool lf_ends_line, std::uint8_t* line);

// Gives each piece of the input to put(bytes, size), exactly as read_line
// would give them; LineSlack bytes around a piece may be read. The pieces
// are read where they lie in the block in hand when they can be.
template <class Put>
void read_pieces(InputStream& in, bool lf_ends_line, Put put) {
  SpanMarks marks;
  std::uint8_t line[LineSlack + LineLimit + LineSlack] = {};
  for (;;) {
    const std::span<const std::uint8_t> block = in.available();
    if (block.empty()) break;
    const std::uint8_t* const data = block.data();
    const std::size_t stop = block.size();
    marks.reset(data, stop);
    // The lines that the block holds whole, found as read_line finds them.
    std::size_t start = 0;
    for (;;) {
      const std::size_t full = start + LineLimit;
      std::size_t at = start;
      std::size_t next = 0;
      for (;;) {
        at = marks.next(at);
        if (at >= full) {
          next = full;
          break;
        }
        if (at == stop) break;
        const std::uint8_t byte = data[at];
        if (byte == Cr) {
          if (at + 1 == stop) break;
          next = at + (data[at + 1] == Lf ? 2 : 1);
          break;
        }
        if (byte != Lf) break;  // a 0x00, dropped: the line is collected
        if (lf_ends_line) {
          next = at + 1;
          break;
        }
        if (++at == full) {
          next = full;
          break;
        }
        if (at == stop) break;
        if (data[at] == Cr && ++at == full) {
          next = full;
          break;
        }
      }
      if (next == 0) break;
      put(data + start, std::min(at, full) - start);
      start = next;
    }
    in.consume(start);
    if (start == stop) continue;
    put(line + LineSlack, collect_line(in, lf_ends_line, line + LineSlack));
  }
}

}  // namespace kestra::soften
