#pragma once
// The pieces of plain text, found a block at a time exactly as the input
// stream's read_line finds them one at a time: lines of 0 to LineLimit
// bytes, without their line ends and 0x00 bytes.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/byte_scan.h"
#include "platform/streams.h"
#include "to_wordstar/extended_pieces.h"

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

// For text whose characters from 80h are written as triples (see
// read_pieces): the bare bytes of the full pieces of the line before the
// one collected, and whether a CR that stays text was taken for the next.
struct TripleLine {
  std::size_t bare_before = 0;
  bool cr_carried = false;
};

// The next line as read_line collects one that the block in hand does not
// hold whole and as it is: into `line`, which has LineSlack bytes around
// its LineLimit and starts with `carried` bytes of the line already. Its
// size. With `triples`, the text is written so.
std::size_t collect_line(InputStream& in, bool lf_ends_line, std::uint8_t* line,
                         std::size_t carried = 0, TripleLine* triples = nullptr);

inline constexpr std::uint8_t TripleLeadIn = 0x1B;

// For text whose characters from 80h are written as 1Bh xx 1Ch, the bytes
// from 80h being their middles only: how many bytes of a full piece go on
// to the next one so that no triple is split. `last` is the piece's last
// byte; `after` the byte after it, or -1 if it is not known yet.
inline std::size_t triple_overhang(std::uint8_t last, int after) {
  if (last >= 0x80) return 2;
  return last == TripleLeadIn && after >= 0x80 ? 1 : 0;
}

// Gives each piece of the input to put(bytes, size, full), exactly as
// read_line would give them (full: the piece filled its room, and its line
// goes on in the next); LineSlack bytes around a piece may be read. The
// pieces are read where they lie in the block in hand when they can be.
// Triples: the input's characters from 80h are written as 1Bh xx 1Ch,
// which counts as three bytes of a piece; a piece that would end inside
// one ends before it, and is full. The input ends as the bare bytes would
// (the byte after the text says how), and where an LF and a CR meet the
// bare bytes' count decides whether the CR ends the line. Gives put_piece
// back at the end: a writer handed over by value, the loop's own, keeps
// its state in registers, where one reached through a reference is
// loaded again after each store of a piece's bytes (a byte store may
// change anything).
template <bool Triples = false, class Put>
Put read_pieces(InputStream& in, bool lf_ends_line, Put put_piece) {
  // With triples: whether the last piece was full, and the bare bytes of
  // the full pieces of its line. A line of bare bytes that the input ends
  // just after a full piece as written ends with an empty piece, unless
  // its own pieces were all full.
  bool after_full = false;
  std::size_t line_bare = 0;
  // The loop's body, inlined at each of its places: a call would let the
  // writer be seen from outside the loop.
  const auto put = [&](const std::uint8_t* bytes, std::size_t size, bool full)
                       __attribute__((always_inline)) {
    put_piece(bytes, size, full);
    if constexpr (Triples) {
      after_full = full;
      line_bare = full ? line_bare + size - 2 * count_high_bytes(bytes, size) : 0;
    }
  };
  SpanMarks marks;
  std::uint8_t line[LineSlack + LineLimit + LineSlack] = {};
  std::uint8_t* const collected = line + LineSlack;
  // The bytes of a triple that a full collected piece left for the next.
  std::size_t carried = 0;
  for (;;) {
    if (carried == 0) {
      const std::span<const std::uint8_t> block = in.available();
      if (block.empty()) {
        if (Triples && after_full && line_bare % LineLimit != 0) put(collected, 0, false);
        break;
      }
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
          // Whether a CR after the LF stays text depends on the bare
          // bytes: such a line is collected.
          if (Triples && (at + 1 == stop || data[at + 1] == Cr)) break;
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
        const std::size_t size = std::min(at, full) - start;
        if constexpr (Triples) {
          if (at >= full) {
            // The byte after the piece decides a lead-in at its end; at the
            // block's end it is not here yet, and the piece is collected.
            if (data[full - 1] == TripleLeadIn && full == stop) break;
            const std::size_t back = triple_overhang(data[full - 1], full < stop ? data[full] : -1);
            put(data + start, LineLimit - back, true);
            start = full - back;
            continue;
          }
        }
        put(data + start, size, size == LineLimit);
        start = next;
      }
      in.consume(start);
      if (start == stop) continue;
    }
    TripleLine triple_line{line_bare};
    const std::size_t size =
        collect_line(in, lf_ends_line, collected, carried, Triples ? &triple_line : nullptr);
    carried = 0;
    if constexpr (Triples) {
      if (triple_line.cr_carried) {
        put(collected, size, true);
        collected[0] = Cr;
        carried = 1;
        continue;
      }
      if (size == LineLimit) {
        int after = -1;
        if (collected[size - 1] == TripleLeadIn) {
          const std::span<const std::uint8_t> rest = in.available();
          if (!rest.empty()) after = rest[0];
        }
        carried = triple_overhang(collected[size - 1], after);
      }
    }
    put(collected, size - carried, size == LineLimit);
    if (carried != 0) std::memmove(collected, collected + size - carried, carried);
  }
  return put_piece;
}

}  // namespace kestra::soften
